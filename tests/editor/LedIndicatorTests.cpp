#include "editor/LedIndicator.h"

#include <gtest/gtest.h>

namespace
{
juce::Image paintLight (brumo::LedIndicator& light)
{
    juce::Image frame (juce::Image::ARGB, light.getWidth(), light.getHeight(), true);
    juce::Graphics g (frame);
    light.paint (g);
    return frame;
}
} // namespace

TEST (LedIndicator, LevelMovesOnlyBeyondOneHundredthAndIsLimited)
{
    struct Step
    {
        float set, expected;
    };
    // Each step starts from the level the previous one left.
    const Step steps[] = {
        { 0.01f, 0.0f },   // not more than 0.01 away
        { 0.495f, 0.495f },
        { 0.5f, 0.495f },  // 0.005 away: kept
        { 0.48f, 0.48f },  // 0.015 away
        { 0.5f, 0.5f },
        { 7.0f, 1.0f },
        { 0.995f, 1.0f },
        { -3.0f, 0.0f },
    };

    brumo::LedIndicator light;
    EXPECT_EQ (light.getLevel(), 0.0f);
    for (const auto& s : steps)
    {
        light.setLevel (s.set);
        EXPECT_FLOAT_EQ (light.getLevel(), s.expected) << "set " << s.set;
    }
}

TEST (LedIndicator, GreyAtOneHundredthAmberAboveWithFrameworkAlpha)
{
    brumo::LedIndicator light;
    light.setSize (20, 20);

    light.setLevel (0.5f);
    light.setLevel (0.01f); // exactly 0.01: grey
    ASSERT_FLOAT_EQ (light.getLevel(), 0.01f);
    auto frame = paintLight (light);
    EXPECT_EQ (frame.getPixelAt (10, 10).getARGB(), 0xff555555u);
    EXPECT_EQ (frame.getPixelAt (0, 0).getAlpha(), 0) << "no glow while grey";

    light.setLevel (0.5f);
    light.setLevel (0.011f);
    ASSERT_FLOAT_EQ (light.getLevel(), 0.011f);
    frame = paintLight (light);
    const auto centre = frame.getPixelAt (10, 10);
    // 0.3 + 0.7 x 0.011 gives 78 of 255; the faint glow adds at most a unit.
    EXPECT_GE (centre.getAlpha(), 78);
    EXPECT_LE (centre.getAlpha(), 79);
    EXPECT_EQ (centre.getRed(), 255);
    EXPECT_NEAR (centre.getGreen(), 200, 2);

    // Full level: an opaque dot and a glow of alpha 0.2 that reaches the corners,
    // which lie outside the dot but inside the grown ellipse.
    light.setLevel (1.0f);
    frame = paintLight (light);
    EXPECT_EQ (frame.getPixelAt (10, 10).getAlpha(), 255);
    EXPECT_NEAR (frame.getPixelAt (0, 0).getAlpha(), 51, 2);
    EXPECT_NEAR (frame.getPixelAt (19, 19).getAlpha(), 51, 2);
}
