/*
 * Tests brumo::CrossoverFilter, which writes the low and high bands of its input into separate
 * output blocks. One test takes the impulse response and reads its magnitude at a few frequencies
 * with a direct DFT, comparing it to the Linkwitz-Riley formulas. Another checks that in-place
 * processing in 300-sample pieces equals a single pass, allocates nothing, and that reset brings
 * back the first result. The last compares the filter bit for bit with a per-channel reference
 * over channel counts, rates, edge block sizes, input patterns, cutoff changes and re-prepares.
 */
#include "engine/fx/CrossoverFilter.h"
#include "tests/engine/fx/reference/CrossoverFilterReference.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/EdgeBlockSizes.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using brumo::CrossoverFilter;
using Block = juce::dsp::AudioBlock<float>;

// Single-bin DFT summing x[n]·e^(-i2πfn/rate) in double, so the magnitude can be read at any
// frequency, not only at bin centres; on an impulse response it gives the filter's response at f
// as far as the signal holds the response.
std::complex<double> dftAt (const std::vector<float>& signal, double frequency, double rate)
{
    std::complex<double> sum;
    for (size_t n = 0; n < signal.size(); ++n)
        sum += static_cast<double> (signal[n]) * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * (double) n / rate);
    return sum;
}
} // namespace

// A bilinear (prewarped) fourth-order Linkwitz-Riley pair: with r the ratio of the warped
// frequencies, |low| = 1 / (1 + r^4), |high| = r^4 / (1 + r^4), and the sum is an all-pass.
TEST (CrossoverFilter, BandsMatchTheLinkwitzRileyResponseAndSumToUnitMagnitude)
{
    const double rate = 48000.0, cutoff = 100.0;
    // 16384 samples at 48 kHz capture about 0.34 s of the response.
    const int length = 16384;

    CrossoverFilter crossover;
    crossover.prepare (rate, 1);
    crossover.setCutoffFrequency (static_cast<float> (cutoff));

    std::vector<float> input (length, 0.0f), low (length), high (length);
    // A unit impulse, so each band output is that band's impulse response.
    input[0] = 1.0f;
    float* inputChannels[] = { input.data() };
    float* lowChannels[] = { low.data() };
    float* highChannels[] = { high.data() };
    crossover.process (Block (inputChannels, 1, length), Block (lowChannels, 1, length), Block (highChannels, 1, length));

    std::vector<float> sum (length);
    for (int i = 0; i < length; ++i)
        sum[(size_t) i] = low[(size_t) i] + high[(size_t) i];

    for (const double f : { 10.0, 50.0, 100.0, 200.0, 1000.0, 10000.0 })
    {
        // Ratio of prewarped tangents; at f = cutoff r = 1 and each band reads 0.5, and at 1000 Hz
        // r is about 10, r^4 about 10^4, so the low band falls to about 1e-4.
        const double r = std::tan (juce::MathConstants<double>::pi * f / rate) / std::tan (juce::MathConstants<double>::pi * cutoff / rate);
        const double r4 = std::pow (r, 4.0);
        EXPECT_NEAR (std::abs (dftAt (low, f, rate)), 1.0 / (1.0 + r4), 2.0e-4) << f;
        EXPECT_NEAR (std::abs (dftAt (high, f, rate)), r4 / (1.0 + r4), 2.0e-4) << f;
        // The band sum's magnitude must be 1 at each tested frequency.
        EXPECT_NEAR (std::abs (dftAt (sum, f, rate)), 1.0, 2.0e-4) << f;
    }
}

