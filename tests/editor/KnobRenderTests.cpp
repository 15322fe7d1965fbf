#include "editor/LookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct ScopedLookAndFeel
{
    brumo::LookAndFeel laf;
    ~ScopedLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

// Every knob style at its minimum, middle and maximum on the editor's ground, at a
// UI scale, drawn as the editor draws them. With AURELO_RENDER_DIR set the sheet is
// also written there as PNG for looking at.
juce::Image renderSheet (float scale)
{
    struct Style
    {
        const char* name;
        float side; // at 100 %
    };
    const Style styles[] = { { "knob1", 42.0f }, { "knob2", 42.0f }, { "knob3", 36.0f }, { "knob4", 30.0f },
                             { "knob5", 150.0f } };
    const float cell = 170.0f * scale;
    juce::Image sheet (juce::Image::RGB, juce::roundToInt (cell * 4), juce::roundToInt (cell * 5), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff2a0709));

    int row = 0;
    for (const auto& s : styles)
    {
        int column = 0;
        for (const double position : { 0.0, 0.01, 0.5, 1.0 })
        {
            juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            knob.setRange (0.0, 1.0);
            knob.setValue (position, juce::dontSendNotification);
            knob.getProperties().set ("rotary_style", s.name);
            const float side = s.side * scale;
            const int box = (int) std::ceil (side) + 1;
            knob.getProperties().set ("float_x", 0.37f);
            knob.getProperties().set ("float_y", 0.21f);
            knob.getProperties().set ("float_width", side);
            knob.getProperties().set ("float_height", side);
            knob.setSize (box, box);

            if (juce::String (s.name) == "knob5")
            {
                // The Comp knob's body belongs to the background; stand in for it.
                g.setColour (juce::Colour (0xff470d10));
                g.fillEllipse (column * cell + 10.0f * scale + side * 0.12f, row * cell + 10.0f * scale + side * 0.12f,
                               side * 0.76f, side * 0.76f);
            }

            const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
            g.drawImageAt (image, juce::roundToInt (column * cell + 10.0f * scale), juce::roundToInt (row * cell + 10.0f * scale));
            ++column;
        }
        ++row;
    }

    return sheet;
}

TEST (KnobRender, EveryStyleDrawsAtEveryUiScale)
{
    ScopedLookAndFeel scoped;

    for (const float scale : { 0.66f, 1.0f, 1.5f })
    {
        const auto sheet = renderSheet (scale);
        ASSERT_TRUE (sheet.isValid());

        if (const char* dir = std::getenv ("AURELO_RENDER_DIR"))
        {
            juce::File file (juce::File (dir).getChildFile ("knobs-" + juce::String (juce::roundToInt (scale * 100)) + ".png"));
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (sheet, out);
        }

        // Each style's cached copy now has that scale's knob size.
        EXPECT_EQ (scoped.laf.knob1Scaled.getWidth(), (int) std::ceil (42.0f * scale));
        EXPECT_EQ (scoped.laf.knob5Scaled.getWidth(), (int) std::ceil (150.0f * scale));
    }
}
} // namespace
