/*
 * Each benchmark drives one effect with blocks from a Loop that replays a stretch of stereo test
 * signal, so the timed work is the effect plus one block copy. Denormals are flushed to zero for
 * the whole run. Reference and fast versions of each stage go through the same template, so paired
 * results differ only in the effect type. The delay benchmarks take a fourth argument, passed as a
 * boolean into the delay settings.
 */
#include "bench/BenchSupport.h"
#include "engine/delay/DelayEffect.h"
#include "engine/fx/Chorus.h"
#include "engine/fx/Doubler.h"
#include "tests/engine/delay/reference/DelayEffectReference.h"
#include "tests/engine/fx/reference/DoublerReference.h"
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"

// The modulated delay lines against the straightforward stages they replace (the
// framework's chorus, the delay effect on the framework's Lagrange line, the doubler on
// the general Thiran line; both delay effects on the fast ducker), stereo, warm caches (the signal loops over ten seconds).
// Arguments: sample rate (Hz), block size, and the signal: 0 the voice-like signal,
// 1 the same 60 dB down to 1e-30 (the rounding-level hum the chain carries at rest).
namespace
{
struct Loop
{
    // The length is rounded down to whole blocks. At 48 kHz and 512 samples, 480000 / 512 = 937
    // blocks, so 479744 samples.
    Loop (benchmark::State& state)
        : sampleRate (static_cast<double> (state.range (0))),
          blockSize (static_cast<int> (state.range (1))),
          length (static_cast<int> (10.0 * sampleRate) / blockSize * blockSize),
          signal (aurelo::makeVoiceLikeSignal (sampleRate, length, 2)),
          buffer (2, blockSize)
    {
        // A third argument of 1 scales the whole signal by 1e-30 once, before any timing.
        if (state.range (2) == 1)
            signal.applyGain (1.0e-30f);
    }

    juce::AudioBuffer<float>& next()
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal, c, position, blockSize);
        // Because length is a whole number of blocks, position reaches length exactly and wraps to
        // zero, so it never runs past the end.
        position = position + blockSize == length ? 0 : position + blockSize;
        return buffer;
    }

    // Members initialise in declaration order, which is what lets length use sampleRate and
    // blockSize, and signal use length.
    double sampleRate;
    int blockSize, length;
    juce::AudioBuffer<float> signal;
    juce::AudioBuffer<float> buffer;
    int position = 0;
};

template <typename Effect>
void delayEffect (benchmark::State& state)
{
    // Flushing denormals for the whole function means the quiet-signal case measures the effect,
    // not slow denormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;
    Loop loop (state);
    Effect effect;
    effect.prepare ({ loop.sampleRate, static_cast<juce::uint32> (loop.blockSize), 2 });
    // The fourth benchmark argument (0 or 1) becomes the fourth setting. The other values stay
    // fixed across runs.
    effect.setParameters (brumo::makeDelayEffectSettings (0.4f, 10, 0.5f, state.range (3) != 0, 0.3f, 120.0));

    for (auto _ : state)
    {
        auto block = juce::dsp::AudioBlock<float> (loop.next());
        effect.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (loop.buffer.getReadPointer (0));
    }
    aurelo::bench::reportRealtimeFactor (state, loop.blockSize, loop.sampleRate);
}

// Two single-channel choruses, as the processor runs them.
template <typename Effect>
void chorus (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    Loop loop (state);
    // Each side has its own mono chorus prepared for one channel, and it runs on its own channel
    // of the stereo block.
    Effect sides[2];
    for (auto& side : sides)
        side.prepare ({ loop.sampleRate, static_cast<juce::uint32> (loop.blockSize), 1 });

    // Slightly different rates for left and right.
    const float rates[] { 0.6f, 0.65f };
    for (auto _ : state)
    {
        auto& buffer = loop.next();
        for (int side = 0; side < 2; ++side)
        {
            auto& effect = sides[side];
            // The settings are applied again to each side on every block inside the timed loop, so
            // their cost is part of the measurement.
            effect.setMix (0.25f);
            effect.setRate (rates[side]);
            effect.setFeedback (0.2f);
            effect.setCentreDelay (5.7f);
            effect.setDepth (0.25f);
            auto block = juce::dsp::AudioBlock<float> (buffer).getSingleChannelBlock (static_cast<size_t> (side));
            effect.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    aurelo::bench::reportRealtimeFactor (state, loop.blockSize, loop.sampleRate);
}

template <typename Effect>
void doubler (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    Loop loop (state);
    Effect effect;
    effect.prepare (loop.sampleRate, loop.blockSize);
    effect.setCrossoverFrequency (100.0f);
    effect.setIntensity (0.7f);

    for (auto _ : state)
    {
        auto block = juce::dsp::AudioBlock<float> (loop.next());
        effect.process (block);
        benchmark::DoNotOptimize (loop.buffer.getReadPointer (0));
    }
    aurelo::bench::reportRealtimeFactor (state, loop.blockSize, loop.sampleRate);
}

// Sample rate, block size and signal. ArgsProduct runs every combination, 2 × 2 × 2 = 8 for each
// chorus or doubler, and the delay effects add {0, 1} for 16.
const std::vector<std::vector<int64_t>> shapes { { 48000, 192000 }, { 64, 512 }, { 0, 1 } };
} // namespace

BENCHMARK (delayEffect<brumo::DelayEffectReferenceWith<brumo::Ducker>>)->ArgsProduct ({ shapes[0], shapes[1], shapes[2], { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (delayEffect<brumo::DelayEffect>)->ArgsProduct ({ shapes[0], shapes[1], shapes[2], { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (chorus<juce::dsp::Chorus<float>>)->ArgsProduct (shapes)->Unit (benchmark::kMicrosecond);
BENCHMARK (chorus<brumo::Chorus>)->ArgsProduct (shapes)->Unit (benchmark::kMicrosecond);
BENCHMARK (doubler<brumo::DoublerReference>)->ArgsProduct (shapes)->Unit (benchmark::kMicrosecond);
BENCHMARK (doubler<brumo::Doubler>)->ArgsProduct (shapes)->Unit (benchmark::kMicrosecond);
