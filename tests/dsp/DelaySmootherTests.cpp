/*
 * Checks the delay glide of the slewed line from three sides. DelaySmoother must match the
 * framework's first-order TPT low-pass bit for bit. The per-sample smoothDelay must match
 * PlainGlide, a straightforward one-pole reference. The chunked smoothDelays and the multi-line
 * smoothDelayGroup must match smoothDelay sample for sample. Each comparison runs identically
 * configured lines side by side with the same requests, resetting them at the same points so their
 * states stay aligned. A last test checks that followGlide hands one line's glide state to
 * another.
 */
#include "dsp/DelayLineSlew.h"
#include "dsp/DelaySmoother.h"
#include "tests/support/BitIdentical.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using SlewLine = rilk::DelayLineSlew<float, rilk::DelayLineInterpolationTypes::Linear>;

using aurelo::test::bitsOf;

// The glide written out plainly, one sample at a time through the framework's one-pole
// as the slewed line first did it, not through the line's smoother or glide step: the
// per-sample form the line's code must still match.
struct PlainGlide
{
    // longest is the clamp limit, totalSize - 1, and the glide starts at the line's current delay,
    // which matches the line only if this is built after the line's own prepare.
    PlainGlide (const SlewLine& line, double cutoff, double rate)
        : longest (static_cast<float> (line.getTotalSize() - 1)), target (line.getDelay())
    {
        smoother.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
        smoother.prepare ({ rate, 512, 1 });
        smoother.setCutoffFrequency (cutoff);
        // Split before reset, so whole and fraction start at the target rather than at zero.
        split (target);
        reset();
    }

    void reset() { smoother.reset (static_cast<double> (target)); }

    // Requests below zero, and NaN because it fails the comparison, leave the target alone.
    // Infinity and anything past the line clamp to longest.
    void step (float request, int& wholeOut, float& fractionOut)
    {
        if (request >= 0)
        {
            target = std::min (request, longest);
            split (target);
        }
        const auto smoothed = static_cast<float> (smoother.processSample (0, static_cast<double> (target)));
        const float current = static_cast<float> (whole) + fraction;
        // The whole and fraction are split again only when the smoothed value has moved by at
        // least 1e-12 from the current one, so a settled glide keeps its previous split.
        if (std::abs (static_cast<double> (current - smoothed)) >= 1.0e-12)
            split (smoothed);
        wholeOut = whole;
        fractionOut = fraction;
    }

    void split (float delay)
    {
        // Floor rather than truncation keeps the fraction in [0, 1) even for an overshoot below
        // zero: -0.3 splits into -1 and 0.7.
        whole = static_cast<int> (std::floor (delay));
        fraction = delay - static_cast<float> (whole);
    }

    juce::dsp::FirstOrderTPTFilter<double> smoother;
    // target is the clamped request; fraction and whole are the split of the last accepted
    // smoothed delay.
    float longest, target, fraction = 0;
    int whole = 0;
};

// The smoother against the framework's first-order TPT low-pass it copies, bit for
// bit: rates, cutoffs, channels, reset values and a re-prepare at another rate.
TEST (DelaySmoother, MatchesTheFrameworkOnePoleBitForBit)
{
    // A fixed seed makes any failing sample reproducible.
    std::mt19937 random (17);
    std::uniform_real_distribution<double> input (-50.0, 5000.0);

    for (const double rate : { 8000.0, 11025.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0 })
    {
        // 0.45 * 8000 = 3600 Hz places the cutoff close to Nyquist at the lowest rate.
        for (const double cutoff : { 126.4, 10.0, 1000.0, 0.45 * 8000.0 })
        {
            rilk::DelaySmoother ours;
            juce::dsp::FirstOrderTPTFilter<double> theirs;
            theirs.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
            ours.setCutoffFrequency (cutoff);
            theirs.setCutoffFrequency (cutoff);

            // The second pass re-prepares both filters at 48 kHz, so any rate-dependent state must
            // be recomputed the same way.
            for (const double prepareRate : { rate, 48000.0 })
            {
                ours.prepare ({ prepareRate, 512, 2 });
                theirs.prepare ({ prepareRate, 512, 2 });

                for (int round = 0; round < 3; ++round)
                {
                    for (int n = 0; n < 2000; ++n)
                    {
                        // Even and odd samples go to two channels, so the channels' states must
                        // stay separate.
                        const auto channel = n % 2;
                        // Runs of 150 random inputs alternate with 150 samples of a constant, so
                        // the filters also spend time settling.
                        const auto x = n % 300 < 150 ? input (random) : 1234.5;
                        ASSERT_TRUE (aurelo::test::bitIdentical (ours.processSample (channel, x), theirs.processSample (channel, x)))
                            << rate << " " << cutoff << " " << n;
                    }
                    const auto value = input (random);
                    // Both filters are reset to the same random value between rounds, and the
                    // comparison continues from that state.
                    ours.reset (value);
                    theirs.reset (value);
                }
            }
        }
    }
}

