/*
 * Tests the look-and-feel's colours and typeface, the drawing of knob bitmaps chosen by each
 * slider's "rotary_style" property, the cached scaled copies of those bitmaps, image-button
 * drawing with and without "style_text", and its cursor and hover rules. Knob tests put synthetic
 * bitmaps with a single red or blue mark in place of the real art. They take a snapshot of a
 * slider and read the mark's angle from its alpha-weighted centroid. Tests that depend on the real
 * pointer run only in a child process. ChildTestsPass starts that process with DISPLAY set to a
 * private X server and an environment flag; in the normal run those tests skip. Every test holds
 * the look-and-feel through ScopedLookAndFeel.
 */
#include "editor/LookAndFeel.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using juce::Colour;
using juce::Image;

// The look-and-feel as the editor holds it: the process default while it lives,
// reset before it goes.
struct ScopedLookAndFeel
{
    brumo::LookAndFeel laf;
    // The destructor body runs before the member is destroyed, so the process default is cleared
    // while laf still exists.
    ~ScopedLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

// A knob bitmap for measuring: transparent, with one round mark straight above the
// centre (the pointer at the middle of the sweep).
Image pointerBitmap (Colour colour)
{
    // The mark sits 70 px above the centre of this 200 px bitmap. Drawn into a 100 px knob at half
    // scale, that becomes the 35 px the angle test expects.
    Image image (Image::ARGB, 200, 200, true);
    juce::Graphics g (image);
    g.setColour (colour);
    g.fillEllipse (92.0f, 22.0f, 16.0f, 16.0f); // centred on (100, 30)
    return image;
}

Image solidBitmap (Colour colour, int width = 40, int height = 40)
{
    Image image (Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

void useTestBitmaps (brumo::LookAndFeel& laf)
{
    const auto on = pointerBitmap (juce::Colours::red);
    const auto off = pointerBitmap (juce::Colours::blue);
    // All five styles share the red bitmap. Only knob2 and knob3 have off bitmaps, which are blue,
    // so the colour of the drawn mark shows which bitmap was used.
    laf.knob1Image = laf.knob2Image = laf.knob3Image = laf.knob4Image = laf.knob5Image = on;
    laf.knob2OffImage = laf.knob3OffImage = off;
    // The scaled copies are emptied so that none made from the previous bitmaps remain.
    laf.knob1Scaled = laf.knob2Scaled = laf.knob2OffScaled = laf.knob3Scaled = laf.knob3OffScaled = laf.knob4Scaled =
        laf.knob5Scaled = Image();
}

struct Knob : juce::Slider
{
    // The range is 0 to 1 and the style is carried in the component properties, where the
    // look-and-feel reads it when painting.
    explicit Knob (const char* style, int size = 100)
        : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
    {
        setRange (0.0, 1.0);
        getProperties().set ("rotary_style", style);
        setSize (size, size);
    }

    // The snapshot covers the component's own bounds at scale 1, so one snapshot pixel is one
    // component pixel.
    Image snapshot() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }
};

// The mark's centroid in a snapshot, separately for red (yellow art) and blue
// (grey art) pixels.
struct Mark
{
    // Each weight is the summed alpha of the pixels of that colour. x and y are the centroid and
    // stay 0 when no pixel is visible.
    double redWeight = 0, blueWeight = 0, x = 0, y = 0;
};

Mark findMark (const Image& image)
{
    Mark m;
    double sx = 0, sy = 0, total = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const double a = p.getAlpha();
            if (a == 0)
                continue;
            (p.getRed() > p.getBlue() ? m.redWeight : m.blueWeight) += a;
            // The half-pixel offset uses pixel centres. For example, a single opaque pixel at (3,
            // 4) gives a centroid of (3.5, 4.5).
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
            total += a;
        }

    if (total > 0)
    {
        m.x = sx / total;
        m.y = sy / total;
    }
    return m;
}

// Clockwise angle on screen from straight up, in degrees, about (cx, cy).
double pointerAngle (const Mark& m, double cx, double cy)
{
    // Screen y grows downward, so cy - m.y is positive above the centre. A mark straight above
    // gives atan2(0, r) = 0, and one straight to the right gives atan2(r, 0) = 90 degrees.
    return std::atan2 (m.x - cx, cy - m.y) * 180.0 / 3.14159265358979323846;
}

juce::Rectangle<int> opaqueBounds (const Image& image)
{
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 127)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

bool allTransparent (const Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

TEST (LookAndFeel, SetsColoursTypefaceAndBecomesTheDefault)
{
    ScopedLookAndFeel scoped;
    auto& laf = scoped.laf;

    // These are the ARGB values the look-and-feel must set for each colour id.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::BubbleComponent::backgroundColourId, 0xffa6a6a6 },
        { juce::BubbleComponent::outlineColourId, 0x00000000 },
        { juce::PopupMenu::backgroundColourId, 0xffa6a6a6 },
        { juce::PopupMenu::textColourId, 0xff000000 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff772020 },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::TooltipWindow::textColourId, 0xff000000 },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (laf.findColour (id).getARGB(), argb) << std::hex << id;

    // Constructing the look-and-feel alone makes it the process default.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &laf);
    ASSERT_NE (laf.lexendTypeface, nullptr);
    EXPECT_EQ (laf.lexendTypeface->getName(), "Lexend");
    // A font built without a typeface name must resolve to the embedded typeface, both through the
    // look-and-feel and through the font itself.
    EXPECT_EQ (laf.getTypefaceForFont (juce::Font (14.0f)), laf.lexendTypeface);
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr(), laf.lexendTypeface);
    EXPECT_EQ (laf.rotaryRange, 270.0f);

