#include "bench/BenchSupport.h"

namespace
{
void run (benchmark::State& state, double sampleRate, int blockSize, int onlyReverb)
{
    brumo::PluginProcessor processor;
    aurelo::bench::configureEverythingOn (processor, onlyReverb);
    aurelo::bench::runProcessBlock (state, processor, sampleRate, blockSize);
}
} // namespace

// The whole chain with every section on and all four reverbs running.
static void processBlockAllSections (benchmark::State& state)
{
    run (state, static_cast<double> (state.range (0)), static_cast<int> (state.range (1)), -1);
}
BENCHMARK (processBlockAllSections)->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);

// The same with one reverb enabled (0 Short, 1 Small, 2 Big, 3 Lush), 48 kHz, 512 samples.
static void processBlockOneReverb (benchmark::State& state)
{
    run (state, 48000.0, 512, static_cast<int> (state.range (0)));
}
BENCHMARK (processBlockOneReverb)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
