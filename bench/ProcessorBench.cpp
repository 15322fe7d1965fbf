#include "bench/BenchSupport.h"

// processBlock of the whole processor, stereo; reports the real-time factor per core.
static void processBlock (benchmark::State& state)
{
    brumo::PluginProcessor processor;
    aurelo::bench::runProcessBlock (state, processor, static_cast<double> (state.range (0)), static_cast<int> (state.range (1)));
}
BENCHMARK (processBlock)->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);