    // The scaled copies start empty; the rebuild test shows they are made when a knob is painted.
    for (auto* scaled : { &laf.knob1Scaled, &laf.knob2Scaled, &laf.knob2OffScaled, &laf.knob3Scaled,
                          &laf.knob3OffScaled, &laf.knob4Scaled, &laf.knob5Scaled })
        EXPECT_TRUE (scaled->isNull());
}

TEST (LookAndFeel, KnobAngleLawsOnDrawnPixels)
{
    ScopedLookAndFeel scoped;
    useTestBitmaps (scoped.laf);

    struct Case
    {
        const char* style;
        double halfSweep;
    };
    // "knob1" to "knob4" sweep 303.75 degrees, "knob5" 297, upright at the middle.
    const Case cases[] = { { "knob1", 151.875 }, { "knob2", 151.875 }, { "knob3", 151.875 },
                           { "knob4", 151.875 }, { "knob5", 148.5 } };

    for (const auto& c : cases)
        for (const double position : { 0.0, 0.5, 1.0 })
        {
            Knob knob (c.style);
            knob.setValue (position, juce::dontSendNotification);
            const auto mark = findMark (knob.snapshot());
            ASSERT_GT (mark.redWeight + mark.blueWeight, 0.0) << c.style;

            // The mark sits 35 px from the centre of the 100 px knob.
            EXPECT_NEAR (std::hypot (mark.x - 50.0, mark.y - 50.0), 35.0, 1.0) << c.style << " at " << position;
            // The expected angle runs from minus to plus the half sweep. For knob1, position 0
            // gives -151.875, 0.5 gives 0 and 1 gives 151.875 degrees.
            EXPECT_NEAR (pointerAngle (mark, 50.0, 50.0), (2.0 * position - 1.0) * c.halfSweep, 1.0)
                << c.style << " at " << position;
        }
}

TEST (LookAndFeel, GreyBitmapOnlyAtTheMinimumOfKnob2AndKnob3)
{
    ScopedLookAndFeel scoped;
    useTestBitmaps (scoped.laf);

    struct Case
    {
        const char* style;
        double position;
        bool grey;
    };
    // Position 0.001 is just above the minimum and must already use the red bitmap. Styles without
    // an off bitmap never turn grey.
    const Case cases[] = { { "knob2", 0.0, true },   { "knob2", 0.001, false }, { "knob2", 1.0, false },
                           { "knob3", 0.0, true },   { "knob3", 0.001, false }, { "knob3", 0.5, false },
                           { "knob1", 0.0, false },  { "knob4", 0.0, false },   { "knob5", 0.0, false } };

    for (const auto& c : cases)
    {
        Knob knob (c.style);
        knob.setValue (c.position, juce::dontSendNotification);
        const auto mark = findMark (knob.snapshot());
        EXPECT_EQ (mark.blueWeight > 0, c.grey) << c.style << " at " << c.position;
        EXPECT_EQ (mark.redWeight > 0, ! c.grey) << c.style << " at " << c.position;
    }
}

