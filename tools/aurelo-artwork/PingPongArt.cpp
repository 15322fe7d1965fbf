/*
 * Draws the Ping Pong slide switch in a 49-unit-wide design space scaled onto the bitmap. The
 * track is drawn first, lit amber when on or a dark well when off, then outlined. The thumb and
 * its dimple come last, at the track's right or left end, so they paint over the track.
 */
#include "tools/aurelo-artwork/PingPongArt.h"

#include "tools/aurelo-artwork/Canvas.h"
#include "tools/aurelo-artwork/Glyphs.h"
#include "tools/aurelo-artwork/Palette.h"

namespace aurelo
{
juce::Image PingPongArt::draw (bool on)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // Units of the switch as shown at 100 %: 49 x 28.
    constexpr float unitsWide = 49.0f, unitsHigh = unitsWide * height / width;
    Canvas canvas (image, juce::AffineTransform::scale (width / unitsWide, height / unitsHigh));

    // The track is inset 3 units on each side, giving 43 × 18 units centred vertically. A corner
    // radius of 9 is half its height, so its ends are semicircles.
    const juce::Rectangle<float> track (3.0f, unitsHigh * 0.5f - 9.0f, unitsWide - 6.0f, 18.0f);
    juce::Path trackShape;
    trackShape.addRoundedRectangle (track, 9.0f);

    if (on)
    {
        // The glow shadow goes down before the fill so that only the part outside the track shows.
        canvas.shadow (trackShape, juce::Colour (Palette::amber).withAlpha (0.6f), 1.6f);
        canvas.fill (trackShape, juce::ColourGradient (juce::Colour (Palette::amberLight), 0.0f, track.getY(), juce::Colour (Palette::amberDeep),
                                                       0.0f, track.getBottom(), false));
        canvas.innerShadow (trackShape, juce::Colour (0xff6a3a00).withAlpha (0.8f), 1.2f, { 0.0f, 1.0f });
    }
    else
    {
        canvas.fill (trackShape, juce::Colour (Palette::well));
        canvas.innerShadow (trackShape, juce::Colours::black, 1.5f, { 0.0f, 1.2f });
    }
    canvas.stroke (trackShape, 0.7f, juce::Colours::black.withAlpha (0.7f));

    // The thumb.
    const juce::Point<float> centre (on ? track.getRight() - 9.0f : track.getX() + 9.0f, track.getCentreY());
    const auto thumb = Glyphs::circle (centre, 7.2f);
    canvas.shadow (thumb, juce::Colours::black.withAlpha (0.75f), 1.2f, { 0.0f, 0.9f });
    // The gradient runs from 4 units above the centre to 7 below, keeping the light on the thumb's
    // top.
    juce::ColourGradient dome (juce::Colour (on ? Palette::knobHighlight : 0xffb9aca0), centre.x, centre.y - 4.0f,
                               juce::Colour (on ? Palette::knobEdge : 0xff6e625a), centre.x, centre.y + 7.0f, false);
    canvas.fill (thumb, dome);
    canvas.stroke (Glyphs::circle (centre, 6.9f), 0.6f, juce::Colours::black.withAlpha (0.35f));

    // A dimple in the middle of the thumb.
    canvas.fill (Glyphs::circle (centre, 2.2f), juce::ColourGradient (juce::Colour (on ? Palette::knobEdge : 0xff6e625a).withAlpha (0.8f),
                                                                     centre.x, centre.y - 2.2f, juce::Colour (on ? Palette::knobTop : 0xffb9aca0),
                                                                     centre.x, centre.y + 2.2f, false));
    return image;
}
} // namespace aurelo
