/*
 * Shared helpers for the benchmarks: deterministic test noise, parameter changes by plain value
 * through the processor's value tree state, a setup with every section on, and a timed
 * processBlock loop that ends by reporting the real-time factor. runProcessBlock prepares the
 * processor itself, so callers set parameters first and then hand the processor over.
 */
#include "bench/BenchSupport.h"
#include "engine/parameters/ParameterIds.h"

namespace aurelo::bench
{
juce::AudioBuffer<float> makeNoise (int channels, int blockSize)
{
    juce::AudioBuffer<float> noise (channels, blockSize);
    // A fixed seed gives the same noise in every run and every benchmark, so results stay
    // comparable.
    juce::Random random (1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    return noise;
}

void setPlain (brumo::PluginProcessor& processor, const juce::String& parameterId, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (parameterId);
    // The parameter holds a normalised 0 to 1 value, so the plain value goes through the
    // parameter's own range mapping first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void reportRealtimeFactor (benchmark::State& state, int blockSize, double sampleRate)
{
    // Audio processed so far: for example, 1000 iterations of 512 samples at 48 kHz give 10.67 s.
    // kIsRate divides this by the measured time.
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
        // Processing is in place, so restoring the same noise each iteration keeps the input
        // constant instead of feeding each output back in.
        buffer.makeCopyOf (noise, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtimeFactor (state, blockSize, sampleRate);
}

namespace id = brumo::ParameterIds;

// Every section on, with the delay feeding back and reverbs at a usable level;
// `onlyReverb` (0 Short, 1 Small, 2 Big, 3 Lush) leaves one reverb enabled, -1 all four.
void configureEverythingOn (brumo::PluginProcessor& processor, int onlyReverb)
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
        // A negative onlyReverb enables all four; otherwise only the matching index is enabled, so
        // 2 enables Big alone and a value above 3 enables none.
        setPlain (processor, *enables[k], onlyReverb < 0 || onlyReverb == k ? 1.0f : 0.0f);
        setPlain (processor, *levels[k], 0.7f);
    }
}
} // namespace aurelo::bench
