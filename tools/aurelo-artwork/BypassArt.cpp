/*
 * Draws the translucent overlay shown while bypassed: a dark wash over the whole design, plus a
 * plate over the background's bypass switch that swaps the lit power symbol and product name for a
 * grey symbol and the word BYPASSED.
 */
#include "tools/aurelo-artwork/BypassArt.h"

#include "editor/EditorLayout.h"
#include "tools/aurelo-artwork/Canvas.h"
#include "tools/aurelo-artwork/Glyphs.h"
#include "tools/aurelo-artwork/Lettering.h"
#include "tools/aurelo-artwork/Palette.h"

namespace aurelo
{
using brumo::EditorLayout;

juce::Image BypassArt::draw()
{
    // ARGB and cleared, so anything left unpainted stays transparent; the scale comes from these
    // pixel sizes over the design size.
    constexpr int width = 1807, height = 1059;
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    Canvas canvas (image, juce::AffineTransform::scale ((float) width / EditorLayout::designWidth, (float) height / EditorLayout::designHeight));

    juce::Path all;
    all.addRectangle (0.0f, 0.0f, EditorLayout::designWidth, EditorLayout::designHeight);
    // A 70% dark wash over everything, dimming the editor beneath.
    canvas.fill (all, juce::Colour (0xff0c0204).withAlpha (0.7f));

    // The plate covers the product name exactly where the switch is.
    const auto plate = EditorLayout::atDesignSize().bypassHotArea().toFloat().reduced (4.0f, 5.0f);
    juce::Path shape;
    shape.addRoundedRectangle (plate, 13.0f);
    canvas.shadow (shape, juce::Colours::black.withAlpha (0.9f), 6.0f, { 0.0f, 3.0f });
    canvas.shadow (shape, juce::Colour (Palette::amber).withAlpha (0.25f), 8.0f);
    canvas.fill (shape, juce::ColourGradient (juce::Colour (0xff2a0a0c), 0.0f, plate.getY(), juce::Colour (0xff150406), 0.0f,
                                              plate.getBottom(), false));
    canvas.innerShadow (shape, juce::Colours::black, 2.0f, { 0.0f, 1.5f });
    canvas.stroke (shape, 1.2f, juce::Colour (Palette::amber).withAlpha (0.85f));

    // The same symbol position and size as the lit one, filled in a muted colour.
    const juce::Point<float> symbol (plate.getX() + 22.0f, plate.getCentreY());
    canvas.fill (Glyphs::power (symbol, 7.5f, 2.1f), juce::Colour (0xff7d6a60));

    // Starts 40 units into the plate like the product name, in smaller, wider-spaced capitals.
    const auto word = Lettering::aligned ("BYPASSED", 12.0f, plate.getX() + 40.0f, plate.getCentreY(), juce::Justification::left, 0.12f);
    canvas.shadow (word, juce::Colours::black, 0.8f, { 0.0f, 1.0f });
    canvas.fill (word, juce::Colour (Palette::amber));
    return image;
}
} // namespace aurelo
