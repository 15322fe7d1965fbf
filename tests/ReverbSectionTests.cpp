/*
 * Checks the reverb gain curve against a table of knob positions for three offsets, and that
 * offsets far below zero decibels give silence.
 */
#include "engine/ReverbGainCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST (ReverbGainCurve, RisesLinearlyToTheOffsetThenFiveDecibelsMore)
{
    struct Row
    {
        float knob, shortGain, smallGain, lushGain; // offsets +10, -10 and -5 dB
    };
    // Each offset's gain is reached at knob 0.8 and rises linearly from zero, e.g. +10 dB is
    // 3.1623, so knob 0.25 gives 3.1623 × 0.25 / 0.8 = 0.9882. Knob 0.9 then sits halfway to the
    // +15 dB gain of 5.6234.
    const Row rows[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f },
        { 0.25f, 0.9882f, 0.0988f, 0.1757f },
        { 0.5f, 1.9764f, 0.1976f, 0.3515f },
        { 0.8f, 3.1623f, 0.3162f, 0.5623f },
        { 0.9f, 4.3928f, 0.4393f, 0.7812f },
        { 1.0f, 5.6234f, 0.5623f, 1.0f },
    };
    for (const auto& row : rows)
    {
        EXPECT_NEAR (brumo::reverbGainCurve (row.knob, 10.0f), row.shortGain, 1.0e-4f) << row.knob;
        EXPECT_NEAR (brumo::reverbGainCurve (row.knob, -10.0f), row.smallGain, 1.0e-4f) << row.knob;
        EXPECT_NEAR (brumo::reverbGainCurve (row.knob, -5.0f), row.lushGain, 1.0e-4f) << row.knob;
    }

    // Offsets at or below -100 dB are silence, and so is their first step up.
    EXPECT_EQ (brumo::reverbGainCurve (0.5f, -120.0f), 0.0f);
    EXPECT_EQ (brumo::reverbGainCurve (0.9f, -110.0f), 0.0f);
}
} // namespace