// A mouse gesture sent straight to the component, as its peer would.
void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    // The events carry the desktop's main mouse source and one timestamp. The down position is
    // always `from` and the click count is 1, as for a single press and drag.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&] (juce::Point<float> p, bool dragged)
    {
        return juce::MouseEvent (source, p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &c, &c, now, from, now, 1, dragged);
    };
    c.mouseDown (event (from, false));
    // A midpoint step gives the slider two drag events, as a real gesture would.
    c.mouseDrag (event ((from + to) * 0.5f, true));
    c.mouseDrag (event (to, true));
    c.mouseUp (event (to, true));
}

TEST (LookAndFeel, UnknownOrEmptyStyleDrawsNothingButStillDrags)
{
    ScopedLookAndFeel scoped;
    useTestBitmaps (scoped.laf);

    for (const char* style : { "", "knob6", "Knob1", "knob" })
    {
        Knob knob (style);
        knob.setValue (0.5, juce::dontSendNotification);
        EXPECT_TRUE (allTransparent (knob.snapshot())) << "'" << style << "'";

        // Dragging 40 px upward must raise the value from 0.5. So an unknown style suppresses only
        // the drawing, not the slider's behaviour.
        drag (knob, { 50.0f, 50.0f }, { 50.0f, 10.0f });
        EXPECT_GT (knob.getValue(), 0.55) << "'" << style << "'";
    }

    Knob noStyle ("knob1");
    // With the property removed altogether, nothing may be drawn either.
    noStyle.getProperties().remove ("rotary_style");
    EXPECT_TRUE (allTransparent (noStyle.snapshot()));
}

TEST (LookAndFeel, KnobSquareFromFloatProperties)
{
    ScopedLookAndFeel scoped;
    const auto square = solidBitmap (juce::Colours::red, 64, 64);
    scoped.laf.knob1Image = square;

    struct Case
    {
        float x, y, width, height;
        juce::Rectangle<int> expected;
    };
    // A zero (or absent) size is the side of the knob's largest square.
    const Case cases[] = { { 0, 0, 0, 0, { 0, 0, 90, 90 } },
                           { 25, 0, 0, 0, { 25, 0, 90, 90 } },
                           { 20, 8, 50, 50, { 20, 8, 50, 50 } } };

    for (const auto& c : cases)
    {
        Knob knob ("knob1");
        knob.setSize (120, 90);
        knob.setValue (0.5, juce::dontSendNotification); // upright
        auto& props = knob.getProperties();
        props.set ("float_x", c.x);
        props.set ("float_y", c.y);
        props.set ("float_width", c.width);
        props.set ("float_height", c.height);

        EXPECT_EQ (opaqueBounds (knob.snapshot()), c.expected) << c.x << "," << c.y << " " << c.width;
        // The cached copy is made at the side actually drawn, so its width equals the expected
        // box's.
        EXPECT_EQ (scoped.laf.knob1Scaled.getWidth(), c.expected.getWidth());
    }
}

TEST (LookAndFeel, ScaledCopiesAreRebuiltOncePerSizeChange)
{
    ScopedLookAndFeel scoped;
    auto& laf = scoped.laf;
    useTestBitmaps (laf);

    struct Style
    {
        const char* name;
        juce::Image* first;
        juce::Image* off;
    };
    const Style styles[] = { { "knob1", &laf.knob1Scaled, nullptr },
                             { "knob2", &laf.knob2Scaled, &laf.knob2OffScaled },
                             { "knob3", &laf.knob3Scaled, &laf.knob3OffScaled },
                             { "knob4", &laf.knob4Scaled, nullptr },
                             { "knob5", &laf.knob5Scaled, nullptr } };

    for (const auto& [style, first, off] : styles)
    {
        Knob a (style), b (style);
        b.setValue (0.7, juce::dontSendNotification);

        // The sequence returns to 100 after 61.5, so each change of size must rebuild even when an
        // earlier size comes back. A side of 61.5 rounds up to a 62 px copy.
        for (const float side : { 100.0f, 61.5f, 100.0f })
        {
            for (auto* k : { &a, &b })
            {
                k->getProperties().set ("float_width", side);
                k->getProperties().set ("float_height", side);
            }

            // A new pixel-data pointer shows that a fresh image was made, not that the old one was
            // drawn over.
            const auto* before = first->getPixelData();
            const auto* offBefore = off != nullptr ? off->getPixelData() : nullptr;

            a.snapshot();
            const auto* rebuilt = first->getPixelData();
            EXPECT_NE (rebuilt, before) << style << " " << side;
            EXPECT_EQ (first->getWidth(), (int) std::ceil (side));
            EXPECT_EQ (first->getHeight(), (int) std::ceil (side));

            if (off != nullptr)
            {
                EXPECT_NE (off->getPixelData(), offBefore) << style << " " << side;
                EXPECT_EQ (off->getWidth(), (int) std::ceil (side));
            }
            const auto* offRebuilt = off != nullptr ? off->getPixelData() : nullptr;

            // Further paints, of this knob or another of its style, reuse the copies.
            a.snapshot();
            // Knob b has another value but the same style and size, so it must share the copies
            // that a made.
            b.snapshot();
            a.snapshot();
            EXPECT_EQ (first->getPixelData(), rebuilt) << style << " " << side;
            if (off != nullptr)
            {
                EXPECT_EQ (off->getPixelData(), offRebuilt) << style << " " << side;
            }
        }
    }
}

