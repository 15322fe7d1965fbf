/*
 * Checks that the ducker gives the same wet output as the reference ducker, bit for bit. After
 * every block it also compares the ramp's bits and the state. Both get the same spec, parameters,
 * resets and re-prepares at the same blocks, each processes its own copy of the wet signal in
 * place, and both read the same key buffer. One test sweeps rates, edge block sizes, key levels
 * and mid-stream resets. The other varies ducked gains, the wet channel count, shortened keys and
 * the rate.
 */
#include "engine/dynamics/Ducker.h"
#include "tests/engine/dynamics/reference/DuckerReference.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/EdgeBlockSizes.h"

#include <gtest/gtest.h>

#include <random>

// The ducker, with its fast window, must duck exactly as the straightforward one.
namespace
{
using aurelo::test::bitsOf;

TEST (DuckerMatchesReference, BlocksRatesSettingsAndResets)
{
    // Denormals stay flushed for the whole test.
    const juce::ScopedNoDenormals noDenormals;

    for (const double rate : { 8000.0, 48000.0, 192000.0 })
        for (const int blockSize : aurelo::test::edgeBlockSizes)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize);
            std::mt19937 random (static_cast<unsigned> (blockSize));
            std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
            brumo::Ducker fast;
            brumo::DuckerReference reference;
            const juce::dsp::ProcessSpec spec { rate, static_cast<juce::uint32> (blockSize), 2 };
            fast.prepare (spec);
            reference.prepare (spec);

            juce::AudioBuffer<float> key (2, blockSize), wetFast (2, blockSize), wetReference (2, blockSize);
            // Blocks covering 0.6 s at each rate, and never fewer than 8.
            const int numBlocks = std::max (8, static_cast<int> (0.6 * rate) / blockSize);
            for (int b = 0; b < numBlocks; ++b)
            {
                // Bursts of loud key, quiet stretches and exact silence; new settings now and then.
                const float level = (b / std::max (1, numBlocks / 9)) % 3 == 0 ? 0.8f : ((b / 5) % 2 == 0 ? 0.01f : 0.0f);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        key.setSample (c, i, level * uniform (random));
                        wetFast.setSample (c, i, uniform (random));
                    }
                wetReference.makeCopyOf (wetFast);

                // New parameters on block 0 and every 13th block after it: attack 1 to 31 ms and
                // threshold 0 to 0.1. The release stays at 250 and the ducked gain at 0.56234133.
                if (b % 13 == 0)
                {
                    const float attack = 1.0f + 30.0f * std::abs (uniform (random));
                    const float threshold = 0.1f * std::abs (uniform (random));
                    fast.setParameters (attack, 250.0f, threshold, 0.56234133f);
                    reference.setParameters (attack, 250.0f, threshold, 0.56234133f);
                }
                // A reset halfway, with both in whatever state the key has left them.
                if (b == numBlocks / 2)
                {
                    fast.reset();
                    reference.reset();
                }

                // Both read the same key buffer. Only the wet buffers are separate.
                fast.process (juce::dsp::AudioBlock<float> (wetFast), juce::dsp::AudioBlock<const float> (key));
                reference.process (juce::dsp::AudioBlock<float> (wetReference), juce::dsp::AudioBlock<const float> (key));

                ASSERT_TRUE (aurelo::test::bitIdentical (wetFast, wetReference)) << b;
                // Ramp bits are compared, so a -0 and a +0 ramp count as different.
                ASSERT_EQ (bitsOf (fast.getRamp()), bitsOf (reference.getRamp())) << b;
                ASSERT_EQ (fast.getState(), reference.getState()) << b;
            }
        }
}

TEST (DuckerMatchesReference, DepthsChannelsShortKeysAndRePrepares)
{
    // Ducked gains beyond both ends, one to three wet channels, keys shorter than the
    // wet block, long rests at idle and fully ducked, and new rates mid-stream.
    const float duckedGains[] { 0.56234133f, 0.0f, 1.0f, -0.5f, 1.5f, 0.74989421f };
    for (const int numChannels : { 1, 2, 3 })
        for (const int blockSize : { 1, 33, 512 })
        {
            SCOPED_TRACE (testing::Message() << numChannels << " channels, blocks of " << blockSize);
            std::mt19937 random (static_cast<unsigned> (blockSize + numChannels));
            std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
            brumo::Ducker fast;
            brumo::DuckerReference reference;
            double rate = 44100.0;
            // The spec says two channels even when the wet buffer has one or three.
            fast.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });
            reference.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });

            // The key is always one channel, whatever the wet channel count.
            juce::AudioBuffer<float> key (1, blockSize), wetFast (numChannels, blockSize), wetReference (numChannels, blockSize);
            const int numBlocks = 60000 / blockSize;
            for (int b = 0; b < numBlocks; ++b)
            {
                const int stretch = b * blockSize / 3000;
                // A 12000-sample cycle of 3000-sample stretches: loud, silent, noise scaled by
                // 1e-30, then silent again.
                const float level = stretch % 4 == 0 ? 0.9f : stretch % 4 == 2 ? 1.0e-30f : 0.0f;
                for (int i = 0; i < blockSize; ++i)
                    key.setSample (0, i, level * uniform (random));
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        wetFast.setSample (c, i, uniform (random));
                wetReference.makeCopyOf (wetFast);

                // A new ducked gain every 17 blocks, cycling through the list; timing and
                // threshold stay fixed.
                if (b % 17 == 0)
                {
                    const float duckedGain = duckedGains[(b / 17) % std::size (duckedGains)];
                    fast.setParameters (2.0f, 40.0f, 0.05f, duckedGain);
                    reference.setParameters (2.0f, 40.0f, 0.05f, duckedGain);
                }
                // Fires once, moving both from 44.1 kHz to 16 kHz a third of the way through.
                if (b == numBlocks / 3)
                {
                    rate = rate == 44100.0 ? 16000.0 : 44100.0;
                    fast.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });
                    reference.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });
                }

                // Now and then a key shorter than the wet block.
                const size_t keyLength = b % 5 == 4 ? static_cast<size_t> (blockSize / 2) : static_cast<size_t> (blockSize);
                const auto keyBlock = juce::dsp::AudioBlock<const float> (key).getSubBlock (0, keyLength);
                fast.process (juce::dsp::AudioBlock<float> (wetFast), keyBlock);
                reference.process (juce::dsp::AudioBlock<float> (wetReference), keyBlock);

                ASSERT_TRUE (aurelo::test::bitIdentical (wetFast, wetReference)) << b;
                ASSERT_EQ (bitsOf (fast.getRamp()), bitsOf (reference.getRamp())) << b;
                ASSERT_EQ (fast.getState(), reference.getState()) << b;
            }
        }
}
} // namespace
