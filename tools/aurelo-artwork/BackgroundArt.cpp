/*
 * Paints the editor's opaque background bitmap, drawing in design units onto a Canvas whose
 * transform scales them up to the 1806 by 1058 pixel image. draw runs a fixed sequence of layer
 * methods, each painting over what came before, so the ground goes first and the bypass plate and
 * maker's name go last. Most positions come from EditorLayout at design size, so the painted
 * scales, labels and wells line up with the rectangles the layout gives for the live controls;
 * panel, strip and groove coordinates are fixed numbers instead. Helpers in the anonymous
 * namespace supply the panel, recess and label styles that several layers reuse.
 */
#include "tools/aurelo-artwork/BackgroundArt.h"

#include "editor/EditorLayout.h"
#include "tools/aurelo-artwork/Canvas.h"
#include "tools/aurelo-artwork/Glyphs.h"
#include "tools/aurelo-artwork/Lettering.h"
#include "tools/aurelo-artwork/Palette.h"
#include "tools/aurelo-artwork/PingPongArt.h"

namespace aurelo
{
namespace
{
using brumo::EditorLayout;
using Knob = EditorLayout::Knob;

// A single layout at design size, built at compile time, that every layer reads its control
// rectangles from.
constexpr auto layout = EditorLayout::atDesignSize();

constexpr float labelCap = 7.4f;      // capital height of knob labels, design units
// Scale arcs run from -sweep to +sweep about straight up, because JUCE's getPointOnCircumference
// measures angles clockwise from twelve o'clock.
constexpr float sweep = 2.6507187f;   // half the small knobs' sweep, radians
constexpr float compSweep = 2.591814f; // half the big knob's sweep

juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }

juce::Path roundedRect (juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

// The panel behind one section, raised a little off the ground.
void panel (Canvas& canvas, juce::Rectangle<float> area)
{
    // The shadow is drawn first, so the body covers all but its offset blur. The gradient spans
    // the panel's own top to bottom, not the image's.
    const auto shape = roundedRect (area, 9.0f);
    canvas.shadow (shape, juce::Colours::black.withAlpha (0.65f), 5.0f, { 0.0f, 3.0f });
    canvas.fill (shape, juce::ColourGradient (c (Palette::panelTop), 0.0f, area.getY(), c (Palette::panelBottom), 0.0f,
                                              area.getBottom(), false));
    // A lit top edge and a dark outline.
    canvas.clipped (shape, [&] {
        // Drawn inside a clip to the shape, so the cream glow can only show within the panel.
        canvas.innerShadow (shape, c (Palette::cream).withAlpha (0.16f), 0.8f, { 0.0f, 1.2f });
    });
    canvas.stroke (shape, 0.8f, juce::Colours::black.withAlpha (0.55f));
}

// A recess: dark, with the shadow of its upper rim inside and a lit lower lip.
void recess (Canvas& canvas, const juce::Path& shape, float depth)
{
    const auto bounds = shape.getBounds();
    canvas.fill (shape, c (Palette::well));
    canvas.innerShadow (shape, juce::Colours::black.withAlpha (0.9f), depth, { 0.0f, depth * 0.6f });
    // The lip is the shape shifted 0.7 down. Combined with the original under even-odd winding,
    // only the two thin slivers where they do not overlap are filled. The gradient is clear from
    // the vertical centre upward, so the top sliver stays invisible and only the lower rim catches
    // light.
    juce::Path lip (shape);
    lip.applyTransform (juce::AffineTransform::translation (0.0f, 0.7f));
    juce::Path ring;
    ring.addPath (lip);
    ring.addPath (shape);
    ring.setUsingNonZeroWinding (false);
    canvas.fill (ring, juce::ColourGradient (c (Palette::cream).withAlpha (0.0f), 0.0f, bounds.getCentreY(),
                                             c (Palette::cream).withAlpha (0.18f), 0.0f, bounds.getBottom() + 0.7f, false));
}

juce::Path label (const juce::String& text, float centreX, float centreY)
{
    // All knob labels share one cap height and letter spacing, so they read at the same size.
    return Lettering::centred (text, labelCap, centreX, centreY, 0.04f);
}

// Where the Ping Pong image shows inside its button: fitted in proportion and
// centred, as the framework's image button draws it.
juce::Rectangle<float> pingPongImageArea()
{
    // If the image is relatively taller than the button, the height fills and the width shrinks;
    // otherwise the width fills. Example: a 40 by 20 button with an image ratio of 0.25 takes the
    // else branch, so h = round(40 x 0.25) = 10, and integer centring offsets it (20 - 10) / 2 = 5
    // down and 0 across.
    const auto button = layout.pingPongButton();
    const auto imageRatio = (float) PingPongArt::height / (float) PingPongArt::width;
    const auto buttonRatio = (float) button.getHeight() / (float) button.getWidth();
    int w = button.getWidth(), h = button.getHeight();
    if (imageRatio > buttonRatio)
        w = juce::roundToInt ((float) h / imageRatio);
    else
        h = juce::roundToInt ((float) w * imageRatio);
    return juce::Rectangle<int> (button.getX() + (button.getWidth() - w) / 2, button.getY() + (button.getHeight() - h) / 2, w, h)
        .toFloat();
}

void drawLabel (Canvas& canvas, const juce::Path& text)
{
    canvas.shadow (text, juce::Colours::black.withAlpha (0.8f), 0.7f, { 0.0f, 0.8f });
    canvas.fill (text, c (Palette::label));
}
} // namespace

juce::Image BackgroundArt::draw()
{
    // RGB with no alpha, since the background is fully opaque; the true flag clears the pixels
    // before drawing.
    juce::Image image (juce::Image::RGB, 1806, 1058, true, juce::SoftwareImageType());
    // Everything below is drawn in design units, and this transform turns them into image pixels.
    Canvas canvas (image, juce::AffineTransform::scale (1806.0f / EditorLayout::designWidth, 1058.0f / EditorLayout::designHeight));
    // The call order is the stacking order: panels must come before the beds, scales and labels
    // drawn on top of them.
    drawGround (canvas);
    drawPanels (canvas);
    drawControlBeds (canvas);
    drawKnobScales (canvas);
    drawLabels (canvas);
    drawCompKnob (canvas);
    drawMeterWells (canvas);
    drawPresetField (canvas);
    drawBypassSwitch (canvas);
    drawMakerName (canvas);
    return image;
}

void BackgroundArt::drawGround (Canvas& canvas)
{
    juce::Path all;
    all.addRectangle (0.0f, 0.0f, EditorLayout::designWidth, EditorLayout::designHeight);
    // A vertical gradient over the whole design height, from the ground colour at the top to the
    // dark ground colour at the bottom.
    canvas.fill (all, juce::ColourGradient (c (Palette::ground), 0.0f, 0.0f, c (Palette::groundDark), 0.0f, EditorLayout::designHeight, false));

    // A warm stage light behind the singer and the big knob.
    juce::ColourGradient stage (c (0xff6a1a14).withAlpha (0.75f), 215.0f, 250.0f, c (0xff6a1a14).withAlpha (0.0f), 215.0f + 330.0f,
                                250.0f, true);
    // The extra stop at 0.45 keeps the glow at under half its centre strength halfway out, so it
    // eases off before fading to clear at radius 330 around (215, 250).
    stage.addColour (0.45, c (0xff6a1a14).withAlpha (0.32f));
    canvas.fill (all, stage);

    // Darker corners.
    juce::ColourGradient vignette (juce::Colours::black.withAlpha (0.0f), 451.0f, 264.0f, juce::Colours::black.withAlpha (0.45f),
                                   451.0f + 560.0f, 264.0f, true);
    // Clear from the centre at (451, 264) out to 0.55 of the 560 radius, then darkening to 0.45
    // alpha at the rim, so only the far corners darken.
    vignette.addColour (0.55, juce::Colours::black.withAlpha (0.0f));
    canvas.fill (all, vignette);

    // The strip along the bottom that holds the meters and the trims.
    juce::Path strip;
    // From y 494 to the bottom of the design. The amber edge line below uses the same 494, so the
    // two must move together.
    strip.addRectangle (0.0f, 494.0f, EditorLayout::designWidth, EditorLayout::designHeight - 494.0f);
    canvas.fill (strip, juce::ColourGradient (c (Palette::groundDeep).withAlpha (0.85f), 0.0f, 494.0f, c (Palette::groundDeep), 0.0f,
                                              EditorLayout::designHeight, false));
    juce::Path edge;
    edge.addRectangle (0.0f, 494.0f, EditorLayout::designWidth, 0.7f);
    canvas.fill (edge, c (Palette::amber).withAlpha (0.18f));
}

void BackgroundArt::drawPanels (Canvas& canvas)
{
    const juce::Rectangle<float> panels[] = {
        { 441.0f, 48.0f, 456.0f, 77.0f }, // EQ
        { 441.0f, 140.0f, 456.0f, 77.0f }, // FX
        { 441.0f, 305.0f, 456.0f, 91.0f }, // Delay
        { 441.0f, 402.0f, 456.0f, 86.0f }, // Reverb
    };
    // Every panel shares x 441 and width 456; only the heights and vertical positions differ.
    for (const auto& area : panels)
    {
        panel (canvas, area);
        // The section switch's bay, set off from the controls by a groove.
        juce::Path groove;
        // The groove sits at a fixed x of 529 and stops 10 units short of each panel end; for the
        // EQ panel (y 48, height 77) it runs from y 58 for 57 units.
        groove.addRectangle (529.0f, area.getY() + 10.0f, 0.8f, area.getHeight() - 20.0f);
        canvas.fill (groove, juce::Colours::black.withAlpha (0.45f));
        // The same bar shifted 0.8 right and filled faint cream sets a highlight beside the dark
        // line, so it reads as cut into the panel.
        groove.applyTransform (juce::AffineTransform::translation (0.8f, 0.0f));
        canvas.fill (groove, c (Palette::cream).withAlpha (0.07f));
    }
}

void BackgroundArt::drawControlBeds (Canvas& canvas)
{
    // Soft shadows under the delay stepper and the Ping Pong switch, which draw
    // themselves without one.
    const auto stepper = layout.delayStepper().toFloat();
    // Shadows are cast from shapes shrunk inside the control rectangles, so only a soft blur
    // offset downward shows, not a box edge. The corner radius is 40% of the height.
    canvas.shadow (roundedRect (stepper.reduced (1.0f, 2.0f), stepper.getHeight() * 0.4f), juce::Colours::black.withAlpha (0.7f), 3.0f,
                   { 0.0f, 2.0f });
    // Uses the fitted image area, not the full button, so the shadow follows the switch as it is
    // actually drawn.
    const auto toggle = pingPongImageArea();
    canvas.shadow (roundedRect (toggle.reduced (2.0f, 3.0f), toggle.getHeight() * 0.4f), juce::Colours::black.withAlpha (0.6f), 2.5f,
                   { 0.0f, 1.5f });

    // The bezel of the de-esser's activity light.
    const auto light = layout.deesserLight().toFloat().getCentre();
    // A dark disc of radius 3.3 units ringed in faint amber, centred on the light's rectangle.
    canvas.fill (Glyphs::circle (light, 3.3f), juce::Colours::black.withAlpha (0.7f));
    canvas.stroke (Glyphs::circle (light, 3.3f), 0.6f, c (Palette::amber).withAlpha (0.3f));
}

void BackgroundArt::drawKnobScales (Canvas& canvas)
{
    // Walks the Knob enumerators by integer value from band1 to outputGain. Only knobs whose
    // values fall in that range get a scale.
    for (int k = (int) Knob::band1; k <= (int) Knob::outputGain; ++k)
    {
        const auto square = layout.knobSquare ((Knob) k);
        const auto centre = square.getCentre();
        // The arc sits 1.6 units outside the knob's square, so a 30 unit square gets a radius of
        // 16.6.
        const auto radius = square.getWidth() * 0.5f + 1.6f;
        canvas.stroke (Glyphs::arc (centre, radius, -sweep, sweep), 1.1f, c (Palette::amber).withAlpha (0.22f),
                       juce::PathStrokeType::butt);
        // Dots mark both ends and the centre; the centre dot is slightly smaller, at 0.8 against
        // 1.0.
        for (const auto end : { -sweep, 0.0f, sweep })
        {
            const auto dot = centre.getPointOnCircumference (radius, end);
            canvas.fill (Glyphs::circle (dot, end == 0.0f ? 0.8f : 1.0f), c (Palette::amber).withAlpha (0.6f));
        }
    }
}

void BackgroundArt::drawLabels (Canvas& canvas)
{
    struct Below
    {
        Knob knob;
        const char* text;
    };
    const Below below[] = {
        { Knob::band1, "Low" },       { Knob::band2, "Mid" },     { Knob::band3, "Hi" },       { Knob::air, "Air" },
        { Knob::deesser, "De-ess" },  { Knob::drive, "Drive" },   { Knob::telephone, "Phone" }, { Knob::doubler, "Doubler" },
        { Knob::chorus, "Chorus" },   { Knob::delayMix, "Mix" },
    };
    for (const auto& item : below)
    {
        const auto square = layout.knobSquare (item.knob);
        // Each label is centred under its knob, 8.6 units below the square's bottom edge.
        drawLabel (canvas, label (item.text, square.getCentreX(), square.getBottom() + 8.6f));
    }

    // Beside their controls where there is no room below.
    const auto feedback = layout.knobSquare (Knob::delayFeedback);
    const auto filter = layout.knobSquare (Knob::delayFilter);
    const auto stepper = layout.delayStepper().toFloat();
    const auto toggle = pingPongImageArea();
    const auto inGain = layout.knobSquare (Knob::inputGain);
    const auto outGain = layout.knobSquare (Knob::outputGain);
    const auto right = juce::Justification::right, left = juce::Justification::left;
    // Right-justified labels end 7 units left of their control (6 for Time, 5 for Ping Pong). In
    // Gain alone is left-justified, starting 7 units right of its knob.
    drawLabel (canvas, Lettering::aligned ("Feedback", labelCap, feedback.getX() - 7.0f, feedback.getCentreY(), right, 0.04f));
    drawLabel (canvas, Lettering::aligned ("Filter", labelCap, filter.getX() - 7.0f, filter.getCentreY(), right, 0.04f));
    drawLabel (canvas, Lettering::aligned ("Time", labelCap, stepper.getX() - 6.0f, stepper.getCentreY() - 1.5f, right, 0.04f));
    drawLabel (canvas, Lettering::aligned ("Ping Pong", labelCap, toggle.getX() - 5.0f, toggle.getCentreY(), right, 0.04f));
    drawLabel (canvas, Lettering::aligned ("In Gain", labelCap, inGain.getRight() + 7.0f, inGain.getCentreY(), left, 0.04f));
    drawLabel (canvas, Lettering::aligned ("Out Gain", labelCap, outGain.getX() - 7.0f, outGain.getCentreY(), right, 0.04f));
}

void BackgroundArt::drawCompKnob (Canvas& canvas)
{
    // Every radius and width below scales with the knob square's width s.
    const auto square = layout.knobSquare (Knob::main);
    const auto centre = square.getCentre();
    const auto s = square.getWidth();

    // The dish the knob sits in, the groove its pointer mark runs in, and the scale.
    const auto dish = Glyphs::circle (centre, s * 0.515f);
    canvas.shadow (dish, c (Palette::amber).withAlpha (0.14f), 8.0f);
    recess (canvas, dish, 3.0f);
    canvas.fill (dish, juce::ColourGradient (c (0xff3a0b0e).withAlpha (0.9f), centre.x, centre.y - s * 0.3f,
                                             c (Palette::well).withAlpha (0.0f), centre.x, centre.y + s * 0.5f, false));

    // Two circles under even-odd winding leave only the ring between radii 0.389 s and 0.478 s.
    juce::Path groove;
    groove.addPath (Glyphs::circle (centre, s * 0.478f));
    groove.addPath (Glyphs::circle (centre, s * 0.389f));
    groove.setUsingNonZeroWinding (false);
    canvas.fill (groove, c (0xff0c0203));
    canvas.innerShadow (groove, juce::Colours::black, 2.0f, { 0.0f, 1.5f });
    // A wide, very faint band centred in the groove, 0.082 s thick, then a thin brighter arc near
    // its outer edge at 0.472 s.
    canvas.stroke (Glyphs::arc (centre, s * 0.4335f, -compSweep, compSweep), s * 0.082f, c (Palette::amber).withAlpha (0.045f),
                   juce::PathStrokeType::butt);
    canvas.stroke (Glyphs::arc (centre, s * 0.472f, -compSweep, compSweep), 0.8f, c (Palette::amber).withAlpha (0.4f),
                   juce::PathStrokeType::butt);

    // Eleven ticks evenly spaced over the full sweep, with tick 5 at angle 0, straight up. Ticks
    // 0, 5 and 10 reach radius 0.522 s rather than 0.508 s, and are thicker and brighter.
    for (int tick = 0; tick <= 10; ++tick)
    {
        const auto angle = -compSweep + 2.0f * compSweep * (float) tick / 10.0f;
        const auto major = tick == 0 || tick == 5 || tick == 10;
        juce::Path line;
        line.startNewSubPath (centre.getPointOnCircumference (s * 0.49f, angle));
        line.lineTo (centre.getPointOnCircumference (s * (major ? 0.522f : 0.508f), angle));
        canvas.stroke (line, major ? 1.5f : 1.1f, c (Palette::amber).withAlpha (major ? 0.95f : 0.6f));
    }

    // The body: a large yellow knob lit from above, with its name engraved.
    const auto bodyRadius = s * 0.372f;
    const auto body = Glyphs::circle (centre, bodyRadius);
    // A wide soft shadow dropped 5 units and a tight one just under the rim, both drawn before the
    // body covers their centres.
    canvas.shadow (body, juce::Colours::black.withAlpha (0.85f), 6.0f, { 0.0f, 5.0f });
    canvas.shadow (body, juce::Colours::black.withAlpha (0.6f), 1.5f, { 0.0f, 1.0f });
    canvas.fill (body, juce::ColourGradient (c (Palette::knobEdge), centre.x, centre.y - bodyRadius, c (0xff5c3605), centre.x,
                                             centre.y + bodyRadius, false));
    // A rim stroke inset half a unit, whose gradient fades from highlight at the top to clear at
    // the centre line, so only the upper rim catches light.
    canvas.stroke (Glyphs::circle (centre, bodyRadius - 0.5f), 0.9f,
                   juce::ColourGradient (c (Palette::knobHighlight).withAlpha (0.8f), centre.x, centre.y - bodyRadius,
                                         c (Palette::knobHighlight).withAlpha (0.0f), centre.x, centre.y, false));

    // At 84% of the body radius, the cap leaves a visible ring of body around it.
    const auto capRadius = bodyRadius * 0.84f;
    const auto cap = Glyphs::circle (centre, capRadius);
    canvas.shadow (cap, juce::Colours::black.withAlpha (0.5f), 1.6f, { 0.0f, 1.4f });
    juce::ColourGradient dome (c (Palette::knobTop), centre.x, centre.y - capRadius * 0.45f, c (Palette::knobEdge), centre.x,
                               centre.y + capRadius * 1.1f, true);
    dome.addColour (0.55, c (Palette::knobMid));
    canvas.fill (cap, dome);
    // Nine faint concentric rings at radii from 0.215 to 0.975 of the cap radius, white on even
    // rings and edge colour on odd ones.
    for (int ring = 1; ring <= 9; ++ring)
        canvas.stroke (Glyphs::circle (centre, capRadius * (0.12f + 0.095f * (float) ring)), 0.35f,
                       (ring % 2 == 0 ? juce::Colours::white : c (Palette::knobEdge)).withAlpha (0.13f));
    {
        const auto lightY = centre.y - capRadius * 0.45f;
        juce::Path light;
        // An ellipse 1.3 cap radii wide, centred 0.45 cap radii above centre; clipping to the cap
        // trims it at the cap's edge.
        light.addEllipse (centre.x - capRadius * 0.65f, lightY - capRadius * 0.38f, capRadius * 1.3f, capRadius * 0.76f);
        canvas.clipped (cap, [&] {
            canvas.fill (light, juce::ColourGradient (c (Palette::knobHighlight).withAlpha (0.6f), centre.x, lightY,
                                                      c (Palette::knobHighlight).withAlpha (0.0f), centre.x, lightY + capRadius * 0.65f,
                                                      true));
        });
        // Bright at the top, clear at the middle stop and a dark tint at the bottom, so the bevel
        // lights the upper half and shades the lower.
        juce::ColourGradient bevel (c (Palette::knobHighlight).withAlpha (0.95f), centre.x, centre.y - capRadius,
                                    c (0xff5c3605).withAlpha (0.7f), centre.x, centre.y + capRadius, false);
        bevel.addColour (0.5, c (Palette::knobHighlight).withAlpha (0.0f));
        canvas.stroke (Glyphs::circle (centre, capRadius - 0.4f), 1.0f, bevel);
    }

    auto name = Lettering::centred ("COMP", 10.5f, centre.x, centre.y + 1.0f, 0.28f);
    // A copy shifted 0.8 down is filled first and the letters on top, so only a thin highlight
    // shows below each letter.
    auto lit = name;
    lit.applyTransform (juce::AffineTransform::translation (0.0f, 0.8f));
    canvas.fill (lit, c (Palette::knobHighlight).withAlpha (0.7f));
    canvas.fill (name, c (Palette::knobPointer).withAlpha (0.88f));
}

void BackgroundArt::drawMeterWells (Canvas& canvas)
{
    for (const auto meter : { layout.inputMeter(), layout.outputMeter() })
    {
        // The well reaches 2.5 units past the meter on every side, with corners of half its height
        // so the ends are round.
        const auto area = meter.toFloat().expanded (2.5f, 2.5f);
        recess (canvas, roundedRect (area, area.getHeight() * 0.5f), 1.5f);

        // Scale marks every 10 dB above the well; 0 dB where the bar ends full.
        const auto fromLeft = meter == layout.inputMeter();
        for (int db = -40; db <= 0; db += 10)
        {
            // The scale spans -50 to 0 dB: fraction = (db + 50) / 50, so -40 dB lands 0.2 of the
            // way along and 0 dB lands at the full end, 1.0.
            const auto fraction = (float) (db + 50) / 50.0f;
            const auto x = fromLeft ? (float) meter.getX() + fraction * (float) meter.getWidth()
                                    : (float) meter.getRight() - fraction * (float) meter.getWidth();
            juce::Path tick;
            // Ticks sit 4.2 units above the well; the 0 dB tick is taller, 2.8 against 2.0, and
            // brighter.
            tick.addRectangle (x - 0.4f, area.getY() - 4.2f, 0.8f, db == 0 ? 2.8f : 2.0f);
            canvas.fill (tick, c (Palette::amber).withAlpha (db == 0 ? 0.7f : 0.4f));
        }
    }
}

void BackgroundArt::drawPresetField (Canvas& canvas)
{
    const auto bar = layout.presetBar().toFloat();
    // Under the two arrows and the name; the save and menu icons sit on the ground.
    const juce::Rectangle<float> field (bar.getX(), bar.getY() + 0.5f, bar.getWidth() * 0.836f, bar.getHeight() - 1.0f);
    recess (canvas, roundedRect (field, 8.0f), 2.0f);
}

void BackgroundArt::drawBypassSwitch (Canvas& canvas)
{
    const auto hot = layout.bypassHotArea().toFloat();
    // Reduced 4 across and 5 down with 13 unit corners; BypassArt builds the same plate, so its
    // overlay lands on this one.
    const auto plate = hot.reduced (4.0f, 5.0f);
    const auto shape = roundedRect (plate, 13.0f);
    canvas.shadow (shape, juce::Colours::black.withAlpha (0.8f), 5.0f, { 0.0f, 3.5f });
    canvas.fill (shape, juce::ColourGradient (c (0xff4d1317), 0.0f, plate.getY(), c (0xff2a080b), 0.0f, plate.getBottom(), false));
    canvas.clipped (shape, [&] { canvas.innerShadow (shape, c (Palette::cream).withAlpha (0.2f), 1.0f, { 0.0f, 1.4f }); });
    canvas.stroke (shape, 0.8f, juce::Colours::black.withAlpha (0.7f));
    canvas.stroke (roundedRect (plate.reduced (3.0f), 10.5f), 0.6f, c (Palette::amber).withAlpha (0.22f));

    // Lit power symbol: the switch is on while the plug-in runs.
    const juce::Point<float> symbol (plate.getX() + 22.0f, plate.getCentreY());
    const auto power = Glyphs::power (symbol, 7.5f, 2.1f);
    canvas.shadow (power, c (Palette::amber).withAlpha (0.9f), 3.0f);
    canvas.fill (power, c (Palette::amberLight));

    const auto name = Lettering::aligned ("Aurelo", 22.0f, plate.getX() + 40.0f, plate.getCentreY() - 1.5f, juce::Justification::left,
                                          0.02f);
    const auto bounds = name.getBounds();
    // A wide amber glow, then a tight dark shadow 1.2 down, then a cream to amber fill spanning
    // the text's own height.
    canvas.shadow (name, c (Palette::amber).withAlpha (0.45f), 5.0f);
    canvas.shadow (name, juce::Colours::black.withAlpha (0.9f), 0.8f, { 0.0f, 1.2f });
    juce::ColourGradient gold (c (Palette::cream), 0.0f, bounds.getY(), c (Palette::amber), 0.0f, bounds.getBottom(), false);
    canvas.fill (name, gold);
}

void BackgroundArt::drawMakerName (Canvas& canvas)
{
    const auto area = layout.logoArea().toFloat();
    const auto name = Lettering::centred ("BRUMO", 9.0f, area.getCentreX(), area.getCentreY(), 0.38f);
    canvas.shadow (name, juce::Colours::black.withAlpha (0.8f), 0.7f, { 0.0f, 0.8f });
    canvas.fill (name, c (Palette::labelDim));
    juce::Path rule;
    // Inset 8 units from each side of the logo area and 8.5 below its centre, under the name.
    rule.addRectangle (area.getX() + 8.0f, area.getCentreY() + 8.5f, area.getWidth() - 16.0f, 0.6f);
    canvas.fill (rule, c (Palette::amber).withAlpha (0.35f));
}
} // namespace aurelo