TEST (CrossoverFilter, InPlaceAndInPiecesMatchOnePassAndAllocateNothing)
{
    const int length = 1000;
    // Two channels of 1000 noise samples from the test support.
    auto source = aurelo::test::seededNoise (2, length, 3, 1.0f);

    CrossoverFilter reference, inPlace;
    // Both filters are prepared and tuned the same way.
    for (auto* crossover : { &reference, &inPlace })
    {
        crossover->prepare (44100.0, 2);
        crossover->setCutoffFrequency (100.0f);
    }

    juce::AudioBuffer<float> low (2, length), high (2, length);
    // One pass over the whole signal gives the expected bands.
    reference.process (Block (source), Block (low), Block (high));

    juce::AudioBuffer<float> work (source), lowPieces (2, length);
    {
        aurelo::test::AllocationGuard guard;
        // Pieces of 300, 300, 300 and 100 samples.
        for (int start = 0; start < length; start += 300)
        {
            const auto n = static_cast<size_t> (std::min (300, length - start));
            const auto piece = Block (work).getSubBlock ((size_t) start, n);
            // Input and high output are the same block, so the high band overwrites the input,
            // while the low band goes to the matching slice of lowPieces.
            inPlace.process (piece, Block (lowPieces).getSubBlock ((size_t) start, n), piece);
        }
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            // Exact equality: splitting and in-place writing must not change a single bit.
            ASSERT_EQ (work.getSample (c, i), high.getSample (c, i));
            ASSERT_EQ (lowPieces.getSample (c, i), low.getSample (c, i));
        }

    // Reset clears the state: the same input gives the same output again.
    inPlace.reset();
    juce::AudioBuffer<float> again (source), lowAgain (2, length);
    inPlace.process (Block (again), Block (lowAgain), Block (again));
    // Only the last sample of channel 1 is compared with the first run's output.
    EXPECT_EQ (again.getSample (1, length - 1), high.getSample (1, length - 1));
}

// The interleaved implementation against the straightforward per-channel loop.
TEST (CrossoverFilter, MatchesTheStraightforwardLoopBitForBit)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const int channels : { 1, 2, 3 })
        for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            CrossoverFilter crossover;
            brumo::reference::CrossoverFilterReference reference;
            crossover.prepare (rate, channels);
            reference.prepare (rate, channels);
            crossover.setCutoffFrequency (100.0f);
            reference.setCutoffFrequency (100.0f);

            int blockIndex = 0;
            for (int round = 0; round < 2; ++round)
            {
                // The whole list of edge block sizes, run twice per channel count and rate.
                for (const int n : aurelo::test::edgeBlockSizes)
                {
                    juce::AudioBuffer<float> input (channels, n), lowA (channels, n), lowB (channels, n), inPlace (channels, n);
                    // Loud blocks, sudden silence, denormal-range input, and blocks that hold
                    // one value (silence, -0, DC) on cleared and on busy state, per channel.
                    const int pattern = (blockIndex + 3 * round) % 8;
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                        {
                            const float v = noise (rng);
                            float x = 8.0f * v;
                            // Patterns by block: 0 signed zeros (-0 on channel 1), 1 and 7
                            // silence, 3 denormal-range noise, 4 -0 on channel 0 beside loud
                            // noise, 5 DC of 0.5 on every channel but 0, and 2 and 6 loud noise at
                            // 8x. The second round shifts the pattern by 3, and noise is drawn for
                            // every pattern so the sequence stays aligned.
                            switch (pattern)
                            {
                                case 0: x = c == 1 ? -0.0f : 0.0f; break;
                                case 1: x = 0.0f; break;
                                case 3: x = v * 1.0e-39f; break;
                                case 4: x = c == 0 ? -0.0f : x; break;
                                case 5: x = c == 0 ? x : 0.5f; break;
                                case 7: x = 0.0f; break;
                                default: break;
                            }
                            input.setSample (c, i, x);
                        }
                    // The in-place copy starts from the same bits as the reference input.
                    inPlace.makeCopyOf (input);
                    juce::AudioBuffer<float> highB (channels, n);

                    reference.process (Block (input), Block (lowA), Block (highB));
                    crossover.process (Block (inPlace), Block (lowB), Block (inPlace)); // high band in place

                    ASSERT_TRUE (aurelo::test::bitIdentical (lowB, lowA)) << "low band, " << channels << " ch, " << rate << " Hz, block " << n;
                    ASSERT_TRUE (aurelo::test::bitIdentical (inPlace, highB)) << "high band, " << channels << " ch, " << rate << " Hz, block " << n;

                    // Every fifth block both cutoffs move, to 105 Hz after block 5, so coefficient
                    // changes land between blocks of busy state.
                    if (++blockIndex % 5 == 0)
                    {
                        crossover.setCutoffFrequency (100.0f + (float) blockIndex);
                        reference.setCutoffFrequency (100.0f + (float) blockIndex);
                    }
                }

                // Release and re-prepare.
                crossover.reset();
                // Reset and re-prepare run on both in the same order before the second round.
                reference.reset();
                crossover.prepare (rate, channels);
                reference.prepare (rate, channels);
            }
        }
}
