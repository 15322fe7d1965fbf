/*
 * Turns text into Lexend glyph outlines sized by cap height rather than font height. line converts
 * the cap height with a ratio measured once from the letter H and lays the text out with its
 * baseline at y = 0. width, centred and aligned each call line, then measure or translate its
 * result. The typeface and the ratio are function statics, built on their first call.
 */
#include "tools/aurelo-artwork/Lettering.h"

#include <BinaryData.h>

namespace aurelo
{
namespace
{
// Lexend's capital height as a fraction of its font height; the shapes are scaled
// so that a requested cap height is met exactly.
float capHeightPerFontHeight (const juce::Typeface::Ptr& face)
{
    // The ratio is computed once on the first call, from the outline of H at font height 100. For
    // example, an H 70 tall gives 0.7.
    static const float ratio = [&face]
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (face).withHeight (100.0f), "H", 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        return outline.getBounds().getHeight() / 100.0f;
    }();
    return ratio;
}
} // namespace

const juce::Typeface::Ptr& Lettering::typeface()
{
    static const juce::Typeface::Ptr face =
        juce::Typeface::createSystemTypefaceFor (BinaryData::Lexend_ttf, (size_t) BinaryData::Lexend_ttfSize);
    return face;
}

juce::Path Lettering::line (const juce::String& text, float capHeight, float tracking)
{
    const auto& face = typeface();
    const auto fontHeight = capHeight / capHeightPerFontHeight (face);
    auto font = juce::Font (face).withHeight (fontHeight);
    // The kerning factor is relative to font height, so the cap-relative tracking is converted.
    // With tracking 0.1, cap 10 and ratio 0.7, font height is 14.29 and the factor is 0.07.
    font.setExtraKerningFactor (tracking * capHeight / fontHeight);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f); // baseline at y = 0
    juce::Path outline;
    glyphs.createPath (outline);
    return outline;
}

float Lettering::width (const juce::String& text, float capHeight, float tracking)
{
    return line (text, capHeight, tracking).getBounds().getWidth();
}

juce::Path Lettering::centred (const juce::String& text, float capHeight, float centreX, float centreY, float tracking)
{
    auto outline = line (text, capHeight, tracking);
    const auto bounds = outline.getBounds();
    // With the baseline at 0, the capitals span -capHeight to 0, so adding half the cap height
    // centres them on centreY. Horizontal centring uses the measured ink bounds.
    outline.applyTransform (juce::AffineTransform::translation (centreX - bounds.getCentreX(), centreY + capHeight * 0.5f));
    return outline;
}

juce::Path Lettering::aligned (const juce::String& text, float capHeight, float x, float centreY,
                               juce::Justification justification, float tracking)
{
    auto outline = line (text, capHeight, tracking);
    const auto bounds = outline.getBounds();
    // Only the right flag is tested; any other justification puts the ink's left edge at x.
    const auto left = justification.testFlags (juce::Justification::right) ? x - bounds.getRight() : x - bounds.getX();
    outline.applyTransform (juce::AffineTransform::translation (left, centreY + capHeight * 0.5f));
    return outline;
}
} // namespace aurelo
