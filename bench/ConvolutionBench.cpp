#include "dsp/MultichannelEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Stereo convolution with a 36000-sample stereo response (head 1024), one host block
// per iteration; reports the processing time per second of audio at 48 kHz.
static void multichannelEngine (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const int blockSize = static_cast<int> (state.range (0));

    juce::Random random (3);
    juce::AudioBuffer<float> response (2, 36000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-6.0f * static_cast<float> (i) / 36000.0f));

    rilk::MultichannelEngine engine (response, blockSize, 1024);

    juce::AudioBuffer<float> noise (2, blockSize), buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        juce::dsp::AudioBlock<float> block (buffer);
        engine.processSamples (block, block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    // Wall-clock seconds spent per second of audio (inverted rate).
    state.counters["s_per_audio_s"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (multichannelEngine)->RangeMultiplier (2)->Range (64, 2048)->Unit (benchmark::kMicrosecond);
