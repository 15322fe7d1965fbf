#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
namespace id = brumo::ParameterIds;

void set (brumo::PluginProcessor& processor, const juce::String& parameterId, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Every section on, with the delay feeding back and reverbs at a usable level;
// `onlyReverb` (0 Short, 1 Small, 2 Big, 3 Lush) leaves one reverb enabled, -1 all four.
void configure (brumo::PluginProcessor& processor, int onlyReverb)
{
    for (const auto* section : { &id::eqSection, &id::fxSection, &id::delaySection, &id::reverbSection })
        set (processor, *section, 1.0f);
    set (processor, id::bypass, 0.0f);
    set (processor, id::main, 0.7f);
    set (processor, id::deesserThreshold, 0.5f);
    set (processor, id::drive, 0.5f);
    set (processor, id::telephone, 0.3f);
    set (processor, id::chorus, 0.5f);
    set (processor, id::doublerIntensity, 0.5f);
    set (processor, id::delayMix, 0.6f);
    set (processor, id::delayFeedback, 0.5f);
    set (processor, id::delayPingPong, 1.0f);
    set (processor, id::delayFilter, 0.3f);
    set (processor, id::delayTime, 10.0f);

    const juce::String* enables[] = { &id::reverbEnableShort, &id::reverbEnableSmall, &id::reverbEnableBig, &id::reverbEnableLush };
    const juce::String* levels[] = { &id::reverbGainShort, &id::reverbGainSmall, &id::reverbGainBig, &id::reverbGainLush };
    for (int k = 0; k < 4; ++k)
    {
        set (processor, *enables[k], onlyReverb < 0 || onlyReverb == k ? 1.0f : 0.0f);
        set (processor, *levels[k], 0.7f);
    }
}

void run (benchmark::State& state, double sampleRate, int blockSize, int onlyReverb)
{
    brumo::PluginProcessor processor;
    configure (processor, onlyReverb);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> noise (2, blockSize), buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    for (auto _ : state)
    {
        // Fresh input each block keeps every reverb awake.
        buffer.makeCopyOf (noise, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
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
