/*
 * Draws each stepper piece into its own bitmap by pointing a Canvas at that piece's rectangle of
 * the 108 x 37 stepper, so every piece shares one capsule geometry. The transform moves the
 * piece's area to the origin and scales it, unevenly if need be, to the bitmap size. Key pieces
 * draw the clipped body, a seam and an arrow; the label piece draws the body and the lit window.
 */
#include "tools/aurelo-artwork/DelayStepperArt.h"

#include "tools/aurelo-artwork/Canvas.h"
#include "tools/aurelo-artwork/Palette.h"

namespace aurelo
{
namespace
{
// The stepper at 100 %, and where its pieces go (as the stepper lays them out).
constexpr float stepperWidth = 108.0f, stepperHeight = 37.0f;
const juce::Rectangle<float> leftKey (0.0f, 0.0f, 29.0f, stepperHeight);
const juce::Rectangle<float> rightKey (79.0f, 0.0f, 29.0f, stepperHeight);
// Spans 25.19 to 82.82, so it overlaps each key by about 3.8 units.
const juce::Rectangle<float> labelArea (25.19f, 0.0f, 57.63f, stepperHeight);

// The half-unit inset keeps the outer half of the 0.8-unit outline (0.4 units) inside the
// stepper's bounds.
const juce::Rectangle<float> capsule (0.5f, 1.0f, stepperWidth - 1.0f, stepperHeight - 2.0f);

juce::Path capsuleShape()
{
    juce::Path p;
    // A corner radius of half the height (17.5) makes both ends semicircles.
    p.addRoundedRectangle (capsule, capsule.getHeight() * 0.5f);
    return p;
}

void drawBody (Canvas& canvas, bool pressed)
{
    const auto shape = capsuleShape();
    // Pressed keys get a darker gradient and, below, a weaker highlight.
    const auto top = juce::Colour (pressed ? 0xff2c090b : 0xff4e1519), bottom = juce::Colour (pressed ? 0xff1c0507 : 0xff25070a);
    canvas.fill (shape, juce::ColourGradient (top, 0.0f, capsule.getY(), bottom, 0.0f, capsule.getBottom(), false));
    // A cream inner shadow moved down 1.2 units lights the inside of the top edge.
    canvas.innerShadow (shape, juce::Colour (Palette::cream).withAlpha (pressed ? 0.06f : 0.2f), 0.8f, { 0.0f, 1.2f });
    canvas.stroke (shape, 0.8f, juce::Colours::black.withAlpha (0.75f));
}

struct Size
{
    int width, height;
};

// Each bitmap has its own pixel size, so the two axes scale differently: leftUp maps 29 x 37 units
// to 479 x 554, about 16.5 x 15.0 pixels per unit.
Size pixelSize (DelayStepperArt::Piece piece)
{
    switch (piece)
    {
        case DelayStepperArt::Piece::label: return { 978, 554 };
        case DelayStepperArt::Piece::leftUp: return { 479, 554 };
        case DelayStepperArt::Piece::leftDown: return { 121, 140 };
        case DelayStepperArt::Piece::rightUp: return { 493, 554 };
        case DelayStepperArt::Piece::rightDown: return { 120, 140 };
    }
    // Fallback for a value outside the enum.
    return { 1, 1 };
}

juce::Rectangle<float> area (DelayStepperArt::Piece piece)
{
    switch (piece)
    {
        case DelayStepperArt::Piece::label: return labelArea;
        case DelayStepperArt::Piece::leftUp:
        case DelayStepperArt::Piece::leftDown: return leftKey;
        case DelayStepperArt::Piece::rightUp:
        case DelayStepperArt::Piece::rightDown: return rightKey;
    }
    return {};
}
} // namespace

void DelayStepperArt::drawKey (Canvas& canvas, bool left, bool pressed)
{
    const auto key = left ? leftKey : rightKey;
    // The clip cuts the outline's outer half and any spill at the capsule's edge.
    canvas.clipped (capsuleShape(), [&] { drawBody (canvas, pressed); });

    // The seam between the key and the window.
    juce::Path seam;
    // The seam is one unit wide at the key's inner edge (x 28 to 29 on the left, 79 to 80 on the
    // right), from y 3 to 34.
    seam.addRectangle (left ? key.getRight() - 1.0f : key.getX(), 3.0f, 1.0f, stepperHeight - 6.0f);
    canvas.fill (seam, juce::Colours::black.withAlpha (0.6f));

    // The arrow centre moves 1.5 units towards the window (16 on the left, 92 on the right) and
    // drops 0.7 units when pressed.
    const auto cx = key.getCentreX() + (left ? 1.5f : -1.5f), cy = stepperHeight * 0.5f + (pressed ? 0.7f : 0.0f);
    juce::Path arrow;
    // The tip points outward 5 units from the centre and the back sits 4 units inward, so the
    // triangle is 9 units wide and 12 tall.
    const auto tip = left ? cx - 5.0f : cx + 5.0f, back = left ? cx + 4.0f : cx - 4.0f;
    arrow.startNewSubPath (tip, cy);
    arrow.lineTo (back, cy - 6.0f);
    arrow.lineTo (back, cy + 6.0f);
    arrow.closeSubPath();
    arrow = arrow.createPathWithRoundedCorners (1.2f);
    // Only the raised key glows.
    if (! pressed)
        canvas.shadow (arrow, juce::Colour (Palette::amber).withAlpha (0.5f), 1.5f);
    canvas.fill (arrow, juce::Colour (pressed ? 0xffd49104 : Palette::amber));
}

juce::Image DelayStepperArt::draw (Piece piece)
{
    const auto size = pixelSize (piece);
    juce::Image image (juce::Image::ARGB, size.width, size.height, true, juce::SoftwareImageType());
    const auto where = area (piece);
    // The label piece scales by 978 / 57.63 ≈ 16.97 across and 554 / 37 ≈ 14.97 down.
    Canvas canvas (image, juce::AffineTransform::translation (-where.getX(), -where.getY())
                              .scaled ((float) size.width / where.getWidth(), (float) size.height / where.getHeight()));

    switch (piece)
    {
        case Piece::leftUp: drawKey (canvas, true, false); break;
        case Piece::leftDown: drawKey (canvas, true, true); break;
        case Piece::rightUp: drawKey (canvas, false, false); break;
        case Piece::rightDown: drawKey (canvas, false, true); break;
        case Piece::label:
        {
            drawBody (canvas, false);
            // The lit window; the text is centred a little above the middle, and so is it.
            const juce::Rectangle<float> window (31.0f, 5.5f, 46.0f, 23.5f);
            juce::Path glass;
            glass.addRoundedRectangle (window, 5.0f);
            // An amber glow around the window, drawn before its fill so the fill covers the glow's
            // inner part.
            canvas.shadow (glass, juce::Colour (Palette::amber).withAlpha (0.35f), 2.0f);
            canvas.fill (glass, juce::ColourGradient (juce::Colour (0xffffd36a), 0.0f, window.getY(), juce::Colour (0xfff0a20c), 0.0f,
                                                      window.getBottom(), false));
            // A darker amber moved down 1 unit shades the inside of the window's top edge.
            canvas.innerShadow (glass, juce::Colour (0xff7a4200).withAlpha (0.7f), 1.2f, { 0.0f, 1.0f });
            canvas.stroke (glass, 0.7f, juce::Colours::black.withAlpha (0.6f));
            break;
        }
    }
    return image;
}
} // namespace aurelo
