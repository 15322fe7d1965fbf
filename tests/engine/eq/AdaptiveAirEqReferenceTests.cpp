/*
 * Checks brumo::AdaptiveAirEq against brumo::reference::AdaptiveAirEqReference by giving both
 * copies of the same input and requiring bit-identical output and an equal shelf gain after every
 * block. The first test sweeps channel counts, sample rates and edge block sizes. For each block
 * it cycles the input kind and the intensity, and it re-prepares both equalisers after each round.
 * The second test adds two leading and two following biquads. The fast side hands them to
 * processThen and, when that reports no single pass, runs the followers itself with
 * IirCascade::process. The reference side runs JUCE filters, the reference equaliser and JUCE
 * filters again.
 */
#include "engine/eq/AdaptiveAirEq.h"
#include "engine/filters/IirCascade.h"
#include "tests/engine/eq/reference/AdaptiveAirEqReference.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/EdgeBlockSizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The air equaliser with interleaved filters against today's one-filter-at-a-time version.
TEST (AdaptiveAirEqReference, MatchesTheStraightforwardEqualiserBitForBit)
{
    // A fixed seed makes every run draw the same noise, so a mismatch reproduces.
    std::mt19937 rng (29);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const int channels : { 1, 2 })
        for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            const juce::dsp::ProcessSpec spec { rate, 512, (juce::uint32) channels };
            brumo::AdaptiveAirEq fast;
            brumo::reference::AdaptiveAirEqReference reference;
            fast.prepare (spec);
            reference.prepare (spec);

            // Counts blocks across both rounds, so the input kind and the intensity keep cycling
            // instead of restarting after the re-prepare.
            int blockIndex = 0;
            for (int round = 0; round < 2; ++round)
            {
                for (const int n : aurelo::test::edgeBlockSizes)
                {
                    juce::AudioBuffer<float> a (channels, n), b (channels, n);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                        {
                            // Block kinds repeat every four blocks: full-scale noise, silence,
                            // noise at 0.01, and noise scaled by 1e-39, which lies below the
                            // smallest normal float and so gives subnormal samples.
                            const int kind = blockIndex % 4;
                            a.setSample (c, i, kind == 0 ? noise (rng) : kind == 1 ? 0.0f : kind == 2 ? 0.01f * noise (rng)
                                                                                                    : 1.0e-39f * noise (rng));
                        }
                    // b is an exact copy of a, so any difference after processing comes from the
                    // two equalisers alone.
                    b.makeCopyOf (a);

                    // blockIndex % 6 runs from 0 to 5, so the intensity steps 0, 0.2, ..., 1.0;
                    // block 7, for example, gets 0.2.
                    const float intensity = 0.2f * (float) (blockIndex % 6);
                    fast.setIntensity (intensity);
                    reference.setIntensity (intensity);
                    auto blockA = juce::dsp::AudioBlock<float> (a);
                    auto blockB = juce::dsp::AudioBlock<float> (b);
                    fast.process (juce::dsp::ProcessContextReplacing<float> (blockA));
                    reference.process (juce::dsp::ProcessContextReplacing<float> (blockB));

                    // ASSERT stops at the first differing block, so later blocks are never
                    // compared from state that has already diverged.
                    ASSERT_TRUE (aurelo::test::bitIdentical (a, b)) << channels << " ch, " << rate << " Hz, block " << n;
                    // The shelf gain is compared exactly, so the detector paths must agree to the
                    // bit as well.
                    EXPECT_EQ (fast.getShelfGainDb(), reference.getShelfGainDb());
                    ++blockIndex;
                }

                // Both are reset and prepared before the second round, which then checks that they
                // start again from the same cleared state.
                fast.reset();
                reference.reset();
                fast.prepare (spec);
                reference.prepare (spec);
            }
        }
}

