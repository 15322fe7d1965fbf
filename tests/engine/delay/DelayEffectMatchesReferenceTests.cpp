#include "engine/delay/DelayEffect.h"
#include "tests/engine/delay/reference/DelayEffectReference.h"

#include <gtest/gtest.h>

#include <cstring>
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

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;
    return true;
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
                b.makeCopyOf (a);

                fast.setParameters (settings);
                reference.setParameters (settings);
                juce::dsp::AudioBlock<float> blockA (a), blockB (b);
                fast.process (juce::dsp::ProcessContextReplacing<float> (blockA));
                reference.process (juce::dsp::ProcessContextReplacing<float> (blockB));
                ASSERT_TRUE (sameBits (a, b)) << "block " << block << " of stretch " << stretch;
            }
        }
    }
}
} // namespace
