#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>


// processBlock of the whole processor, stereo; reports the real-time factor per core.
static void processBlock (benchmark::State& state)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));

    brumo::PluginProcessor processor;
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
        // Fresh input each block, so no stage settles into silence.
        buffer.makeCopyOf (noise, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (processBlock)->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);
