#include "engine/AdaptiveOneKnobDeEsser.h"
#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
juce::AudioBuffer<float> benchNoise (int channels, int blockSize)
{
    juce::AudioBuffer<float> noise (channels, blockSize);
    juce::Random random (1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    return noise;
}

void setPlain (brumo::PluginProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace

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
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto noise = benchNoise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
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

    const auto noise = benchNoise (1, blockSize);
    juce::AudioBuffer<float> buffer (1, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        deEsser.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (deEsserMono)->Unit (benchmark::kMicrosecond);
