/*
 * Tests a linear value smoother. After reset sets the ramp length from a sample rate and a time in
 * seconds, each getNextValue call moves one equal step toward the target and then holds it
 * exactly. A new target starts from the current value, and setting the same target again leaves
 * the ramp running. Reset jumps straight to the target, and without a ramp length a target is
 * taken at once.
 */
#include "engine/fx/MultiChannelSmoother.h"

#include <gtest/gtest.h>

using brumo::MultiChannelSmoother;

TEST (MultiChannelSmoother, RampsLinearlyThenHoldsTheTargetExactly)
{
    MultiChannelSmoother smoother;
    smoother.reset (48000.0, 0.005); // 240 steps
    smoother.setTargetValue (1.0f);

    // Each step adds 1/240, so step k reads k/240. The tolerance covers float rounding during the
    // ramp, but the checks after it require the exact target.
    for (int k = 1; k <= 240; ++k)
        ASSERT_NEAR (smoother.getNextValue(), k / 240.0, 1.0e-5) << k;

    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (smoother.getNextValue(), 1.0f);
}

TEST (MultiChannelSmoother, NewTargetsStartFromTheCurrentValue)
{
    MultiChannelSmoother smoother;
    smoother.reset (1000.0, 0.01); // 10 steps
    smoother.setTargetValue (1.0f);
    for (int k = 0; k < 4; ++k)
        smoother.getNextValue();

    // The same target again keeps the running ramp.
    smoother.setTargetValue (1.0f);
    // Four of the ten steps have already reached 0.4, so the fifth step reads 0.5 only if the ramp
    // was not restarted.
    EXPECT_NEAR (smoother.getNextValue(), 0.5f, 1.0e-6);

    // From 0.5 down to -0.5 in ten steps of -0.1.
    smoother.setTargetValue (-0.5f);
    EXPECT_NEAR (smoother.getNextValue(), 0.4f, 1.0e-6);
    for (int k = 0; k < 8; ++k)
        smoother.getNextValue();
    // Nine steps have run since the new target was set, so this tenth step lands on -0.5.
    EXPECT_NEAR (smoother.getNextValue(), -0.5f, 1.0e-6);
    EXPECT_EQ (smoother.getNextValue(), -0.5f);
    EXPECT_EQ (smoother.getTargetValue(), -0.5f);

    // Reset jumps to the target.
    smoother.setTargetValue (2.0f);
    smoother.reset (1000.0, 0.01);
    EXPECT_EQ (smoother.getNextValue(), 2.0f);
}

TEST (MultiChannelSmoother, WithoutARampLengthTargetsAreTakenAtOnce)
{
    MultiChannelSmoother fresh;
    EXPECT_EQ (fresh.getNextValue(), 0.0f);
    fresh.setTargetValue (0.75f);
    EXPECT_EQ (fresh.getNextValue(), 0.75f);

    MultiChannelSmoother zeroLength;
    zeroLength.reset (48000.0, 0.0);
    zeroLength.setTargetValue (-3.0f);
    EXPECT_EQ (zeroLength.getNextValue(), -3.0f);
}
