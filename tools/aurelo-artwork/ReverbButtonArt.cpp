/*
 * Draws one reverb switch at 88 × 52 pixels with no scaling. The word is centred by its capitals
 * in a cream-to-amber gradient, above a short amber bar with fully rounded ends.
 */
#include "tools/aurelo-artwork/ReverbButtonArt.h"

#include "tools/aurelo-artwork/Canvas.h"
#include "tools/aurelo-artwork/Lettering.h"
#include "tools/aurelo-artwork/Palette.h"

namespace aurelo
{
juce::Image ReverbButtonArt::draw (const juce::String& word)
{
    constexpr int width = 88, height = 52;
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    Canvas canvas (image, {});

    // As large as the longest name allows, the same size for all four.
    constexpr float cap = 14.5f;
    constexpr float tracking = 0.06f;
    // The capitals span about 12.25 to 26.75, which the 12-to-27 gradient below spans.
    const auto text = Lettering::centred (word, cap, width * 0.5f, 19.5f, tracking);

    juce::Path bar;
    // The bar runs from x 27 to 61 and from y 37 to 41.5. Its radius is half its height.
    bar.addRoundedRectangle (width * 0.5f - 17.0f, 37.0f, 34.0f, 4.5f, 2.25f);

    canvas.fill (text, juce::ColourGradient (juce::Colour (Palette::cream), 0.0f, 12.0f, juce::Colour (Palette::amber), 0.0f, 27.0f,
                                             false));
    canvas.fill (bar, juce::Colour (Palette::amber));
    return image;
}
} // namespace aurelo
