#include "bench/BenchSupport.h"

namespace aurelo::bench
{
juce::AudioBuffer<float> makeNoise (int channels, int blockSize)
{
    juce::AudioBuffer<float> noise (channels, blockSize);
    juce::Random random (1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    return noise;
}

void setPlain (brumo::PluginProcessor& processor, const juce::String& parameterId, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void reportRealtimeFactor (benchmark::State& state, int blockSize, double sampleRate)
{
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void runProcessBlock (benchmark::State& state, brumo::PluginProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto noise = makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtimeFactor (state, blockSize, sampleRate);
}
} // namespace aurelo::bench
