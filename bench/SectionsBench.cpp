#include "bench/BenchSupport.h"
#include "engine/parameters/ParameterIds.h"

namespace
{
namespace id = brumo::ParameterIds;

using aurelo::bench::setPlain;

// Every section on, with the delay feeding back and reverbs at a usable level;
// `onlyReverb` (0 Short, 1 Small, 2 Big, 3 Lush) leaves one reverb enabled, -1 all four.
void configure (brumo::PluginProcessor& processor, int onlyReverb)
{
    for (const auto* section : { &id::eqSection, &id::fxSection, &id::delaySection, &id::reverbSection })
        setPlain (processor, *section, 1.0f);
    setPlain (processor, id::bypass, 0.0f);
    setPlain (processor, id::main, 0.7f);
    setPlain (processor, id::deesserThreshold, 0.5f);
    setPlain (processor, id::drive, 0.5f);
    setPlain (processor, id::telephone, 0.3f);
    setPlain (processor, id::chorus, 0.5f);
    setPlain (processor, id::doublerIntensity, 0.5f);
    setPlain (processor, id::delayMix, 0.6f);
    setPlain (processor, id::delayFeedback, 0.5f);
    setPlain (processor, id::delayPingPong, 1.0f);
    setPlain (processor, id::delayFilter, 0.3f);
    setPlain (processor, id::delayTime, 10.0f);

    const juce::String* enables[] = { &id::reverbEnableShort, &id::reverbEnableSmall, &id::reverbEnableBig, &id::reverbEnableLush };
    const juce::String* levels[] = { &id::reverbGainShort, &id::reverbGainSmall, &id::reverbGainBig, &id::reverbGainLush };
    for (int k = 0; k < 4; ++k)
    {
        setPlain (processor, *enables[k], onlyReverb < 0 || onlyReverb == k ? 1.0f : 0.0f);
        setPlain (processor, *levels[k], 0.7f);
    }
}

void run (benchmark::State& state, double sampleRate, int blockSize, int onlyReverb)
{
    brumo::PluginProcessor processor;
    configure (processor, onlyReverb);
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
