#include "engine/delay/DelayEffect.h"
#include "tests/engine/delay/reference/DelayEffectReference.h"
#include "tests/support/BitIdentical.h"

#include <gtest/gtest.h>

#include <random>

// The delay, with its rest path and its own copy of the framework's filter, must
// produce exactly what the straightforward effect produces, through voice, silence
// long enough for the lines to empty, and voice again.
namespace
{
struct Case
{
    const char* name;
    double rate;
    int blockSize;
    int channels;
    bool pingPong;
    float feedback;
};

// Runs the input in `a` through both effects with the same settings: `a` gets the
// fast output, `b` the reference's, and they must match to the bit.
::testing::AssertionResult processBoth (brumo::DelayEffect& fast, brumo::DelayEffectReference& reference,
                                        const brumo::DelayEffectSettings& settings, juce::AudioBuffer<float>& a,
                                        juce::AudioBuffer<float>& b)
{
    b.makeCopyOf (a);
    fast.setParameters (settings);
    reference.setParameters (settings);
    juce::dsp::AudioBlock<float> blockA (a), blockB (b);
    fast.process (juce::dsp::ProcessContextReplacing<float> (blockA));
    reference.process (juce::dsp::ProcessContextReplacing<float> (blockB));
    return aurelo::test::bitIdentical (a, b);
}

TEST (DelayEffectMatchesReference, VoiceSilenceAndVoiceAgain)
{
    const juce::ScopedNoDenormals noDenormals;

    const Case cases[] {
        { "ping-pong", 8000.0, 512, 2, true, 0.5f },
        { "stereo", 8000.0, 33, 2, false, 0.3f },
        { "mono", 8000.0, 64, 1, false, 0.0f },
        { "ping-pong on one channel", 11025.0, 7, 1, true, 0.2f },
        { "three channels", 8000.0, 100, 3, false, 0.1f },
        { "large blocks", 8000.0, 4096, 2, true, 0.95f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::mt19937 random (static_cast<unsigned> (c.blockSize));
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        brumo::DelayEffect fast;
        brumo::DelayEffectReference reference;
        const juce::dsp::ProcessSpec spec { c.rate, static_cast<juce::uint32> (c.blockSize), static_cast<juce::uint32> (c.channels) };
        fast.prepare (spec);
        reference.prepare (spec);

        brumo::DelayEffectSettings settings;
        settings.pingPong = c.pingPong;
        settings.delayMs = 125.0f;
        settings.feedback = c.feedback;
        settings.mix = 0.3f;
        settings.highPassHz = 120.0f;
        settings.lowPassHz = 3000.0f;

        juce::AudioBuffer<float> a (c.channels, c.blockSize), b (c.channels, c.blockSize);
        const int blocksPerSecond = static_cast<int> (c.rate) / c.blockSize + 1;
        // Voice 1 s, silence 25 s (the 10 s lines empty once the echoes have died
        // away), voice again with new settings, a reset, silence again.
        const int plan[] { 1, 25, 1, 0, 14 };
        int block = 0;
        for (int stretch = 0; stretch < 5; ++stretch)
        {
            if (stretch == 2)
            {
                settings.delayMs = 300.0f;
                settings.mix = 0.45f;
                settings.lowPassHz = 900.0f;
            }
            if (stretch == 3)
            {
                fast.reset();
                reference.reset();
            }

            for (int n = 0; n < plan[stretch] * blocksPerSecond; ++n, ++block)
            {
                // Glides that start while the echo path rests.
                if (stretch == 1 && n == 24 * blocksPerSecond)
                {
                    settings.mix = 0.1f;
                    settings.delayMs = 200.0f;
                }

                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < c.blockSize; ++i)
                        a.setSample (ch, i, stretch % 2 == 0 ? 0.5f * uniform (random) : (i % 3 == 0 ? -0.0f : 0.0f));
                ASSERT_TRUE (processBoth (fast, reference, settings, a, b)) << "block " << block << " of stretch " << stretch;
            }
        }
    }
}

// Rates, block sizes and channel layouts, with the settings moving between blocks
// (echo time glides, tempo jumps, echoes longer than the lines, mix, feedback and
// filters), inputs from noise to signed zeros and denormals, a reset, and a release
// and re-prepare at another rate.
TEST (DelayEffectMatchesReference, AcrossRatesBlocksAndSettingChanges)
{
    struct TableCase
    {
        double rate;
        int blockSize;
        int channels;
        bool pingPong;
        double rePrepareRate;
    };
    const TableCase cases[] {
        { 8000.0, 1, 2, false, 11025.0 },   { 11025.0, 7, 2, true, 8000.0 },    { 22050.0, 32, 1, false, 44100.0 },
        { 44100.0, 33, 2, false, 48000.0 }, { 48000.0, 64, 2, true, 96000.0 },  { 48000.0, 511, 2, false, 44100.0 },
        { 96000.0, 512, 2, true, 48000.0 }, { 176400.0, 512, 2, false, 192000.0 }, { 192000.0, 4096, 2, true, 8000.0 },
        { 48000.0, 512, 3, false, 48000.0 }, { 8000.0, 4096, 1, true, 192000.0 },
    };
    // Echo times (ms): a fraction of a sample at low rates, short, tempo-synced, and
    // beyond the 10 s lines.
    const float delayTimes[] { 0.05f, 1.0f, 3.0f, 62.5f, 125.0f, 333.33334f, 1500.0f, 12000.0f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.blockSize << " samples, " << c.channels
                                         << (c.pingPong ? " channels, ping-pong" : " channels"));
        const juce::ScopedNoDenormals noDenormals;
        std::mt19937 random (static_cast<unsigned> (c.rate) + static_cast<unsigned> (c.blockSize));
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        brumo::DelayEffect fast;
        brumo::DelayEffectReference reference;
        brumo::DelayEffectSettings settings;
        settings.pingPong = c.pingPong;
        settings.delayMs = 125.0f;
        settings.feedback = 0.6f;
        settings.mix = 0.4f;
        settings.highPassHz = 200.0f;
        settings.lowPassHz = 5000.0f;

        for (const auto rate : { c.rate, c.rePrepareRate })
        {
            const juce::dsp::ProcessSpec spec { rate, static_cast<juce::uint32> (c.blockSize), static_cast<juce::uint32> (c.channels) };
            fast.setParameters (settings);
            reference.setParameters (settings);
            fast.prepare (spec);
            reference.prepare (spec);

            juce::AudioBuffer<float> a (c.channels, c.blockSize), b (c.channels, c.blockSize);
            const int numBlocks = static_cast<int> (0.6 * rate) / c.blockSize + 4;
            int inputKind = 0;
            for (int block = 0; block < numBlocks; ++block)
            {
                // About every 50 ms something changes.
                if (random() % static_cast<unsigned> (std::max (1, static_cast<int> (0.05 * rate) / c.blockSize)) == 0)
                {
                    switch (random() % 6)
                    {
                        case 0: settings.delayMs = delayTimes[random() % std::size (delayTimes)]; break;
                        case 1: settings.mix = 0.5f * (0.5f + 0.5f * uniform (random)); break;
                        case 2: settings.feedback = 0.95f * (0.5f + 0.5f * uniform (random)); break;
                        case 3:
                            settings.highPassHz = 20.0f + 400.0f * (0.5f + 0.5f * uniform (random));
                            settings.lowPassHz = 1000.0f + 30000.0f * (0.5f + 0.5f * uniform (random));
                            break;
                        case 4: inputKind = static_cast<int> (random() % 5); break;
                        default:
                            if (block > numBlocks / 2)
                            {
                                fast.reset();
                                reference.reset();
                            }
                            break;
                    }
                }

                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < c.blockSize; ++i)
                    {
                        const auto x = uniform (random);
                        const float values[] { 0.7f * x, 0.0f, x < 0.0f ? -0.0f : 0.0f, 1.0e-39f * x, 4.0f * x };
                        a.setSample (ch, i, values[inputKind]);
                    }
                ASSERT_TRUE (processBoth (fast, reference, settings, a, b)) << "block " << block << " at " << rate << " Hz";
            }
        }
    }
}
} // namespace