// An image button with distinct solid images: normal red, over green, down blue.
struct TestButton : juce::ImageButton
{
    // The normal image is red and carries the normal overlay. The over image is lime, or absent
    // when withOverImage is false. The down image is blue and carries the down overlay. Images are
    // rescaled to the button, and all three have opacity 1.
    explicit TestButton (Colour normalOverlay = Colour(), Colour downOverlay = Colour(), bool withOverImage = true)
    {
        setImages (false, true, false, solidBitmap (juce::Colours::red), 1.0f, normalOverlay,
                   withOverImage ? solidBitmap (juce::Colours::lime) : Image(), 1.0f, Colour(),
                   solidBitmap (juce::Colours::blue), 1.0f, downOverlay);
        setSize (40, 40);
    }

    // The centre pixel of a 1:1 snapshot is read as one ARGB value.
    juce::uint32 centre() { return createComponentSnapshot (getLocalBounds(), true, 1.0f).getPixelAt (20, 20).getARGB(); }
};

TEST (LookAndFeel, ImageButtonsWithoutStyleTextDrawAsTheFramework)
{
    ScopedLookAndFeel scoped;
    juce::LookAndFeel_V4 framework;

    // The overlays tried are none, half-transparent white and an opaque colour, each with all four
    // toggle and enabled combinations. Pixels are sampled every 7 px across the 40 px button.
    for (const auto overlay : { Colour(), Colour (0x80ffffff), Colour (0xff123456) })
        for (const bool toggled : { false, true })
            for (const bool enabled : { true, false })
            {
                TestButton ours (overlay, overlay), theirs (overlay, overlay);
                theirs.setLookAndFeel (&framework);
                for (auto* b : { &ours, &theirs })
                {
                    b->setToggleState (toggled, juce::dontSendNotification);
                    b->setEnabled (enabled);
                }

                const auto a = ours.createComponentSnapshot (ours.getLocalBounds(), true, 1.0f);
                const auto b = theirs.createComponentSnapshot (theirs.getLocalBounds(), true, 1.0f);
                for (int y = 0; y < 40; y += 7)
                    for (int x = 0; x < 40; x += 7)
                        EXPECT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB())
                            << overlay.toString() << " toggled " << toggled << " enabled " << enabled;
                theirs.setLookAndFeel (nullptr);
            }
}

TEST (LookAndFeel, DisabledImageButtonsDrawAtThreeTenthsOpacity)
{
    ScopedLookAndFeel scoped;

    for (const bool styleText : { false, true })
        for (const bool parentDisabled : { false, true })
        {
            juce::Component parent;
            TestButton button;
            parent.addAndMakeVisible (button);
            button.getProperties().set ("style_text", styleText);
            EXPECT_EQ (button.centre(), 0xffff0000u);

            (parentDisabled ? static_cast<juce::Component&> (parent) : button).setEnabled (false);
            const auto pixel = Colour (button.centre());
            // Three tenths of full alpha is about 76 of 255. Red stays at full strength, so only
            // opacity changes.
            EXPECT_NEAR (pixel.getAlpha(), 0.3 * 255, 2.0) << styleText << parentDisabled;
            EXPECT_EQ (pixel.getRed(), 255);
        }
}