// The air stage with two leading filters run in its detector's pass and two following
// peaks in its filter pass, against the framework's filters, the reference and the
// framework's filters again: blocks longer than prepared and blocks with more channels
// than the air stage leave the followers to the caller.
TEST (AdaptiveAirEqReference, LeadersAndFollowersInItsPassesMatchTheFrameworkFiltersAround)
{
    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    using FrameworkFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    std::mt19937 rng (31);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const int channels : { 1, 2 })
        for (const double rate : { 8000.0, 48000.0, 192000.0 })
        {
            const juce::dsp::ProcessSpec spec { rate, 512, (juce::uint32) channels };
            // The frequencies are fixed fractions of the rate; at 48 kHz they are about 101, 3888,
            // 528 and 9998 Hz. Designs 0 and 1 go to the leaders, and 2 and 3 to the followers.
            const std::array<float, 6> designs[] = { ArrayCoefficients::makeLowShelf (rate, 0.0021f * (float) rate, 0.45f, 1.6f),
                                                     ArrayCoefficients::makePeakFilter (rate, 0.0810f * (float) rate, 0.25f, 0.6f),
                                                     ArrayCoefficients::makePeakFilter (rate, 0.0110f * (float) rate, 0.45f, 0.75f),
                                                     ArrayCoefficients::makePeakFilter (rate, 0.2083f * (float) rate, 1.5f, 0.89f) };
            brumo::AdaptiveAirEq fast;
            brumo::reference::AdaptiveAirEqReference reference;
            brumo::StereoIirFilter fastFilters[4];
            FrameworkFilter referenceFilters[4];
            fast.prepare (spec);
            reference.prepare (spec);
            for (int k = 0; k < 4; ++k)
            {
                // The outside filters are prepared for 4096 samples and two channels whatever the
                // air stage's spec, so they can take every block built below.
                fastFilters[k].prepare ({ rate, 4096, 2 });
                referenceFilters[k].prepare ({ rate, 4096, 2 });
                *fastFilters[k].state = designs[k];
                *referenceFilters[k].state = designs[k];
            }
            brumo::StereoIirFilter* const leaders[] = { &fastFilters[0], &fastFilters[1] };
            brumo::StereoIirFilter* const followers[] = { &fastFilters[2], &fastFilters[3] };

            int blockIndex = 0;
            // The 4096-sample entry, at index 7, is longer than the prepared 512 and so forces
            // processThen out of its single pass.
            for (const int n : { 1, 7, 32, 33, 64, 511, 512, 4096, 512, 3, 64 })
            {
                // Index 7 is also the 4096-sample block, so with one channel both the size and the
                // width differ from the spec; with two channels only the size does.
                const int blockChannels = blockIndex == 7 ? 2 : channels; // a mono air stage in a stereo block
                juce::AudioBuffer<float> a (blockChannels, n), b (blockChannels, n);
                for (int c = 0; c < blockChannels; ++c)
                    for (int i = 0; i < n; ++i)
                        a.setSample (c, i, blockIndex % 3 == 1 ? 0.0f : noise (rng));
                b.makeCopyOf (a);

                const float intensity = 0.2f * (float) (blockIndex % 6);
                fast.setIntensity (intensity);
                reference.setIntensity (intensity);
                auto blockA = juce::dsp::AudioBlock<float> (a);
                auto blockB = juce::dsp::AudioBlock<float> (b);
                const bool onePass = fast.processThen (juce::dsp::ProcessContextReplacing<float> (blockA), leaders, 2, followers, 2);
                // A single pass happens exactly when the block fits the prepared size and channel
                // count. Otherwise the followers have not run yet and must be applied here to line
                // up with the reference.
                EXPECT_EQ (onePass, n <= 512 && blockChannels == channels);
                if (! onePass)
                    brumo::IirCascade::process (followers, 2, blockA);

                // The reference order is leaders, then equaliser, then followers, and the fast
                // path must reproduce it.
                for (int k = 0; k < 2; ++k)
                    referenceFilters[k].process (juce::dsp::ProcessContextReplacing<float> (blockB));
                reference.process (juce::dsp::ProcessContextReplacing<float> (blockB));
                for (int k = 2; k < 4; ++k)
                    referenceFilters[k].process (juce::dsp::ProcessContextReplacing<float> (blockB));

                ASSERT_TRUE (aurelo::test::bitIdentical (a, b)) << channels << " ch, " << rate << " Hz, block " << n;
                EXPECT_EQ (fast.getShelfGainDb(), reference.getShelfGainDb());
                ++blockIndex;
            }
        }
}
