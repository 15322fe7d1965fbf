/*
 * Exercises the rilk delay lines: DelayLine with None, Linear and Thiran interpolation, and the
 * slewed DelayLineSlew built on Linear. Each test builds a line, may set a delay, calls prepare,
 * then alternates pushSample and popSample on a channel. The output is compared with seeded noise
 * read back through past, or with a recurrence worked by hand. The slew tests feed a ramp so the
 * output gives away the smoothed delay, and check it against a one-pole glide computed in double.
 * Several loops run inside an AllocationGuard scope, so per-sample work and a same-shape
 * re-prepare are expected not to allocate.
 */
#include "dsp/DelayLine.h"
#include "dsp/DelayLineSlew.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace Interp = rilk::DelayLineInterpolationTypes;
using NoneLine = rilk::DelayLine<float, Interp::None>;
using LinearLine = rilk::DelayLine<float, Interp::Linear>;
using ThiranLine = rilk::DelayLine<float, Interp::Thiran>;
using SlewLine = rilk::DelayLineSlew<float, Interp::Linear>;

// x[n - back], zero before the start.
float past (const std::vector<float>& x, int n, int back)
{
    // Negative indices stand for samples before the input began, so for example past (x, 1, 3) is
    // 0 rather than an out-of-range read.
    return n - back >= 0 ? x[static_cast<size_t> (n - back)] : 0.0f;
}

TEST (DelayLine, SizeAndClamping)
{
    // Expected ring sizes: maxDelay + 2, but never below 4, as the first three rows show.
    struct Row { int maxDelay, totalSize; };
    for (auto row : { Row { 0, 4 }, Row { 1, 4 }, Row { 2, 4 }, Row { 3, 5 }, Row { 9600, 9602 } })
    {
        LinearLine line (row.maxDelay);
        EXPECT_EQ (line.getTotalSize(), row.totalSize) << row.maxDelay;
        // A huge request clamps to the largest delay the ring holds, totalSize - 1, for example
        // 9601 for maxDelay 9600.
        line.setDelay (1.0e9f);
        EXPECT_EQ (line.getDelay(), static_cast<float> (row.totalSize - 1)) << row.maxDelay;
        line.setDelay (-3.0f);
        EXPECT_EQ (line.getDelay(), 0.0f);
        // NaN fails every comparison, so it must fall to 0 like the negative request rather than
        // pass through unclamped.
        line.setDelay (std::nanf (""));
        EXPECT_EQ (line.getDelay(), 0.0f);
    }
}

// Integer delays on every variant, in both orders the owners use: push then pop
// returns the sample pushed d earlier; pop then push returns the one pushed d before
// the current one, and d = 0 the oldest in the ring (totalSize back).
template <typename Line>
void checkIntegerTiming (const char* name)
{
    SCOPED_TRACE (name);
    constexpr int maxDelay = 20;
    const auto x = aurelo::test::mersenneNoiseSamples (200, 3, 1.0f);
    for (bool pushFirst : { true, false })
    {
        for (int d : { 0, 1, 2, 7, maxDelay, maxDelay + 1 })
        {
            Line line (maxDelay);
            // The delay is set before prepare, and the expectations below still use d, so prepare
            // must keep it.
            line.setDelay (static_cast<float> (d));
            line.prepare (48000.0, 64, 2);
            const int totalSize = line.getTotalSize();
            // Only the per-sample loop is guarded; constructing the line and preparing it may
            // allocate.
            aurelo::test::AllocationGuard guard;
            for (int n = 0; n < 200; ++n)
            {
                float y;
                if (pushFirst)
                {
                    line.pushSample (1, x[static_cast<size_t> (n)]);
                    y = line.popSample (1);
                    ASSERT_EQ (y, past (x, n, d)) << "push-pop d=" << d << " n=" << n;
                }
                else
                {
                    y = line.popSample (1);
                    line.pushSample (1, x[static_cast<size_t> (n)]);
                    // Popping first reads the slot that the coming push overwrites, so d = 0
                    // yields the oldest sample, totalSize (22) pushes back.
                    ASSERT_EQ (y, past (x, n, d == 0 ? totalSize : d)) << "pop-push d=" << d << " n=" << n;
                }
            }
        }
    }
}

TEST (DelayLine, IntegerDelaysOnEveryVariant)
{
    checkIntegerTiming<NoneLine> ("None");
    checkIntegerTiming<LinearLine> ("Linear");
    checkIntegerTiming<ThiranLine> ("Thiran");
    checkIntegerTiming<SlewLine> ("Slew");
}

