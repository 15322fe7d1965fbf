#include "bench/BenchSupport.h"
#include "engine/fx/AdaptiveOneKnobDeEsser.h"
#include "engine/parameters/ParameterIds.h"

using aurelo::bench::setPlain;

// processBlock, stereo, with the EQ section and air shelf, the doubler and every
// effect of the FX section running.
static void processBlockWithEveryFxStage (benchmark::State& state)
{
    namespace id = brumo::ParameterIds;
    const double sampleRate = static_cast<double> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));

    brumo::PluginProcessor processor;
    setPlain (processor, id::eqSection, 1.0f);
    setPlain (processor, id::airEqIntensity, 3.0f);
    setPlain (processor, id::fxSection, 1.0f);
    for (const auto* knob : { &id::deesserThreshold, &id::drive, &id::telephone, &id::chorus, &id::doublerIntensity })
        setPlain (processor, *knob, 0.7f);
    aurelo::bench::runProcessBlock (state, processor, sampleRate, blockSize);
}
BENCHMARK (processBlockWithEveryFxStage)->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);

// The de-esser alone: one channel, 44.1 kHz, 512-sample blocks.
static void deEsserMono (benchmark::State& state)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    brumo::AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (sampleRate, blockSize, 1);
    deEsser.setAmount (0.7f);

    const auto noise = aurelo::bench::makeNoise (1, blockSize);
    juce::AudioBuffer<float> buffer (1, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        deEsser.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    aurelo::bench::reportRealtimeFactor (state, blockSize, sampleRate);
}
BENCHMARK (deEsserMono)->Unit (benchmark::kMicrosecond);

// The de-esser alone, stereo, 48 kHz, 512-sample blocks.
static void deEsserStereo (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    brumo::AdaptiveOneKnobDeEsser deEsser;
    deEsser.prepare (sampleRate, blockSize, 2);
    deEsser.setAmount (0.7f);

    const auto noise = aurelo::bench::makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        deEsser.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    aurelo::bench::reportRealtimeFactor (state, blockSize, sampleRate);
}
BENCHMARK (deEsserStereo)->Unit (benchmark::kMicrosecond);
