/*
 * Runs brumo::AdaptiveOneKnobDeEsser and its reference version side by side on identical buffers,
 * and after each block requires bit-identical audio and exactly equal gain-reduction and sibilance
 * meters for every band and channel. It sweeps one and two channels, five rates, and the edge
 * block sizes twice, with a reset and re-prepare between rounds. Input kinds and knob settings
 * change between blocks.
 */
#include "engine/fx/AdaptiveOneKnobDeEsser.h"
#include "tests/engine/fx/reference/AdaptiveOneKnobDeEsserReference.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/EdgeBlockSizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The de-esser with interleaved filters against today's one-filter-at-a-time version:
// same output bits and same meter readings, block after block.
TEST (DeEsserReference, MatchesTheStraightforwardDeEsserBitForBit)
{
    std::mt19937 rng (23);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const int channels : { 1, 2 })
        for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            // Both are prepared with the same 512-sample maximum block.
            const int maxBlock = 512;
            brumo::AdaptiveOneKnobDeEsser fast;
            brumo::reference::AdaptiveOneKnobDeEsserReference reference;
            fast.prepare (rate, maxBlock, channels);
            reference.prepare (rate, maxBlock, channels);

            int blockIndex = 0;
            for (int round = 0; round < 2; ++round)
            {
                for (const int n : aurelo::test::edgeBlockSizes)
                {
                    juce::AudioBuffer<float> a (channels, n), b (channels, n);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                        {
                            // Sibilant bursts (a loud 7 kHz tone over noise), silence, denormal-range input.
                            const float tone = 0.5f * std::sin (6.2831853f * 7000.0f * (float) i / (float) rate);
                            // The kind cycles with the block count: 0 a 7 kHz tone at 0.5 over
                            // light noise, 1 silence, 2 noise at 0.3, 3 denormal-range noise.
                            const int kind = blockIndex % 4;
                            a.setSample (c, i, kind == 0 ? tone + 0.05f * noise (rng) : kind == 1 ? 0.0f
                                                : kind == 2 ? 0.3f * noise (rng) : 1.0e-39f * noise (rng));
                        }
                    b.makeCopyOf (a);

                    fast.process (a);
                    reference.process (b);

                    ASSERT_TRUE (aurelo::test::bitIdentical (a, b)) << channels << " ch, " << rate << " Hz, block " << n;
                    for (int c = 0; c < channels; ++c)
                    {
                        for (int band = 0; band < 2; ++band)
                        {
                            // Meters are compared with exact float equality, not a tolerance.
                            EXPECT_EQ (fast.gainReductionDb[(size_t) band][(size_t) c].load(),
                                       reference.gainReductionDb[(size_t) band][(size_t) c].load());
                            EXPECT_EQ (fast.sibilanceIndex[(size_t) band][(size_t) c].load(),
                                       reference.sibilanceIndex[(size_t) band][(size_t) c].load());
                        }
                    }

                    // The knob moves between blocks.
                    const float amount = 0.25f * (float) (++blockIndex % 5);
                    // The amount steps through 0.25, 0.5, 0.75, 1.0 and 0 as the block count runs
                    // through 1 to 5 mod 5; at zero both are also reset, so a reset in the middle
                    // of the run is compared too.
                    fast.setAmount (amount);
                    reference.setAmount (amount);
                    if (amount <= 0.0f)
                    {
                        fast.reset();
                        reference.reset();
                    }
                }

                // Release and re-prepare.
                fast.reset();
                // The second round starts from a reset and a fresh prepare on both.
                reference.reset();
                fast.prepare (rate, maxBlock, channels);
                reference.prepare (rate, maxBlock, channels);
            }
        }
}
