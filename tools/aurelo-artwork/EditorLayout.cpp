/*
 * Computes, from fractions of the 903 x 529 design, the design-unit rectangles and points where
 * the editor's controls sit. Knob squares come from a table indexed by the Knob enumerator. The
 * other controls use inline fractions, mostly centre positions minus half sizes, and most results
 * are rounded to whole units. Every member is static and keeps no state.
 */
#include "tools/aurelo-artwork/EditorLayout.h"

#include <cmath>

namespace aurelo
{
namespace
{
constexpr float W = EditorLayout::width;
constexpr float H = EditorLayout::height;

// Fractions of width (x, w) and height (y, h). The table's 19 rows must stay in the order of the
// 19 Knob enumerators, because knobSquare indexes it by the enum's value.
struct KnobFractions
{
    float x, y, w, h;
};

// In the order of EditorLayout::Knob.
constexpr KnobFractions knobFractions[] = {
    { 0.262525f, 0.3324625f, 0.19795f, 0.345075f },
    { 0.60056f, 0.11576f, 0.04588f, 0.07998f },
    { 0.70706f, 0.11576f, 0.04588f, 0.07998f },
    { 0.81306f, 0.11576f, 0.04588f, 0.07998f },
    { 0.91956f, 0.11576f, 0.04588f, 0.07998f },
    { 0.59617f, 0.291645f, 0.04366f, 0.07611f },
    { 0.67817f, 0.291645f, 0.04366f, 0.07611f },
    { 0.75987f, 0.291645f, 0.04366f, 0.07611f },
    { 0.84177f, 0.291645f, 0.04366f, 0.07611f },
    { 0.92507f, 0.291645f, 0.04366f, 0.07611f },
    { 0.61167f, 0.605645f, 0.04366f, 0.07611f },
    { 0.74572f, 0.59042f, 0.03256f, 0.05676f },
    { 0.74572f, 0.67002f, 0.03256f, 0.05676f },
    { 0.59617f, 0.771945f, 0.04366f, 0.07611f },
    { 0.70367f, 0.771945f, 0.04366f, 0.07611f },
    { 0.81097f, 0.771945f, 0.04366f, 0.07611f },
    { 0.91707f, 0.771945f, 0.04366f, 0.07611f },
    { 0.31718f, 0.94508f, 0.02664f, 0.04644f },
    { 0.68018f, 0.94508f, 0.02664f, 0.04644f },
};

juce::Rectangle<int> rounded (float x, float y, float w, float h)
{
    // Each field is rounded on its own, so the right edge can differ by one from a rounded x + w.
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}
} // namespace

juce::Rectangle<float> EditorLayout::knobSquare (Knob knob)
{
    const auto& f = knobFractions[(int) knob];
    // The smaller of the two scaled sides makes the square fit: for main, 0.345075 × 529 ≈ 182.5
    // and 0.19795 × 903 ≈ 178.75, so the side is 178.75.
    const auto side = juce::jmin (H * f.h, W * f.w);
    return { W * f.x, H * f.y, side, side };
}

juce::Rectangle<int> EditorLayout::sectionButton (Section section)
{
    // About 95.7 x 68.8 units; each case centres the button on a point, with its vertical centre
    // moved by a share of bh.
    const auto bw = 0.106f * W;
    const auto bh = 0.13f * H;
    switch (section)
    {
        case Section::eq: return rounded (0.5205f * W - bw / 2, 0.159f * H + 0.1f * bh - bh / 2, bw, bh);
        case Section::fx: return rounded (0.5458f * W - bw / 2, 0.329f * H + 0.134f * bh - bh / 2, bw, bh);
        case Section::delay: return rounded (0.553f * W - bw / 2, 0.125f * bh + 0.647f * H - bh / 2, bw, bh);
        case Section::reverb: return rounded (0.528f * W - bw / 2, 0.811f * H + 0.17f * bh - bh / 2, bw, bh);
    }
    return {};
}

juce::Rectangle<int> EditorLayout::reverbButton (int index)
{
    // index must be 0 to 3, since xs has four entries.
    constexpr float xs[] = { 0.5935f, 0.702f, 0.809f, 0.915f };
    return rounded (xs[index] * W, 0.856f * H, (43.5f / 903.0f) * W, (27.0f / 529.0f) * H);
}

juce::Rectangle<int> EditorLayout::delayStepper()
{
    // k ≈ 27.09, so w ≈ 108.35 and h ≈ 36.84, close to the stepper art's 108 x 37.
    const auto k = (H * 0.064f) * 0.8f;
    const auto w = k * 4;
    const auto h = w * 0.34f;
    return rounded (0.925f * W - (10.0f / 903.0f) * W - w / 2, 0.647f * H - (0.033f * H) / 2 - h / 2, w, h);
}

juce::Rectangle<int> EditorLayout::pingPongButton()
{
    const auto k = (H * 0.064f) * 0.8f;
    // A square of about 48.75 units, centred 18 units right of the stepper's column.
    const auto s = k * 1.8f;
    return rounded ((18.0f / 903.0f) * W + 0.925f * W - s / 2, (0.033f * H) * 1.7f + 0.647f * H - s / 2, s, s);
}

juce::Rectangle<float> EditorLayout::pingPongImageArea (int imageWidth, int imageHeight)
{
    // As the framework's image button fits an image in proportion and centres it.
    const auto button = pingPongButton();
    const auto imageRatio = (float) imageHeight / (float) imageWidth;
    const auto buttonRatio = (float) button.getHeight() / (float) button.getWidth();
    int w = button.getWidth(), h = button.getHeight();
    // A relatively taller image keeps the button's height and shrinks in width; otherwise it keeps
    // the width. Integer division does the centring.
    if (imageRatio > buttonRatio)
        w = juce::roundToInt ((float) h / imageRatio);
    else
        h = juce::roundToInt ((float) w * imageRatio);
    return juce::Rectangle<int> (button.getX() + (button.getWidth() - w) / 2, button.getY() + (button.getHeight() - h) / 2, w, h)
        .toFloat();
}

// The fractions of W and H give back plain design values: 11, 510, 269, 9.
juce::Rectangle<int> EditorLayout::inputMeter() { return rounded ((11.0f / 903.0f) * W, (510.0f / 529.0f) * H, (269.0f / 903.0f) * W, (9.0f / 529.0f) * H); }
juce::Rectangle<int> EditorLayout::outputMeter() { return rounded ((646.0f / 903.0f) * W, (510.0f / 529.0f) * H, (248.0f / 903.0f) * W, (9.0f / 529.0f) * H); }
juce::Rectangle<int> EditorLayout::presetBar() { return rounded ((555.0f / 903.0f) * W, (9.0f / 529.0f) * H, (339.0f / 903.0f) * W, (29.0f / 529.0f) * H); }
juce::Rectangle<int> EditorLayout::logoArea() { return rounded ((782.0f / 903.0f) * W, (277.0f / 529.0f) * H, (89.0f / 903.0f) * W, (26.0f / 529.0f) * H); }

juce::Rectangle<int> EditorLayout::bypassHotArea()
{
    // The int casts truncate rather than round: 586.95 becomes 586, 227.47 becomes 227, and the
    // size is 180 x 74.
    const auto x0 = (int) (W * 0.65f);
    const auto y0 = (int) (H * 0.43f);
    return { x0, y0, (int) (W * 0.2f), (int) (H * 0.14f) };
}

juce::Point<float> EditorLayout::deesserLightCentre()
{
    // d = round(min(3.17, 5.42)) = 3. The bounds round to (536, 152, 3, 3), so the centre is
    // (537.5, 153.5).
    const auto d = (float) juce::roundToInt (juce::jmin (0.006f * H, 0.006f * W));
    const auto bounds = rounded (0.595f * W - d / 2, 0.29f * H - d / 2, d, d);
    return bounds.toFloat().getCentre();
}
} // namespace aurelo
