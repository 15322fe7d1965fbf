#include "tools/aurelo-artwork/KnobArt.h"

#include "tools/aurelo-artwork/Canvas.h"
#include "tools/aurelo-artwork/Palette.h"

namespace aurelo
{
struct KnobArt::Look
{
    juce::Colour highlight, top, mid, edge, skirt, skirtEdge, pointer, notch;
    float body;      // outer radius, as a fraction of the bitmap's side
    float cap;       // radius of the domed cap
    bool machined;   // fine concentric rings on the cap
};

namespace
{
juce::Path circle (float radius)
{
    juce::Path p;
    p.addEllipse (0.5f - radius, 0.5f - radius, 2 * radius, 2 * radius);
    return p;
}
} // namespace

juce::Image KnobArt::draw (int width, int height, const Look& look)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // Unit design square stretched to the bitmap: the knob comes out round once the
    // editor stretches the bitmap onto its square.
    Canvas canvas (image, juce::AffineTransform::scale ((float) width, (float) height));

    const auto body = circle (look.body);
    const auto cap = circle (look.cap);
    const juce::Point<float> centre (0.5f, 0.5f);

    // Shadow: a wide ambient one and a tight contact one, both centred so that the
    // knob keeps its shadow below it however far it turns.
    canvas.shadow (body, juce::Colours::black.withAlpha (0.55f), 0.035f, { 0.0f, 0.012f });
    canvas.shadow (body, juce::Colours::black.withAlpha (0.6f), 0.01f);

    // Skirt: the bevelled outer ring.
    {
        juce::ColourGradient skirt (look.edge, centre.x, centre.y, look.skirtEdge, centre.x + look.body, centre.y, true);
        skirt.addColour ((double) (look.cap / look.body), look.edge);
        skirt.addColour ((double) ((look.cap + look.body) * 0.5f / look.body), look.skirt);
        canvas.fill (body, skirt);
        juce::ColourGradient rim (look.highlight.withAlpha (0.45f), 0.5f, 0.5f - look.body, juce::Colours::transparentBlack,
                                  0.5f, 0.5f, false);
        canvas.stroke (circle (look.body - 0.006f), 0.01f, rim);
        canvas.stroke (circle (look.body - 0.002f), 0.004f, juce::Colours::black.withAlpha (0.45f));
    }

    // Cap shadow on the skirt, then the domed cap.
    canvas.shadow (cap, juce::Colours::black.withAlpha (0.45f), 0.012f, { 0.0f, 0.006f });
    {
        juce::ColourGradient dome (look.top, 0.5f, 0.5f - look.cap * 0.35f, look.edge, 0.5f, 0.5f + look.cap * 1.05f, true);
        dome.addColour (0.55, look.mid);
        canvas.fill (cap, dome);
    }

    if (look.machined)
        for (int ring = 1; ring <= 7; ++ring)
        {
            const auto r = look.cap * (0.22f + 0.1f * (float) ring);
            canvas.stroke (circle (r), 0.0035f, (ring % 2 == 0 ? juce::Colours::white : look.edge).withAlpha (0.16f));
        }

    // Soft top light and the bevel's lit edge.
    {
        const auto lightY = 0.5f - look.cap * 0.42f;
        juce::Path light;
        light.addEllipse (0.5f - look.cap * 0.62f, lightY - look.cap * 0.36f, look.cap * 1.24f, look.cap * 0.72f);
        juce::ColourGradient glow (look.highlight.withAlpha (0.55f), 0.5f, lightY, look.highlight.withAlpha (0.0f), 0.5f,
                                   lightY + look.cap * 0.62f, true);
        canvas.clipped (cap, [&] { canvas.fill (light, glow); });

        juce::ColourGradient bevel (look.highlight.withAlpha (0.9f), 0.5f, 0.5f - look.cap, look.edge.darker (0.6f).withAlpha (0.7f),
                                    0.5f, 0.5f + look.cap, false);
        bevel.addColour (0.5, look.highlight.withAlpha (0.0f));
        canvas.stroke (circle (look.cap - 0.006f), 0.012f, bevel);
    }

    // Pointer: an engraved line on the cap and a light notch on the skirt.
    {
        juce::Path pointer;
        pointer.startNewSubPath (0.5f, 0.5f - look.cap * 0.3f);
        pointer.lineTo (0.5f, 0.5f - look.cap * 0.86f);
        canvas.stroke (pointer, 0.068f, look.highlight.withAlpha (0.45f));
        pointer.applyTransform (juce::AffineTransform::translation (0.0f, -0.005f));
        canvas.stroke (pointer, 0.064f, look.pointer);

        juce::Path notch;
        notch.startNewSubPath (0.5f, 0.5f - look.cap - 0.012f);
        notch.lineTo (0.5f, 0.5f - look.body + 0.014f);
        canvas.stroke (notch, 0.026f, look.notch);
    }
    return image;
}

namespace
{
KnobArt::Look yellowLook (float body, float cap, bool machined)
{
    return { Palette::colour (Palette::knobHighlight), Palette::colour (Palette::knobTop), Palette::colour (Palette::knobMid),
             Palette::colour (Palette::knobEdge), Palette::colour (Palette::knobSkirt), Palette::colour (0xff5c3605),
             Palette::colour (Palette::knobPointer), Palette::colour (Palette::cream), body, cap, machined };
}

KnobArt::Look greyLook (float body, float cap)
{
    return { juce::Colour (0xfff1efeb), juce::Colour (0xffcbc7c0), juce::Colour (0xffaaa59e), juce::Colour (0xff847f79),
             juce::Colour (0xff5a5652), juce::Colour (0xff3b3936), juce::Colour (0xff2b2827), juce::Colour (0xffd4d0ca),
             body, cap, false };
}
} // namespace

juce::Image KnobArt::eqKnob() { return draw (660, 658, yellowLook (0.41f, 0.325f, true)); }

juce::Image KnobArt::fxKnob (Finish finish)
{
    return draw (629, 626, finish == Finish::yellow ? yellowLook (0.41f, 0.32f, false) : greyLook (0.41f, 0.32f));
}

juce::Image KnobArt::smallKnob (Finish finish)
{
    return draw (478, 470, finish == Finish::yellow ? yellowLook (0.42f, 0.32f, false) : greyLook (0.42f, 0.32f));
}

juce::Image KnobArt::trimKnob() { return draw (512, 512, yellowLook (0.43f, 0.33f, false)); }

juce::Image KnobArt::compPointer()
{
    constexpr int side = 352;
    juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    Canvas canvas (image, juce::AffineTransform::scale ((float) side));

    // A short glowing bar that runs in the big knob's groove.
    juce::Path mark;
    mark.addRoundedRectangle (0.5f - 0.016f, 0.5f - 0.468f, 0.032f, 0.07f, 0.016f);
    canvas.shadow (mark, Palette::colour (Palette::amber).withAlpha (0.55f), 0.006f);
    juce::ColourGradient fill (Palette::colour (Palette::amberLight), 0.5f, 0.5f - 0.468f, Palette::colour (Palette::amber), 0.5f,
                               0.5f - 0.398f, false);
    canvas.fill (mark, fill);
    return image;
}
} // namespace aurelo