TEST (DelayLine, NoneIgnoresTheFractionAndLinearInterpolates)
{
    const auto x = aurelo::test::mersenneNoiseSamples (100, 4, 1.0f);
    NoneLine none (16);
    LinearLine linear (16);
    none.prepare (44100.0, 512, 1);
    linear.prepare (44100.0, 512, 1);
    for (int n = 0; n < 100; ++n)
    {
        none.pushSample (0, x[static_cast<size_t> (n)]);
        linear.pushSample (0, x[static_cast<size_t> (n)]);
        // None drops the fraction: a request of 2.7 reads exactly 2 samples back.
        ASSERT_EQ (none.popSample (0, 2.7f), past (x, n, 2));
        // Linear weights the sample 3 back by the fraction 0.7 and the sample 2 back by 0.3.
        const float expected = past (x, n, 2) + (2.7f - 2.0f) * (past (x, n, 3) - past (x, n, 2));
        ASSERT_FLOAT_EQ (linear.popSample (0, 2.7f), expected);
    }
}

// The first-order all-pass y[n] = a x[n-M] + x[n-M-1] - a y[n-1], with the whole
// part M and coefficient a worked out from the delay by hand.
TEST (DelayLine, ThiranFollowsTheAllPassWithItsBorrowRule)
{
    struct Row { float delay; int whole; double alpha; };
    // With the fraction 0.618 or below and the delay at least 1, one sample moves from the whole
    // part into the fraction, so the fraction lands in [1, 1.618]. Example: 2.3 gives whole 1 and
    // fraction 1.3, so alpha = (1 - 1.3) / (1 + 1.3), about -0.1304.
    const Row rows[] = {
        { 0.5f, 0, 1.0 / 3.0 },               // below 1: nothing to borrow from
        { 1.3f, 0, (1 - 1.3) / (1 + 1.3) },   // borrow: fraction 1.3, alpha ~ -0.1304
        { 2.0f, 1, 0.0 },                     // borrow: fraction 1, a pure two-sample delay
        { 2.3f, 1, (1 - 1.3) / (1 + 1.3) },
        { 3.7f, 3, (1 - 0.7) / (1 + 0.7) },   // fraction above 0.618: no borrow
    };
    const auto x = aurelo::test::mersenneNoiseSamples (300, 5, 1.0f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.delay);
        ThiranLine line (32);
        line.prepare (48000.0, 64, 2);
        line.setDelay (row.delay);
        // Holds the reference's y[n-1] for the feedback term, starting from silence like the
        // freshly prepared line.
        double previous = 0.0;
        for (int n = 0; n < 300; ++n)
        {
            // Both channels get the same input and are popped in turn at one delay.
            line.pushSample (0, x[static_cast<size_t> (n)]);
            line.pushSample (1, x[static_cast<size_t> (n)]);
            const float y0 = line.popSample (0);
            const float y1 = line.popSample (1);
            const double expected = row.alpha * past (x, n, row.whole) + past (x, n, row.whole + 1) - row.alpha * previous;
            previous = expected;
            ASSERT_NEAR (y0, expected, 1.0e-5) << n;
            // Exact equality shows channel 1 keeps its own all-pass state, advancing in step with
            // channel 0's.
            ASSERT_EQ (y0, y1) << n;
        }
    }
}

TEST (DelayLine, ZeroDelayPassesTheInputOnEveryVariant)
{
    const auto x = aurelo::test::mersenneNoiseSamples (50, 6, 1.0f);
    NoneLine none (8);
    LinearLine linear (8);
    ThiranLine thiran (8);
    none.prepare (44100.0, 16, 1);
    linear.prepare (44100.0, 16, 1);
    thiran.prepare (44100.0, 16, 1);
    for (int n = 0; n < 50; ++n)
    {
        const float v = x[static_cast<size_t> (n)];
        none.pushSample (0, v);
        linear.pushSample (0, v);
        thiran.pushSample (0, v);
        // Push then pop at delay 0 returns the sample just pushed on every interpolation type,
        // Thiran included.
        ASSERT_EQ (none.popSample (0, 0.0f), v);
        ASSERT_EQ (linear.popSample (0, 0.0f), v);
        ASSERT_EQ (thiran.popSample (0, 0.0f), v);
    }
}

TEST (DelayLine, TapReadSetsTheDelayButNotThePositions)
{
    const auto x = aurelo::test::mersenneNoiseSamples (60, 7, 1.0f);
    LinearLine line (16);
    line.prepare (44100.0, 16, 1);
    line.setDelay (2.0f);
    for (int n = 0; n < 60; ++n)
    {
        line.pushSample (0, x[static_cast<size_t> (n)]);
        if (n == 40)
        {
            // The third argument false makes this a tap read: it returns the sample 5 back and
            // sets the delay, but leaves the read position where it was.
            EXPECT_EQ (line.popSample (0, 5.0f, false), past (x, n, 5));
            EXPECT_EQ (line.getDelay(), 5.0f);
        }
        // The ordinary pop now reads at the tap's delay, from the unmoved position.
        ASSERT_EQ (line.popSample (0), past (x, n, n > 40 || n == 40 ? 5 : 2)) << n;
    }
}

