#include "tools/aurelo-artwork/SectionButtonArt.h"

#include "tools/aurelo-artwork/Canvas.h"
#include "tools/aurelo-artwork/Glyphs.h"
#include "tools/aurelo-artwork/Lettering.h"
#include "tools/aurelo-artwork/Palette.h"

namespace aurelo
{
namespace
{
using Section = brumo::EditorLayout::Section;

// The buttons sit at different places, but their badges line up in one column
// (the part that all four buttons cover) and centre on their section's controls.
constexpr float badgeCentreX = 484.5f;
constexpr float badgeWidth = 62.0f;
constexpr float badgeHeight = 44.0f;

float badgeCentreY (Section section)
{
    switch (section)
    {
        case Section::eq: return 86.0f;
        case Section::fx: return 178.0f;
        case Section::delay: return 350.0f;
        case Section::reverb: return 443.0f;
    }
    return 0.0f;
}

const char* name (Section section)
{
    switch (section)
    {
        case Section::eq: return "EQ";
        case Section::fx: return "FX";
        case Section::delay: return "DELAY";
        case Section::reverb: return "REVERB";
    }
    return "";
}

juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }
} // namespace

juce::Image SectionButtonArt::draw (Section section, bool over)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // Drawn in editor design units, mapped onto the button the image is stretched over.
    const auto button = brumo::EditorLayout::atDesignSize().sectionButton (section).toFloat();
    Canvas canvas (image, juce::AffineTransform::translation (-button.getX(), -button.getY())
                              .scaled ((float) width / button.getWidth(), (float) height / button.getHeight()));

    const auto cy = badgeCentreY (section);
    const juce::Rectangle<float> key (badgeCentreX - badgeWidth * 0.5f, cy - badgeHeight * 0.5f, badgeWidth, badgeHeight);
    juce::Path frame;
    frame.addRoundedRectangle (key, 9.0f);
    juce::Path ring;
    juce::PathStrokeType (1.3f).createStrokedPath (ring, frame, juce::AffineTransform(), 8.0f);

    const auto symbol = Glyphs::power ({ badgeCentreX, cy - 8.0f }, 6.6f, 2.0f);
    const auto word = Lettering::centred (name (section), 7.6f, badgeCentreX, cy + 11.0f, 0.14f);

    if (over)
    {
        // Lit up: a warm wash inside the key and a glow around its marks.
        canvas.fill (frame, c (Palette::amber).withAlpha (0.16f));
        canvas.shadow (symbol, c (Palette::amber).withAlpha (0.95f), 2.4f);
        canvas.shadow (word, c (Palette::amber).withAlpha (0.8f), 2.0f);
        canvas.shadow (ring, c (Palette::amber).withAlpha (0.6f), 2.0f);
    }

    canvas.fill (ring, c (over ? Palette::amberLight : Palette::amber).withAlpha (over ? 0.95f : 0.75f));
    canvas.fill (symbol, c (over ? Palette::cream : Palette::amberLight));
    canvas.fill (word, juce::ColourGradient (c (Palette::cream), 0.0f, cy + 7.0f, c (over ? Palette::amberLight : Palette::amber), 0.0f,
                                             cy + 15.0f, false));
    return image;
}
} // namespace aurelo
