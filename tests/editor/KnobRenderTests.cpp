#include "editor/LookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
struct ScopedLookAndFeel
{
    brumo::LookAndFeel laf;
    ~ScopedLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

struct Style
{
    const char* name;
    float side;        // at 100 %, as in the editor
    float minCoverage; // the least share of the knob's square that the bitmap covers
};

// "knob1" to "knob4" are whole knobs (a disc covers 79 % of its square); "knob5" is a
// pointer mark only, its body belongs to the background (0.2 % of its square shows).
const Style styles[] = { { "knob1", 42.0f, 0.4f }, { "knob2", 42.0f, 0.4f }, { "knob3", 36.0f, 0.4f },
                         { "knob4", 30.0f, 0.4f }, { "knob5", 150.0f, 0.001f } };
const float uiScales[] = { 0.66f, 1.0f, 1.5f };
const double positions[] = { 0.0, 0.01, 0.5, 1.0 };

// Where the knob's square lies inside its component (a sub-pixel offset, as the
// editor's layout gives).
constexpr float offsetX = 0.37f, offsetY = 0.21f;

// One knob drawn as the editor draws it, on a transparent ground.
juce::Image renderKnob (const char* style, float side, double position)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (0.0, 1.0);
    knob.setValue (position, juce::dontSendNotification);
    knob.getProperties().set ("rotary_style", style);
    knob.getProperties().set ("float_x", offsetX);
    knob.getProperties().set ("float_y", offsetY);
    knob.getProperties().set ("float_width", side);
    knob.getProperties().set ("float_height", side);
    const int box = (int) std::ceil (side) + 1;
    knob.setSize (box, box);
    return knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

// Pixels that show: at least half opaque.
int visiblePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getAlpha() >= 128;
    return count;
}

// The mean over all pixels of the largest channel difference, alpha included.
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += juce::jmax (std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                               std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
        }
    return sum / (a.getWidth() * a.getHeight());
}

// Every style at its minimum, just above it, middle and maximum on the editor's
// ground, for looking at (written when AURELO_RENDER_DIR is set).
void writeSheet (float scale, const char* dir)
{
    const float cell = 170.0f * scale;
    juce::Image sheet (juce::Image::RGB, juce::roundToInt (cell * 4), juce::roundToInt (cell * 5), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff2a0709));

    int row = 0;
    for (const auto& s : styles)
    {
        int column = 0;
        for (const double position : positions)
        {
            const float side = s.side * scale;
            const float left = column * cell + 10.0f * scale, top = row * cell + 10.0f * scale;

            if (juce::String (s.name) == "knob5")
            {
                // The Comp knob's body belongs to the background; stand in for it.
                g.setColour (juce::Colour (0xff470d10));
                g.fillEllipse (left + side * 0.12f, top + side * 0.12f, side * 0.76f, side * 0.76f);
            }

            g.drawImageAt (renderKnob (s.name, side, position), juce::roundToInt (left), juce::roundToInt (top));
            ++column;
        }
        ++row;
    }

    juce::File file (juce::File (dir).getChildFile ("knobs-" + juce::String (juce::roundToInt (scale * 100)) + ".png"));
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (sheet, out);
}

TEST (KnobRender, EveryStyleDrawsAtEveryUiScale)
{
    ScopedLookAndFeel scoped;

    for (const float scale : uiScales)
    {
        if (const char* dir = std::getenv ("AURELO_RENDER_DIR"))
            writeSheet (scale, dir);

        for (const auto& s : styles)
        {
            const float side = s.side * scale;
            // The square with the pixels it touches; nothing may show outside it.
            const auto square = juce::Rectangle<float> (offsetX, offsetY, side, side).getSmallestIntegerContainer();
            const auto minimum = (int) (s.minCoverage * side * side);
            juce::Image previous;

            for (const double position : positions)
            {
                SCOPED_TRACE (juce::String (s.name) + " at " + juce::String (scale) + " x, position "
                              + juce::String (position));
                const auto knob = renderKnob (s.name, side, position);
                const int inside = visiblePixels (knob, square);
                EXPECT_GE (inside, minimum);
                EXPECT_EQ (visiblePixels (knob, knob.getBounds()), inside);

                // Each position turns the knob (or, from the minimum, changes its colour).
                if (previous.isValid())
                {
                    EXPECT_GT (meanDifference (knob, previous), 1.0);
                }
                previous = knob;
            }
        }

        // Each style's cached copy now has that scale's knob size.
        EXPECT_EQ (scoped.laf.knob1Scaled.getWidth(), (int) std::ceil (42.0f * scale));
        EXPECT_EQ (scoped.laf.knob5Scaled.getWidth(), (int) std::ceil (150.0f * scale));
    }
}

TEST (KnobRender, DifferentStylesDrawDifferentKnobs)
{
    // Every pair of styles at one size and position: each draws its own bitmap, not
    // another style's. Drawn at the middle of the sweep and just above the minimum,
    // where "knob2" and "knob3" show their yellow bitmaps.
    ScopedLookAndFeel scoped;

    for (const float scale : uiScales)
        for (const double position : { 0.01, 0.5 })
        {
            const float side = 42.0f * scale;
            juce::Image knobs[std::size (styles)];
            for (size_t i = 0; i < std::size (styles); ++i)
                knobs[i] = renderKnob (styles[i].name, side, position);

            for (size_t i = 0; i < std::size (styles); ++i)
                for (size_t j = i + 1; j < std::size (styles); ++j)
                    EXPECT_GT (meanDifference (knobs[i], knobs[j]), 1.0)
                        << styles[i].name << " and " << styles[j].name << " at " << scale << " x, position " << position;
        }
}
} // namespace