TEST (LookAndFeel, StyleTextButtonWithoutMouse)
{
    ScopedLookAndFeel scoped;

    // Off: the normal image with the handed-in (normal) overlay.
    TestButton off;
    off.getProperties().set ("style_text", true);
    EXPECT_EQ (off.centre(), 0xffff0000u);

    // An opaque cyan normal overlay fully covers the red image.
    TestButton offTinted (Colour (0xff00ffff));
    offTinted.getProperties().set ("style_text", true);
    EXPECT_EQ (offTinted.centre(), 0xff00ffffu);

    // On: the handed-in image, the down image, with the down overlay.
    TestButton on;
    on.getProperties().set ("style_text", true);
    on.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (on.centre(), 0xff0000ffu);

    // The down overlay applies to the blue down image shown when the button is on.
    TestButton onTinted (Colour(), Colour (0xffff00ff));
    onTinted.getProperties().set ("style_text", true);
    onTinted.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (onTinted.centre(), 0xffff00ffu);
}

// ---------------------------------------------------------------------------------
// Hover and the cursor follow the real pointer, so these run in a child process on
// a display of their own.

constexpr const char* childFlag = "AURELO_LAF_DISPLAY_CHILD";

// The flag is set only by ChildTestsPass in the process it starts.
bool isDisplayChild() { return std::getenv (childFlag) != nullptr; }