// The chunk forms of the glide (one line, and two lines as a group) against one
// smoothDelay per sample, and that against the plain glide, with negative requests (keep the delay), clamped ones,
// chunk lengths 1 ... 32, lines of different lengths and resets.
TEST (DelaySmoother, ChunkOfDelaysMatchesOneCallPerSample)
{
    std::mt19937 random (3);
    // Requests down to -5 exercise keep-the-delay, and those up to 1200 exceed both lines (limits
    // 1001 and 699), so they exercise the clamp.
    std::uniform_real_distribution<float> delay (-5.0f, 1200.0f);
    std::uniform_int_distribution<int> length (1, 32);

    for (const double rate : { 8000.0, 48000.0, 192000.0 })
    {
        // single and singleOther run one call per sample, chunked runs the chunk form, and
        // pairFirst and pairSecond run the group form; lines of equal length are configured
        // identically.
        SlewLine single (1000), singleOther (700), chunked (1000), pairFirst (1000), pairSecond (700);
        for (auto* line : { &single, &singleOther, &chunked, &pairFirst, &pairSecond })
        {
            line->smoother.setCutoffFrequency (126.4);
            line->prepare (rate, 512, 1);
        }
        // The plain glides are built after prepare, so they start from the same delay as the
        // lines.
        PlainGlide plain (single, 126.4, rate), plainOther (singleOther, 126.4, rate);

        for (int chunk = 0; chunk < 400; ++chunk)
        {
            const auto n = length (random);
            const auto size = static_cast<size_t> (n);
            std::vector<float> delays (size), otherDelays (size);
            const auto base = delay (random);
            for (size_t k = 0; k < size; ++k)
            {
                // Every fifth chunk repeats one request, letting the glide run toward a steady
                // target.
                delays[k] = chunk % 5 == 0 ? base : delay (random);
                // Every seventh chunk asks the shorter line only to keep its delay.
                otherDelays[k] = chunk % 7 == 0 ? -1.0f : delay (random);
            }

            std::vector<int> wholeA (size), wholeB (size), wholeC (size), otherA (size), otherC (size);
            std::vector<float> fractionA (size), fractionB (size), fractionC (size), otherFractionA (size),
                otherFractionC (size);
            for (size_t k = 0; k < size; ++k)
            {
                single.smoothDelay (0, delays[k], wholeA[k], fractionA[k]);
                singleOther.smoothDelay (0, otherDelays[k], otherA[k], otherFractionA[k]);

                int whole = 0, otherWhole = 0;
                float fraction = 0, otherFraction = 0;
                plain.step (delays[k], whole, fraction);
                plainOther.step (otherDelays[k], otherWhole, otherFraction);
                ASSERT_EQ (whole, wholeA[k]) << rate << " " << chunk << " " << k;
                ASSERT_EQ (bitsOf (fraction), bitsOf (fractionA[k])) << rate << " " << chunk << " " << k;
                ASSERT_EQ (otherWhole, otherA[k]) << rate << " " << chunk << " " << k;
                ASSERT_EQ (bitsOf (otherFraction), bitsOf (otherFractionA[k])) << rate << " " << chunk << " " << k;
            }
            chunked.smoothDelays (0, delays.data(), n, wholeB.data(), fractionB.data());
            SlewLine* pair[] = { &pairFirst, &pairSecond };
            const float* pairDelays[] = { delays.data(), otherDelays.data() };
            int* pairWhole[] = { wholeC.data(), otherC.data() };
            float* pairFraction[] = { fractionC.data(), otherFractionC.data() };
            // Two lines, channel 0, n samples, with outputs written through per-line pointers.
            SlewLine::smoothDelayGroup (pair, pairDelays, 2, 0, n, pairWhole, pairFraction);

            for (size_t k = 0; k < size; ++k)
            {
                ASSERT_EQ (wholeA[k], wholeB[k]) << rate << " " << chunk << " " << k;
                ASSERT_EQ (bitsOf (fractionA[k]), bitsOf (fractionB[k])) << rate << " " << chunk << " " << k;
                ASSERT_EQ (wholeA[k], wholeC[k]) << rate << " " << chunk << " " << k;
                ASSERT_EQ (bitsOf (fractionA[k]), bitsOf (fractionC[k])) << rate << " " << chunk << " " << k;
                ASSERT_EQ (otherA[k], otherC[k]) << rate << " " << chunk << " " << k;
                ASSERT_EQ (bitsOf (otherFractionA[k]), bitsOf (otherFractionC[k])) << rate << " " << chunk << " " << k;
            }
            // The delays stored after the chunk must match as well, or the next chunk would start
            // from different states.
            ASSERT_EQ (bitsOf (single.getDelay()), bitsOf (chunked.getDelay()));
            ASSERT_EQ (bitsOf (single.getDelay()), bitsOf (pairFirst.getDelay()));
            ASSERT_EQ (bitsOf (singleOther.getDelay()), bitsOf (pairSecond.getDelay()));

            // Every 97th chunk resets all five lines and both reference glides together, so the
            // comparison continues across a reset.
            if (chunk % 97 == 96)
            {
                for (auto* line : { &single, &singleOther, &chunked, &pairFirst, &pairSecond })
                    line->reset();
                plain.reset();
                plainOther.reset();
            }
        }
    }
}
// The group glide against one smoothDelay per sample and line, and that against the
// plain glide: one to eight lines
// of different lengths and cutoffs, runs of 1 ... 150 samples (longer than a piece),
// requests that are negative, NaN, infinite, -0 or beyond the line (lines that leave
// the group for a run), jumps between 0 and the longest delay, and resets.
TEST (DelaySmoother, GroupOfLinesMatchesOneCallPerSample)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> delay (0.0f, 1200.0f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> length (1, 150);
    // One group per line count, from one line up to maxGroupLines.
    constexpr int maxLines = SlewLine::maxGroupLines;
    const int sizes[maxLines] = { 1000, 700, 1000, 40, 3000, 1000, 5, 1200 };

    for (const double rate : { 8000.0, 48000.0, 192000.0 })
        for (int count = 1; count <= maxLines; ++count)
        {
            std::vector<std::unique_ptr<SlewLine>> single, grouped;
            // Cutoffs above a quarter of the rate overshoot (below zero, past the line).
            const double cutoffs[] = { 126.4, 0.45 * rate, 10.0 };
            // Each line is built twice with identical settings: one copy is driven per sample, the
            // other through the group call.
            for (int i = 0; i < count; ++i)
                for (auto* lines : { &single, &grouped })
                {
                    lines->push_back (std::make_unique<SlewLine> (sizes[i]));
                    lines->back()->smoother.setCutoffFrequency (cutoffs[i % 3]);
                    lines->back()->prepare (rate, 512, 1);
                }
            std::vector<PlainGlide> plain;
            for (int i = 0; i < count; ++i)
                plain.emplace_back (*single[static_cast<size_t> (i)], cutoffs[i % 3], rate);

            for (int run = 0; run < 60; ++run)
            {
                const auto n = length (random);
                const auto size = static_cast<size_t> (n);
                std::vector<std::vector<float>> delays (static_cast<size_t> (count), std::vector<float> (size));
                for (auto& d : delays)
                {
                    const auto base = delay (random);
                    const auto odd = unit (random);
                    // Half the lines ask for values within 30 of a base. A tenth jump between 0
                    // and 5000, which lies past every line. The rest ask for random delays.
                    for (auto& x : d)
                        x = odd < 0.5f ? base + 30.0f * unit (random)
                                       : odd < 0.6f ? (unit (random) < 0.5f ? 0.0f : 5000.0f) : delay (random);
                    // About 15 % of lines get one special request at a random position, which may
                    // take that line out of the group for part of the run.
                    if (odd > 0.85f)
                    {
                        const float specials[] = { -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                                   std::numeric_limits<float>::infinity(), -0.0f, 1.0e9f, 0.0f };
                        d[static_cast<size_t> (random() % size)] = specials[random() % 6];
                    }
                }

                std::vector<std::vector<int>> wholeA (static_cast<size_t> (count), std::vector<int> (size)), wholeB = wholeA;
                std::vector<std::vector<float>> fractionA (static_cast<size_t> (count), std::vector<float> (size)),
                    fractionB = fractionA;
                SlewLine* lines[maxLines];
                const float* requested[maxLines];
                int* whole[maxLines];
                float* fraction[maxLines];
                for (size_t i = 0; i < static_cast<size_t> (count); ++i)
                {
                    for (size_t k = 0; k < size; ++k)
                    {
                        // Each line's per-sample path is checked against its own plain glide
                        // before the group result is compared with it.
                        single[i]->smoothDelay (0, delays[i][k], wholeA[i][k], fractionA[i][k]);
                        int plainWhole = 0;
                        float plainFraction = 0;
                        plain[i].step (delays[i][k], plainWhole, plainFraction);
                        ASSERT_EQ (plainWhole, wholeA[i][k]) << rate << " " << count << " " << run << " " << i << " " << k;
                        ASSERT_EQ (bitsOf (plainFraction), bitsOf (fractionA[i][k]))
                            << rate << " " << count << " " << run << " " << i << " " << k;
                    }
                    lines[i] = grouped[i].get();
                    requested[i] = delays[i].data();
                    whole[i] = wholeB[i].data();
                    fraction[i] = fractionB[i].data();
                }
                // One call smooths all count lines over the whole run.
                SlewLine::smoothDelayGroup (lines, requested, count, 0, n, whole, fraction);

                for (size_t i = 0; i < static_cast<size_t> (count); ++i)
                {
                    for (size_t k = 0; k < size; ++k)
                    {
                        ASSERT_EQ (wholeA[i][k], wholeB[i][k]) << rate << " " << count << " " << run << " " << i << " " << k;
                        ASSERT_EQ (bitsOf (fractionA[i][k]), bitsOf (fractionB[i][k]))
                            << rate << " " << count << " " << run << " " << i << " " << k;
                    }
                    ASSERT_EQ (bitsOf (single[i]->getDelay()), bitsOf (grouped[i]->getDelay()));
                    // Beyond equal outputs, the smoother state and the glide state must match, so
                    // that later runs start alike.
                    ASSERT_TRUE (aurelo::test::bitIdentical (single[i]->smoother.getState (0), grouped[i]->smoother.getState (0)));
                    ASSERT_TRUE (grouped[i]->glidesLike (*single[i], 0));
                }

                // Every 23rd run resets both copies of every line and the plain glides together.
                if (run % 23 == 22)
                {
                    for (auto* lines : { &single, &grouped })
                        for (auto& line : *lines)
                            line->reset();
                    for (auto& glide : plain)
                        glide.reset();
                }
            }
        }
}

