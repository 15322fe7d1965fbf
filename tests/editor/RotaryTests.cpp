/*
 * Tests the Rotary knob and the knob bitmaps its look and feel loads. Each Rotary test builds a
 * PluginProcessor and binds a knob to a parameter id in its valueTreeState, with a style name. The
 * tests check the knob's setup, its sync with the parameter in both directions, and that it still
 * draws and drags with an unknown id. Drags are simulated by calling the mouse handlers directly.
 */
#include "editor/LookAndFeel.h"
#include "editor/Rotary.h"
#include "engine/PluginProcessor.h"
#include "engine/parameters/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
struct ScopedLookAndFeel
{
    brumo::LookAndFeel laf;
    // Clears the default look and feel in the destructor body, before the member is destroyed, so
    // the global default cannot be left pointing at it.
    ~ScopedLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

void dragUp (juce::Component& c, float pixels)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> from (20.0f, 20.0f), to (20.0f, 20.0f - pixels);
    // Every event uses the press point `from` as its mouse-down position and the same timestamp;
    // only the current point and the dragged flag change.
    const auto event = [&] (juce::Point<float> p, bool dragged)
    {
        return juce::MouseEvent (source, p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &c, &c, now, from, now, 1, dragged);
    };
    // Moving up means a smaller y: with 60 pixels the drag goes from (20, 20) to (20, -40).
    c.mouseDown (event (from, false));
    c.mouseDrag (event (to, true));
    c.mouseUp (event (to, true));
}

bool anyOpaque (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 200)
                return true;
    return false;
}

TEST (Rotary, IsARotaryKnobWithItsStyleAndNoTextBox)
{
    brumo::PluginProcessor processor;
    brumo::Rotary knob (processor.valueTreeState, brumo::ParameterIds::band1Gain, "knob1");

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getProperties()["rotary_style"].toString(), "knob1");
}

TEST (Rotary, FollowsItsParameterBothWays)
{
    brumo::PluginProcessor processor;
    auto* parameter = processor.valueTreeState.getParameter (brumo::ParameterIds::band1Gain);
    ASSERT_NE (parameter, nullptr);
    brumo::Rotary knob (processor.valueTreeState, brumo::ParameterIds::band1Gain, "knob1");
    knob.setSize (40, 40);

    // The knob's proportional position is the parameter's normalised value.
    for (const float normalised : { 0.0f, 0.25f, 0.8f, 1.0f })
    {
        parameter->setValueNotifyingHost (normalised);
        // Setting the parameter must move the knob to the same proportion, within a float
        // tolerance.
        EXPECT_NEAR (knob.valueToProportionOfLength (knob.getValue()), normalised, 1e-5);
    }

    parameter->setValueNotifyingHost (0.25f);
    dragUp (knob, 60.0f);
    // From 0.25, a 60-pixel upward drag must raise the parameter, and the parameter must then
    // equal the knob's own proportion.
    EXPECT_GT (parameter->getValue(), 0.3f);
    EXPECT_NEAR (parameter->getValue(), (float) knob.valueToProportionOfLength (knob.getValue()), 1e-5);
}

TEST (Rotary, UnknownParameterLeavesItUnboundButDrawnAndDraggable)
{
    ScopedLookAndFeel scoped;
    brumo::PluginProcessor processor;
    brumo::Rotary knob (processor.valueTreeState, "noSuchParameter", "knob4");
    knob.setSize (42, 42);

    // An unbound knob must still paint visible pixels at scale 1.
    EXPECT_TRUE (anyOpaque (knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f)));

    const double before = knob.getValue();
    dragUp (knob, 60.0f);
    EXPECT_GT (knob.getValue(), before);
}

TEST (KnobBitmaps, LoadWithTheirSizes)
{
    ScopedLookAndFeel scoped;
    const auto& laf = scoped.laf;

    struct Case
    {
        const juce::Image* image;
        int width, height;
    };
    const Case cases[] = { { &laf.knob1Image, 660, 658 },    { &laf.knob2Image, 629, 626 },
                           { &laf.knob2OffImage, 629, 626 }, { &laf.knob3Image, 478, 470 },
                           { &laf.knob3OffImage, 478, 470 }, { &laf.knob4Image, 512, 512 },
                           { &laf.knob5Image, 352, 352 } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.image->isValid());
        EXPECT_EQ (c.image->getWidth(), c.width);
        EXPECT_EQ (c.image->getHeight(), c.height);
        // Either format passes, so bitmaps loaded with or without alpha are both accepted.
        EXPECT_TRUE (c.image->getFormat() == juce::Image::ARGB || c.image->getFormat() == juce::Image::RGB);
    }
}
} // namespace