TEST (DelayLine, PrepareAgainWithTheSameShapeOnlyResets)
{
    ThiranLine line (100);
    line.prepare (44100.0, 512, 2);
    line.setDelay (10.5f);
    for (int n = 0; n < 50; ++n)
    {
        line.pushSample (0, 1.0f);
        line.pushSample (1, 1.0f);
        line.popSample (0);
        line.popSample (1);
    }
    {
        aurelo::test::AllocationGuard guard;
        // A second prepare with the same channel count, but a different rate and block size, must
        // not allocate, so the storage is kept and only cleared.
        line.prepare (48000.0, 256, 2);
    }
    EXPECT_EQ (line.getDelay(), 10.5f);
    // Cleared storage and all-pass state: nothing comes out of the old input.
    for (int n = 0; n < 200; ++n)
    {
        // Only zeros go in, so any nonzero output would have to come from the old input or the old
        // all-pass state.
        line.pushSample (1, 0.0f);
        ASSERT_EQ (line.popSample (1), 0.0f);
    }
}

// A ramp input makes a linear read return (current index - read delay) exactly
// enough to recover the smoothed delay from the output.
struct SlewRig
{
    // setBeforeReset chooses whether the smoother starts already settled at initialDelay or starts
    // from zero.
    explicit SlewRig (float initialDelay, bool setBeforeReset)
    {
        line.smoother.setCutoffFrequency (126.4);
        if (setBeforeReset)
            line.setDelay (initialDelay);
        line.prepare (44100.0, 512, 1);
        // A 400-sample warm-up fills the ring with the ramp, so later reads never reach the zeroed
        // slots.
        for (; index < 400; ++index)
        {
            line.pushSample (0, static_cast<float> (index));
            // Once the ramp has passed the delay, a read at the set delay must return the exact
            // ramp value; any glide would show as an error.
            if (setBeforeReset && static_cast<float> (index) >= initialDelay)
                EXPECT_EQ (line.popSample (0, initialDelay), static_cast<float> (index) - initialDelay) << index;
            else
                line.popSample (0, -1.0f);
        }
    }

    double popAt (float target)
    {
        line.pushSample (0, static_cast<float> (index));
        const float y = line.popSample (0, target);
        // On a ramp, index minus the output is the delay actually read. Example: at index 500, an
        // output of 399.11 means 100.89. The post-increment moves the ramp on to the next sample.
        return static_cast<double> (index++) - y;
    }

    SlewLine line { 1000 };
    int index = 0;
};

TEST (DelayLineSlew, StepGlidesThroughTheOnePole)
{
    SlewRig rig (100.0f, true);
    // Prewarped TPT gain: g = tan(pi fc / fs), G = g / (1 + g), about 0.008924 at 126.4 Hz and
    // 44.1 kHz.
    const double g = std::tan (M_PI * 126.4 / 44100.0);
    const double G = g / (1.0 + g);
    EXPECT_NEAR (G, 0.008924, 1.0e-6);

    const double published[] = { 100.89, 102.66, 104.40 };
    double state = 100.0;
    for (int n = 0; n < 1000; ++n)
    {
        // One TPT step: v = G (target - s), output s + v, new state s + 2v. First sample: v =
        // 0.008924 * 100 = 0.8924, so the read is 100.89.
        const double v = G * (200.0 - state);
        const double expected = v + state;
        state = expected + v;
        const double read = rig.popAt (200.0f);
        // The read comes back through float arithmetic, hence the 2e-3 allowance against the
        // double reference.
        ASSERT_NEAR (read, expected, 2.0e-3) << n;
        if (n < 3)
        {
            EXPECT_NEAR (read, published[n], 0.005) << n;
        }
    }
    // After a thousand samples the glide has settled onto the 200-sample target.
    EXPECT_NEAR (rig.popAt (200.0f), 200.0, 1.0e-3);
    EXPECT_EQ (rig.line.getDelay(), 200.0f);
}

TEST (DelayLineSlew, ResetWithoutADelayGlidesFromZero)
{
    SlewRig rig (0.0f, false);
    // Starting from zero and heading for 50, the first read is 50 G, about 0.45: positive but
    // under one sample.
    const double first = rig.popAt (50.0f);
    EXPECT_GT (first, 0.0);
    EXPECT_LT (first, 1.0);
    EXPECT_GT (rig.popAt (50.0f), first);
}

TEST (DelayLineSlew, TargetIsClampedAndPerSampleWorkDoesNotAllocate)
{
    SlewLine line (64);
    line.smoother.setCutoffFrequency (126.4);
    line.prepare (44100.0, 512, 2);
    aurelo::test::AllocationGuard guard;
    for (int n = 0; n < 1000; ++n)
    {
        // Alternating channels runs the smoother on both of them under the guard.
        line.pushSample (n % 2, 0.5f);
        const float y = line.popSample (n % 2, 1.0e6f);
        ASSERT_TRUE (std::isfinite (y));
    }
    // The request of 1e6 clamps to totalSize - 1, which is 64 + 2 - 1 = 65.
    EXPECT_EQ (line.getDelay(), 65.0f);
}
} // namespace
