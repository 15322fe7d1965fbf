/*
 * Behaviour tests for brumo::Doubler at 48 kHz with 512-sample blocks. runInBlocks feeds a buffer
 * through the doubler in sub-blocks, and preparedDoubler prepares it with a 100 Hz crossover and a
 * given intensity. bandsOf splits one input channel with an independent brumo::CrossoverFilter,
 * giving reference bands the outputs are compared with. Further tests check the fade after an
 * intensity drop, pass-through of non-stereo blocks, and that processing allocates nothing.
 */
#include "engine/fx/CrossoverFilter.h"
#include "engine/fx/Doubler.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Block = juce::dsp::AudioBlock<float>;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void runInBlocks (brumo::Doubler& doubler, juce::AudioBuffer<float>& buffer, int from = 0, int to = -1)
{
    // A negative end means the end of the buffer. The last sub-block is shorter when the range is
    // not a whole number of blocks.
    to = to < 0 ? buffer.getNumSamples() : to;
    for (int start = from; start < to; start += blockSize)
    {
        auto block = Block (buffer).getSubBlock ((size_t) start, (size_t) std::min (blockSize, to - start));
        doubler.process (block);
    }
}

// The 100 Hz bands of one channel of the input, from a crossover of its own.
void bandsOf (const juce::AudioBuffer<float>& input, int channel, juce::AudioBuffer<float>& low, juce::AudioBuffer<float>& high)
{
    brumo::CrossoverFilter crossover;
    // The crossover is prepared for one channel, because only the chosen channel is copied into a
    // mono buffer before filtering.
    crossover.prepare (rate, 1);
    crossover.setCutoffFrequency (100.0f);
    const int n = input.getNumSamples();
    low.setSize (1, n);
    high.setSize (1, n);
    juce::AudioBuffer<float> in (1, n);
    in.copyFrom (0, 0, input, channel, 0, n);
    crossover.process (Block (in), Block (low), Block (high));
}

// It returns the same doubler, so the call can be passed straight to runInBlocks.
brumo::Doubler& preparedDoubler (brumo::Doubler& doubler, float intensity)
{
    doubler.prepare (rate, blockSize);
    doubler.setCrossoverFrequency (100.0f);
    doubler.setIntensity (intensity);
    return doubler;
}
} // namespace

// Once the 50 ms ramp is over, left - right is twice the high band delayed by 120 samples
// (2.5 ms at 48 kHz) and left + right is twice the two bands' sum.
TEST (Doubler, FullIntensityAddsTheHighBandLaggedBy120SamplesWithOppositeSigns)
{
    const int n = 8 * blockSize;
    const auto input = aurelo::test::seededNoise (2, n, 1, 0.5f);
    // The output is a copy, and input stays untouched so it can be split into bands afterwards.
    auto output = input;

    brumo::Doubler doubler;
    runInBlocks (preparedDoubler (doubler, 1.0f), output);

    for (int c = 0; c < 2; ++c)
    {
        juce::AudioBuffer<float> low, high;
        bandsOf (input, c, low, high);
        // Left gets the delayed copy added and right gets it subtracted.
        const float sign = c == 0 ? 1.0f : -1.0f;

        // 2400 samples is 50 ms at 48 kHz, so the ramp is over, and i - 120 never goes below zero.
        for (int i = 2400; i < n; ++i)
        {
            // The dry signal is rebuilt as low plus high, then the signed copy of the high band
            // from 120 samples earlier is added.
            const float expected = low.getSample (0, i) + high.getSample (0, i) + sign * high.getSample (0, i - 120);
            ASSERT_NEAR (output.getSample (c, i), expected, 1.0e-5) << "channel " << c << ", sample " << i;
        }
    }
}

TEST (Doubler, IdenticalChannelsDifferByTwiceTheCopy)
{
    const int n = 8 * blockSize;
    // One mono noise channel is copied to both sides, so any difference between them comes from
    // the doubler alone.
    auto input = aurelo::test::seededNoise (1, n, 2, 0.5f);
    juce::AudioBuffer<float> output (2, n);
    output.copyFrom (0, 0, input, 0, 0, n);
    output.copyFrom (1, 0, input, 0, 0, n);

    brumo::Doubler doubler;
    runInBlocks (preparedDoubler (doubler, 1.0f), output);

    juce::AudioBuffer<float> low, high;
    bandsOf (input, 0, low, high);
    // The tolerance is twice that of the previous test, because two outputs are subtracted and
    // each carries its own error.
    for (int i = 2400; i < n; ++i)
        ASSERT_NEAR (output.getSample (0, i) - output.getSample (1, i), 2.0f * high.getSample (0, i - 120), 2.0e-5) << i;
}

TEST (Doubler, CopyFadesOutWithin50MsWhenTheIntensityDrops)
{
    // The first 8 blocks run at intensity 0.6 and the last 8 at zero.
    const int n = 16 * blockSize;
    auto buffer = aurelo::test::seededNoise (1, n, 3, 0.5f);
    // Growing to two channels keeps channel 0, which is then copied into channel 1.
    buffer.setSize (2, n, true);
    buffer.copyFrom (1, 0, buffer, 0, 0, n);

    brumo::Doubler doubler;
    preparedDoubler (doubler, 0.6f);
    runInBlocks (doubler, buffer, 0, 8 * blockSize);

    doubler.setIntensity (0.0f);
    runInBlocks (doubler, buffer, 8 * blockSize, n);

    // Identical channels: the difference is the copy alone.
    const int drop = 8 * blockSize;
    float early = 0.0f;
    // The first 256 samples after the drop are about 5 ms, well inside the ramp, so the copy must
    // still show.
    for (int i = drop; i < drop + 256; ++i)
        early = std::max (early, std::abs (buffer.getSample (0, i) - buffer.getSample (1, i)));
    EXPECT_GT (early, 0.05f);

    // Exact equality from 50 ms after the drop on: no trace of the copy may remain.
    for (int i = drop + 2400; i < n; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;
}

TEST (Doubler, LeavesAnythingButStereoAlone)
{
    brumo::Doubler doubler;
    preparedDoubler (doubler, 1.0f);

    // One channel and three channels both have to come back bit-identical.
    for (const int channels : { 1, 3 })
    {
        auto buffer = aurelo::test::seededNoise (channels, blockSize, 4, 0.5f);
        const auto original = buffer;
        auto block = Block (buffer);
        doubler.process (block);
        EXPECT_TRUE (aurelo::test::bitIdentical (buffer, original));
    }
}

TEST (Doubler, ProcessingAllocatesNothing)
{
    brumo::Doubler doubler;
    preparedDoubler (doubler, 0.8f);
    auto buffer = aurelo::test::seededNoise (2, 1300, 5, 0.5f); // longer than prepared, and a ragged end
    {
        aurelo::test::AllocationGuard guard;
        // Each round processes a whole 1300-sample block and then a 77-sample sub-block, all under
        // the allocation guard.
        for (int i = 0; i < 4; ++i)
        {
            auto block = Block (buffer);
            doubler.process (block);
            auto piece = block.getSubBlock (0, 77);
            doubler.process (piece);
        }
    }
    // After the guarded runs, every sample must still be finite.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}