// Moves the pointer to a point of the component's own coordinates and tells the
// component's window, as the window system would.
void pointAt (juce::Component& c, juce::Point<int> local, bool buttonDown = false)
{
    // The real pointer is moved first, because hover and cursor decisions read the actual mouse
    // position.
    const auto screen = c.localPointToGlobal (local);
    juce::Desktop::setMousePosition (screen);

    // Without a peer only the pointer moves, and no event reaches the component.
    if (auto* peer = c.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                peer->globalToLocal (screen.toFloat()),
                                buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                           : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
}

TEST (LookAndFeelDisplayChild, CursorRulesAtTheHotAreaEdges)
{
    if (! isDisplayChild())
        GTEST_SKIP() << "runs inside LookAndFeelOnDisplay.ChildTestsPass";

    ScopedLookAndFeel scoped;
    auto& laf = scoped.laf;

    juce::Component parent;
    // The parent's I-beam cursor is what a parent-cursor child should show outside the hot area.
    parent.setMouseCursor (juce::MouseCursor::IBeamCursor);
    parent.setBounds (10, 20, 903, 529);
    juce::Component c;
    parent.addAndMakeVisible (c);
    c.setBounds (0, 0, 903, 529);

    // 903 x 529: the hot area is x in [586, 766), y in [227, 301).
    struct Point
    {
        int x, y;
        bool inside;
    };
    // Each edge is tested one pixel inside and one pixel outside. This shows the area includes its
    // left and top edges and excludes its right and bottom ones.
    const Point points[] = { { 586, 260, true },  { 585, 260, false }, { 765, 260, true }, { 766, 260, false },
                             { 700, 227, true },  { 700, 226, false }, { 700, 300, true }, { 700, 301, false },
                             { 586, 227, true },  { 765, 300, true },  { 10, 10, false } };

    const auto hand = juce::MouseCursor::PointingHandCursor;
    const auto own = juce::MouseCursor::CrosshairCursor;

    // With main_component set, the result is the same whether component_cursor is off or on: the
    // hand inside the area and the component's own cursor outside.
    for (const bool componentCursor : { false, true })
    {
        c.setMouseCursor (own);
        c.getProperties().set ("main_component", true);
        c.getProperties().set ("component_cursor", componentCursor);

        for (const auto& p : points)
        {
            pointAt (c, { p.x, p.y });
            const auto cursor = laf.getMouseCursorFor (c);
            EXPECT_TRUE (cursor == (p.inside ? hand : own))
                << p.x << "," << p.y << " component_cursor " << componentCursor;
        }

        // Outside the area a parent-cursor component shows its parent's.
        c.setMouseCursor (juce::MouseCursor::ParentCursor);
        pointAt (c, { 10, 10 });
        EXPECT_TRUE (laf.getMouseCursorFor (c) == juce::MouseCursor::IBeamCursor);
        // Inside the area the hand still wins, even over a parent-cursor setting.
        pointAt (c, { 600, 250 });
        EXPECT_TRUE (laf.getMouseCursorFor (c) == hand);
    }

    // component_cursor alone: the hand everywhere; no flag: the component's own.
    c.getProperties().remove ("main_component");
    c.setMouseCursor (own);
    for (const auto& p : points)
    {
        pointAt (c, { p.x, p.y });
        EXPECT_TRUE (laf.getMouseCursorFor (c) == hand) << p.x << "," << p.y;
    }
    // With component_cursor set to false and no main_component flag, the component's own cursor is
    // used even inside the area.
    c.getProperties().set ("component_cursor", false);
    pointAt (c, { 600, 250 });
    EXPECT_TRUE (laf.getMouseCursorFor (c) == own);
}

TEST (LookAndFeelDisplayChild, StyleTextStateTableUnderThePointer)
{
    if (! isDisplayChild())
        GTEST_SKIP() << "runs inside LookAndFeelOnDisplay.ChildTestsPass";

    ScopedLookAndFeel scoped;

    struct Case
    {
        bool on, over, down, withOverImage;
        juce::uint32 expected;
        const char* what;
    };
    // The expected ARGB value for each combination of toggle state, hover, button and over image.
    const Case cases[] = {
        { false, false, false, true, 0xffff0000, "off: normal image" },
        { false, true, false, true, 0xff959595, "off + hover: normal image's silhouette in 0xff959595" },
        { false, true, true, true, 0xff959595, "off + hover + down: the same" },
        { true, false, false, true, 0xff0000ff, "on: the handed-in image" },
        { true, true, false, true, 0xff00ff00, "on + hover: over image" },
        { true, true, false, false, 0xffff0000, "on + hover without over image: normal image" },
        { true, true, true, true, 0xff808080, "on + hover + down: 0xff808080 silhouette" },
    };

    for (const auto& c : cases)
    {
        juce::Component window;
        window.setBounds (100, 100, 120, 120);
        // Adding the window to the desktop gives it a peer, so pointAt can deliver events to the
        // button.
        window.addToDesktop (0);
        window.setVisible (true);
        TestButton button (Colour(), Colour(), c.withOverImage);
        button.getProperties().set ("style_text", true);
        button.setToggleState (c.on, juce::dontSendNotification);
        window.addAndMakeVisible (button);
        button.setTopLeftPosition (40, 40);
        // Messages are dispatched for 30 ms so the new window is handled before the pointer moves.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

        // The point (-30, -30) lies outside the button, which gives the not-hovering cases.
        pointAt (button, c.over ? juce::Point<int> (20, 20) : juce::Point<int> (-30, -30), c.down);
        ASSERT_EQ (button.isMouseOver (false), c.over) << c.what;
        ASSERT_EQ (button.isMouseButtonDown (false), c.over && c.down) << c.what;
        EXPECT_EQ (Colour (button.centre()).getARGB(), c.expected) << c.what;

        // The pointer is moved off the button before the next case, so no hover or pressed state
        // carries over.
        pointAt (button, { -30, -30 });
    }
}

// Starts a private X server, reruns this executable's display tests on it and checks
// that they pass.
TEST (LookAndFeelOnDisplay, ChildTestsPass)
{
    if (isDisplayChild())
        GTEST_SKIP();

    if (! aurelo::test::VirtualDisplay::serverInstalled())
        GTEST_SKIP() << "Xvfb is not installed; the pointer-dependent tests need a display";

    // The display is 1280 x 1024, which is large enough for the window placed at (100, 100).
    aurelo::test::VirtualDisplay display (1280, 1024);
    ASSERT_TRUE (display.internAtoms ({ "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE" }))
        << display.reason();

    int status = -1;
    // The child process points DISPLAY at the private server, sets the flag and replaces itself
    // with this same executable through /proc/self/exe. It runs only the display-child tests.
    const pid_t child = fork();
    if (child == 0)
    {
        setenv ("DISPLAY", display.name().c_str(), 1);
        setenv (childFlag, "1", 1);
        execl ("/proc/self/exe", "aurelo_tests", "--gtest_filter=LookAndFeelDisplayChild.*", (char*) nullptr);
        // This line is reached only if execl fails. _exit ends the child without running the
        // parent's exit handlers, and 127 marks the failure.
        _exit (127);
    }
    ASSERT_GT (child, 0);
    waitpid (child, &status, 0);
    // The check passes only on a normal exit with status 0. A crash or any failed child test
    // reports the raw status.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "display tests failed, status " << status;
}
} // namespace
