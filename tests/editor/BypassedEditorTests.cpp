/*
 * Tests the bypass overlay on its own. It keeps its picture scaled to its width and paints it, and
 * only a press inside its hot area clicks the button it was given.
 */
#include "editor/BypassedEditor.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using aurelo::test::pressOn;

// Builds the scaled image only on layout and again only when the width changes; a uniform colour
// makes the painted pixel easy to predict.
TEST (BypassedEditor, RescalesOnlyWhenTheWidthChanges)
{
    juce::Image picture (juce::Image::ARGB, 180, 106, true);
    juce::Graphics (picture).fillAll (juce::Colour (0xff336699));
    juce::TextButton button;
    brumo::BypassedEditor overlay (picture, &button);

    // Before the first layout it paints nothing.
    juce::Image frame (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (frame);
        overlay.paint (g);
    }
    EXPECT_EQ (frame.getPixelAt (5, 5).getAlpha(), 0);

    overlay.setSize (90, 53);
    ASSERT_TRUE (overlay.getScaledImage().isValid());
    EXPECT_EQ (overlay.getScaledImage().getBounds(), juce::Rectangle<int> (0, 0, 90, 53));

    overlay.setSize (90, 60); // height alone: kept
    EXPECT_EQ (overlay.getScaledImage().getHeight(), 53);
    overlay.setSize (100, 60);
    EXPECT_EQ (overlay.getScaledImage().getBounds(), juce::Rectangle<int> (0, 0, 100, 60));

    frame = juce::Image (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (frame);
        overlay.paint (g);
    }
    // The fill is uniform, so scaling keeps the centre pixel's colour exact.
    EXPECT_EQ (frame.getPixelAt (50, 30).getARGB(), 0xff336699u);
}

TEST (BypassedEditor, OnlyAPressInTheHotAreaTurnsBypassOff)
{
    juce::TextButton button;
    button.setClickingTogglesState (true);
    button.setToggleState (true, juce::dontSendNotification);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // Built with an empty image, since only its press handling is tested here.
    brumo::BypassedEditor overlay ({}, &button);
    overlay.setSize (903, 529);
    // Points just beyond the hot area's edges at 903 by 529, plus one far away.
    for (auto p : { juce::Point<float> (766.0f, 227.0f), { 586.0f, 301.0f }, { 585.0f, 226.0f }, { 10.0f, 10.0f } })
        overlay.mouseDown (pressOn (overlay, p));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (clicks, 0);

    overlay.mouseDown (pressOn (overlay, { 586.0f, 227.0f }));
    EXPECT_FALSE (button.getToggleState());
    // One press both toggles the button off and calls onClick once.
    EXPECT_EQ (clicks, 1);
}
