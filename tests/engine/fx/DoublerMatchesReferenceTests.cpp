/*
 * Two bit-for-bit equivalence tests. The first feeds a brumo::DoublerLine and a general Thiran
 * rilk::DelayLine the same random stereo input and the same delay for each run, then compares
 * every output sample. The line keeps its state from run to run, so delay changes mid-stream are
 * also covered, and both are reset once halfway through. The second drives brumo::Doubler and
 * brumo::DoublerReference through pairs of sample rates and block sizes, with random intensity
 * jumps and resets, and compares every processed block.
 */
#include "dsp/DelayLine.h"
#include "engine/fx/Doubler.h"
#include "engine/fx/DoublerLine.h"
#include "tests/engine/fx/reference/DoublerReference.h"
#include "tests/support/BitIdentical.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

// The doubler's line must give exactly what the general Thiran line gives for a push
// and a pop per sample, and the doubler what the straightforward doubler gives, through
// voice, intensity moves, silence (where the all-pass rings on at rounding level), a
// reset and a new prepare.
namespace
{
TEST (DoublerLine, MatchesTheThiranLineForEveryDelay)
{
    using ThiranLine = rilk::DelayLine<float, rilk::DelayLineInterpolationTypes::Thiran>;
    // The maximum delays are zero, small and moderate, so the ring sizes differ widely while the
    // size check below still has to hold.
    for (const int maxDelay : { 0, 5, 300 })
    {
        SCOPED_TRACE (maxDelay);
        // Each maximum delay gets its own seed, so a failure can be replayed.
        std::mt19937 random (static_cast<unsigned> (maxDelay) + 1);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        ThiranLine reference (maxDelay);
        // Two channels are prepared because the reference is pushed and popped on channels 0 and
        // 1.
        reference.prepare (48000.0, 512, 2);
        brumo::DoublerLine line (maxDelay);
        line.prepare();
        // The ring sizes must match, because `top` below is taken from the reference and must also
        // be the fast line's last index.
        ASSERT_EQ (line.getTotalSize(), reference.getTotalSize());

        const auto top = static_cast<float> (reference.getTotalSize() - 1);
        // Below zero, NaN, beyond the ring, whole numbers (an all-pass at alpha 0 or
        // none at all), fractions on both sides of the borrow, tiny delays.
        const float delays[] { -2.0f, std::numeric_limits<float>::quiet_NaN(), top + 5.0f, top, 0.0f, 1.0f, 2.0f,
                               2.5f, 3.617f, 3.619f, 0.3f, 0.9f, 0.6f * top, 0.25f * top + 0.3f };

        std::vector<float> left, right, expectedLeft, expectedRight;
        for (int run = 0; run < 300; ++run)
        {
            // Runs are 1 to 700 samples long and never empty.
            const int length = 1 + static_cast<int> (random() % 700);
            left.resize (static_cast<size_t> (length));
            right.resize (left.size());
            for (int i = 0; i < length; ++i)
            {
                // kind 0 gives a zero on the left and kind 1 a value far below the smallest normal
                // float. Kind 2 gives a negative zero on the right, so the sign of zero has to
                // survive too.
                const auto kind = random() % 6;
                const auto x = uniform (random);
                left[static_cast<size_t> (i)] = kind == 0 ? 0.0f : kind == 1 ? 1.0e-40f * x : x;
                right[static_cast<size_t> (i)] = kind == 2 ? -0.0f : 0.5f * uniform (random);
            }
            // The reference works on copies of the same input, and the fast line works in place on
            // left and right.
            expectedLeft = left;
            expectedRight = right;

            // Every run picks one delay from the table, so consecutive runs usually switch delay
            // on a line that still holds samples.
            const auto delay = delays[random() % std::size (delays)];
            reference.setDelay (delay);
            // The reference runs channel by channel, one push then one pop per sample. The fast
            // line below does both channels in a single process call.
            for (int c = 0; c < 2; ++c)
            {
                auto& samples = c == 0 ? expectedLeft : expectedRight;
                for (auto& sample : samples)
                {
                    reference.pushSample (c, sample);
                    sample = reference.popSample (c);
                }
            }
            line.setDelay (delay);
            line.process (left.data(), right.data(), length);

            ASSERT_TRUE (aurelo::test::bitIdentical (left.data(), expectedLeft.data(), length, 0)) << "run " << run << ", delay " << delay;
            ASSERT_TRUE (aurelo::test::bitIdentical (right.data(), expectedRight.data(), length, 1)) << "run " << run << ", delay " << delay;

            // A single reset of both, so the runs after 150 start from cleared state on both
            // sides.
            if (run == 150)
            {
                reference.reset();
                line.reset();
            }
        }
    }
}

TEST (Doubler, MatchesTheReferenceBitForBit)
{
    // Each case sets a first sample rate, a block size, and the rate used for the second prepare.
    struct Case
    {
        double rate;
        int blockSize;
        double rePrepareRate;
    };
    // The rates run from 8 kHz to 192 kHz and the block sizes from 1 to 4096, including odd and
    // off-by-one sizes.
    const Case cases[] { { 8000.0, 1, 11025.0 },    { 11025.0, 7, 8000.0 },    { 22050.0, 32, 44100.0 },
                         { 44100.0, 33, 48000.0 },  { 48000.0, 64, 96000.0 },  { 48000.0, 511, 44100.0 },
                         { 96000.0, 512, 48000.0 }, { 176400.0, 512, 192000.0 }, { 192000.0, 4096, 8000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.blockSize << " samples");
        // Both processors run under the same flush-to-zero mode for the whole case.
        const juce::ScopedNoDenormals noDenormals;
        std::mt19937 random (static_cast<unsigned> (c.rate) + static_cast<unsigned> (c.blockSize));
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        brumo::Doubler fast;
        brumo::DoublerReference reference;
        float intensity = 0.7f;

        // The same objects are prepared twice, so the second pass checks that a new prepare at
        // another rate leaves both in matching state.
        for (const auto rate : { c.rate, c.rePrepareRate })
        {
            fast.prepare (rate, c.blockSize);
            reference.prepare (rate, c.blockSize);
            fast.setCrossoverFrequency (100.0f);
            reference.setCrossoverFrequency (100.0f);

            juce::AudioBuffer<float> a (2, c.blockSize), b (2, c.blockSize);
            // Voice, then silence long enough for the rounding-level ring, then voice.
            const int numBlocks = static_cast<int> (0.8 * rate) / c.blockSize + 3;
            for (int block = 0; block < numBlocks; ++block)
            {
                // The middle half of the blocks is silent. For 603 blocks, that is blocks 151 to
                // 451.
                const bool silent = block > numBlocks / 4 && block < 3 * numBlocks / 4;
                // An event fires on about one block in every 0.04 s worth of blocks. At 48 kHz
                // with 64 samples that is 1920 / 64, so one block in 30. When a block is longer
                // than 0.04 s, the max turns the divisor into 1 and an event fires on every block.
                if (random() % static_cast<unsigned> (std::max (1, static_cast<int> (0.04 * rate) / c.blockSize)) == 0)
                {
                    switch (random() % 5)
                    {
                        case 0: intensity = 0.0f; break;
                        case 1: intensity = 1.0f; break;
                        case 2: intensity = 1.5f; break; // clamped
                        // This choice resets both processors and leaves the intensity as it was.
                        case 3:
                            fast.reset();
                            reference.reset();
                            break;
                        default: intensity = 0.5f + 0.5f * uniform (random); break;
                    }
                }

                // Every seventh block, counting from block 3, is scaled down to subnormal levels.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < c.blockSize; ++i)
                        a.setSample (ch, i, silent ? 0.0f : (block % 7 == 3 ? 1.0e-39f : 0.6f) * uniform (random));
                b.makeCopyOf (a);

                // The intensity is set on every block, even when it has not changed.
                fast.setIntensity (intensity);
                reference.setIntensity (intensity);
                auto blockA = juce::dsp::AudioBlock<float> (a);
                auto blockB = juce::dsp::AudioBlock<float> (b);
                fast.process (blockA);
                reference.process (blockB);
                ASSERT_TRUE (aurelo::test::bitIdentical (a, b)) << "block " << block << " at " << rate << " Hz";
            }
        }
    }
}
} // namespace
