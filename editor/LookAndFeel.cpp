/*
 * Implements the editor's look. The constructor loads the embedded typeface and knob bitmaps, sets
 * the menu, bubble and tooltip colours, and installs itself as the default. Cursor lookup picks
 * hand cursors from component properties and then inherits from parents. Image buttons are drawn
 * through paintImage; buttons marked "style_text" choose among their images by toggle, hover and
 * press. Knobs pick a bitmap pair by style, keep a rescaled copy that is rebuilt only when the
 * size changes, and draw it rotated and stretched into place.
 */
#include "editor/LookAndFeel.h"

#include "editor/EditorLayout.h"
#include "editor/ImageResizer.h"

#include <BinaryData.h>

#include <cmath>

namespace brumo
{
namespace
{
// A missing property converts to 0, which the knob code then treats as unset.
float numberProperty (const juce::NamedValueSet& properties, const char* key)
{
    return static_cast<float> (static_cast<double> (properties[key]));
}

// Paints an image with an overlay colour the way the framework's image buttons do:
// the image itself unless the colour is opaque, then its silhouette in the colour
// unless the colour is fully transparent.
void paintImage (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& t,
                 juce::Colour colour, float opacity)
{
    // With a non-opaque overlay the picture itself is drawn at the given opacity; an opaque
    // overlay would hide it, so that pass is skipped.
    if (! colour.isOpaque())
    {
        g.setOpacity (opacity);
        g.drawImageTransformed (image, t, false);
    }

    if (colour.isTransparent())
        return;

    g.setColour (colour);
    // The true flag fills the image's alpha shape with the current colour instead of drawing its
    // pixels.
    g.drawImageTransformed (image, t, true);
}
} // namespace

LookAndFeel::LookAndFeel()
    : lexendTypeface (juce::Typeface::createSystemTypefaceFor (BinaryData::Lexend_ttf, (size_t) BinaryData::Lexend_ttfSize)),
      knob1Image (juce::ImageCache::getFromMemory (BinaryData::knob_1_jaune_png, BinaryData::knob_1_jaune_pngSize)),
      knob2Image (juce::ImageCache::getFromMemory (BinaryData::knob_2_jaune_png, BinaryData::knob_2_jaune_pngSize)),
      knob2OffImage (juce::ImageCache::getFromMemory (BinaryData::knob_2_gris_png, BinaryData::knob_2_gris_pngSize)),
      knob3Image (juce::ImageCache::getFromMemory (BinaryData::knob_3_jaune_png, BinaryData::knob_3_jaune_pngSize)),
      knob3OffImage (juce::ImageCache::getFromMemory (BinaryData::knob_3_gris_png, BinaryData::knob_3_gris_pngSize)),
      knob4Image (juce::ImageCache::getFromMemory (BinaryData::knob_4_png, BinaryData::knob_4_pngSize)),
      knob5Image (juce::ImageCache::getFromMemory (BinaryData::knob_5_png, BinaryData::knob_5_pngSize))
{
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xffa6a6a6));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xffa6a6a6));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff772020));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xff000000));

    // From here on, components and popups without a look of their own use this one, until the
    // owner resets the default.
    juce::LookAndFeel::setDefaultLookAndFeel (this);
    setDefaultSansSerifTypeface (lexendTypeface);
}

LookAndFeel::~LookAndFeel() = default;

juce::MouseCursor LookAndFeel::getMouseCursorFor (juce::Component& component)
{
    auto cursor = component.getMouseCursor();
    const auto& properties = component.getProperties();

    // A main component never reads component_cursor; its hand depends only on the mouse lying
    // inside the bypass area computed for its current size.
    if (static_cast<bool> (properties["main_component"]))
    {
        // The hand shows only where a click turns bypass on (main editor) or off (bypass overlay).
        if (EditorLayout (component.getWidth(), component.getHeight()).bypassHotArea().contains (component.getMouseXYRelative()))
            cursor = juce::MouseCursor::PointingHandCursor;
    }
    else if (static_cast<bool> (properties["component_cursor"]))
    {
        cursor = juce::MouseCursor::PointingHandCursor;
    }

    // Walks up only while the cursor is still ParentCursor, taking each parent's own cursor
    // setting rather than running this lookup for it.
    for (auto* parent = component.getParentComponent();
         parent != nullptr && cursor == juce::MouseCursor::ParentCursor;
         parent = parent->getParentComponent())
        cursor = parent->getMouseCursor();

    return cursor;
}

void LookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW,
                                   int imageH, const juce::Colour& overlayColour, float imageOpacity,
                                   juce::ImageButton& button)
{
    // isEnabled() is false also when any parent is disabled.
    const float opacity = button.isEnabled() ? imageOpacity : imageOpacity * 0.3f;
    // Maps the whole image onto the given rectangle, stretching it without keeping proportions.
    const auto t = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                       .getTransformToFit (image->getBounds().toFloat(),
                                           juce::Rectangle<int> (imageX, imageY, imageW, imageH).toFloat());

    if (! static_cast<bool> (button.getProperties()["style_text"]))
    {
        paintImage (g, *image, t, overlayColour, opacity);
        return;
    }

    const bool on = button.getToggleState();
    const bool over = button.isMouseOver (false);
    const bool down = button.isMouseButtonDown (false);

    // Off: the normal image, with a fixed overlay colour while hovered. On: the passed image when
    // not hovered, the over image while hovered, and the passed image with another fixed overlay
    // while pressed.
    if (! on)
        paintImage (g, button.getNormalImage(), t, over ? juce::Colour (0xff959595) : overlayColour, opacity);
    else if (! over)
        paintImage (g, *image, t, overlayColour, opacity);
    else if (! down)
        paintImage (g, button.getOverImage(), t, overlayColour, opacity);
    else
        paintImage (g, *image, t, juce::Colour (0xff808080), opacity);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float /*rotaryStartAngle*/, float /*rotaryEndAngle*/, juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    const auto style = properties["rotary_style"].toString();

    juce::Image* scaled = nullptr;
    const juce::Image* source = nullptr;
    juce::Image* offScaled = nullptr;
    const juce::Image* offSource = nullptr;
    bool pointerMark = false;

    // An unknown or missing style draws nothing. Only knob2 and knob3 have off bitmaps, and only
    // knob5 uses the pointer-mark angle.
    if (style == "knob1")
    {
        scaled = &knob1Scaled;
        source = &knob1Image;
    }
    else if (style == "knob2")
    {
        scaled = &knob2Scaled;
        source = &knob2Image;
        offScaled = &knob2OffScaled;
        offSource = &knob2OffImage;
    }
    else if (style == "knob3")
    {
        scaled = &knob3Scaled;
        source = &knob3Image;
        offScaled = &knob3OffScaled;
        offSource = &knob3OffImage;
    }
    else if (style == "knob4")
    {
        scaled = &knob4Scaled;
        source = &knob4Image;
    }
    else if (style == "knob5")
    {
        scaled = &knob5Scaled;
        source = &knob5Image;
        pointerMark = true;
    }
    else
    {
        return;
    }

    const float side = (float) juce::jmin (width, height);
    const float offsetX = numberProperty (properties, "float_x");
    const float offsetY = numberProperty (properties, "float_y");
    float knobWidth = numberProperty (properties, "float_width");
    float knobHeight = numberProperty (properties, "float_height");

    // Unset or zero sizes fall back to the square that fits the slider box, e.g. 60 for a 60 x 80
    // box.
    if (knobWidth == 0.0f)
        knobWidth = side;

    if (knobHeight == 0.0f)
        knobHeight = side;

    // The offsets move the knob from the box's top-left corner; a negative size is clamped to 0.
    const juce::Rectangle<float> square ((float) x + offsetX, (float) y + offsetY,
                                         juce::jmax (knobWidth, 0.0f), juce::jmax (knobHeight, 0.0f));

    // Upright at the middle of the sweep; positive turns clockwise on screen.
    const float angle = pointerMark ? sliderPos * rotaryRange * 1.1f * 0.017453292f - 2.591814f
                                    : sliderPos * rotaryRange * 1.125f * 0.017453292f - 2.6507187f;

    // The costly filter runs only when this style's knob size changes; every other
    // paint just turns and places the cached copy.
    const int copyWidth = (int) std::ceil (knobWidth);

    // The cache is keyed on the copy's width only. The copies start empty with width 0, so the
    // first paint with a positive size builds them, and both copies of a style are rebuilt
    // together at the same size.
    if (scaled->getWidth() != copyWidth)
    {
        const int copyHeight = (int) std::ceil (knobHeight);
        *scaled = resizeImageHighQuality (*source, copyWidth, copyHeight);

        if (offScaled != nullptr)
            *offScaled = resizeImageHighQuality (*offSource, copyWidth, copyHeight);
    }

    // The off bitmap is shown only at the very bottom of the range.
    const auto& bitmap = (offScaled != nullptr && sliderPos <= 0.0f) ? *offScaled : *scaled;

    // A copy that was never built, or that came back null for a target under 1 x 1, is skipped.
    if (! bitmap.isValid() || g.isClipEmpty())
        return;

    // The main copy's size is used for either bitmap, which holds because both were built at the
    // same size.
    const float w = (float) scaled->getWidth();
    const float h = (float) scaled->getHeight();
    // Turns the copy about its own centre first, then stretches that frame into the target
    // rectangle, so the rotation happens before any non-square scaling.
    const auto transform = juce::AffineTransform::rotation (angle, w * 0.5f, h * 0.5f)
                               .followedBy (juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                                .getTransformToFit ({ 0.0f, 0.0f, w, h }, square));

    g.drawImageTransformed (bitmap, transform, false);
}
} // namespace brumo