// A line that follows another's glide state glides as that one from then on.
TEST (DelaySmoother, FollowedGlideContinuesIdentically)
{
    SlewLine leader (1000), follower (1000);
    for (auto* line : { &leader, &follower })
    {
        line->smoother.setCutoffFrequency (126.4);
        line->prepare (48000.0, 512, 1);
    }
    int w = 0, v = 0;
    float f = 0.0f, g = 0.0f;
    // The leader glides a hundred samples on its own, so its state differs from the untouched
    // follower's.
    for (int k = 0; k < 100; ++k)
        leader.smoothDelay (0, 500.0f + static_cast<float> (k), w, f);
    EXPECT_FALSE (follower.glidesLike (leader, 0));
    follower.followGlide (leader, 0);
    EXPECT_TRUE (follower.glidesLike (leader, 0));
    // From here on, equal requests must give bit-identical whole and fraction on both lines.
    for (int k = 0; k < 100; ++k)
    {
        leader.smoothDelay (0, 300.0f + 0.37f * static_cast<float> (k), w, f);
        follower.smoothDelay (0, 300.0f + 0.37f * static_cast<float> (k), v, g);
        ASSERT_EQ (w, v);
        ASSERT_EQ (bitsOf (f), bitsOf (g));
    }
}
} // namespace
