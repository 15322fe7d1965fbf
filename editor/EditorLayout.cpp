/*
 * Maps design positions onto the actual editor width and height. The positions are written as
 * fractions of the full size or as design pixels. Knobs come back as float squares whose side is
 * the smaller of their two scaled fractions. Every other control comes back as an integer
 * rectangle rounded to the nearest pixel, except the bypass hot area, which is truncated. The knob
 * and section tables are indexed by enum value, so their rows must stay in enum order.
 */
#include "editor/EditorLayout.h"

namespace brumo
{
namespace
{
// A length of the design written as a fraction of its size: its nearest float.
constexpr float fraction (double numerator, int denominator)
{
    // Divided in double and narrowed to float once.
    return static_cast<float> (numerator / denominator);
}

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

// Where a section button's centre sits: fractions of the size, then moved down by a
// fraction of the button's own height.
struct SectionPlace
{
    float x, y, drop;
};

// In the order of EditorLayout::Section.
constexpr SectionPlace sectionPlaces[] = {
    { 0.5205f, 0.159f, 0.1f },
    { 0.5458f, 0.329f, 0.134f },
    { 0.553f, 0.647f, 0.125f },
    { 0.528f, 0.811f, 0.17f },
};

juce::Rectangle<int> rounded (float x, float y, float w, float h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}

// The scale of the delay stepper and the Ping Pong switch.
float delayControlUnit (float height)
{
    return (height * 0.064f) * 0.8f;
}
} // namespace

juce::Rectangle<float> EditorLayout::knobSquare (Knob knob) const noexcept
{
    const auto& f = knobFractions[static_cast<size_t> (knob)];
    // Keeps the knob square within both fractions. For example, the main knob at 903 x 529 takes
    // min(182.54, 178.75).
    const float side = juce::jmin (height * f.h, width * f.w);
    return { width * f.x, height * f.y, side, side };
}

juce::Rectangle<int> EditorLayout::sectionButton (Section section) const noexcept
{
    const auto& place = sectionPlaces[static_cast<size_t> (section)];
    // Centred on the place's fractions, then moved down by drop times the button height. The eq
    // button at 903 x 529 comes to 422, 57, 96, 69.
    const float bw = 0.106f * width;
    const float bh = 0.13f * height;
    return rounded (place.x * width - bw / 2.0f, place.y * height + place.drop * bh - bh / 2.0f, bw, bh);
}

juce::Rectangle<int> EditorLayout::reverbButton (int index) const noexcept
{
    constexpr float xs[] = { 0.5935f, 0.702f, 0.809f, 0.915f };
    // index runs from 0 to 3, left to right. Every reverb button has the same size and top.
    return rounded (xs[index] * width, 0.856f * height, fraction (43.5, designWidth) * width,
                    fraction (27, designHeight) * height);
}

juce::Rectangle<int> EditorLayout::delayStepper() const noexcept
{
    const float W = width, H = height;
    const float w = delayControlUnit (H) * 4.0f;
    const float h = w * 0.34f;
    return rounded (0.925f * W - fraction (10, designWidth) * W - w / 2.0f, 0.647f * H - (0.033f * H) / 2.0f - h / 2.0f, w, h);
}

juce::Rectangle<int> EditorLayout::pingPongButton() const noexcept
{
    const float W = width, H = height;
    const float s = delayControlUnit (H) * 1.8f;
    return rounded (fraction (18, designWidth) * W + 0.925f * W - s / 2.0f, (0.033f * H) * 1.7f + 0.647f * H - s / 2.0f, s, s);
}

juce::Rectangle<int> EditorLayout::inputMeter() const noexcept { return fromDesignPixels (11, 510, 269, 9); }
juce::Rectangle<int> EditorLayout::outputMeter() const noexcept { return fromDesignPixels (646, 510, 248, 9); }
juce::Rectangle<int> EditorLayout::presetBar() const noexcept { return fromDesignPixels (555, 9, 339, 29); }
juce::Rectangle<int> EditorLayout::logoArea() const noexcept { return fromDesignPixels (782, 277, 89, 26); }

juce::Rectangle<int> EditorLayout::deesserLight() const noexcept
{
    // The diameter is 0.6% of the smaller dimension, rounded to an integer first, so the centre
    // offset uses the drawn size. At 903 x 529 that is 3 pixels.
    const int d = juce::roundToInt (juce::jmin (0.006f * height, 0.006f * width));
    const float half = static_cast<float> (d) / 2.0f;
    return { juce::roundToInt (0.595f * width - half), juce::roundToInt (0.29f * height - half), d, d };
}

juce::Rectangle<int> EditorLayout::fromDesignPixels (double x, double y, double w, double h) const noexcept
{
    // Each coordinate is turned into a fraction of its own design axis, then scaled and rounded.
    return rounded (fraction (x, designWidth) * width, fraction (y, designHeight) * height, fraction (w, designWidth) * width,
                    fraction (h, designHeight) * height);
}

juce::Rectangle<int> EditorLayout::bypassHotArea() const noexcept
{
    // Truncated toward zero, like the free bypassHotArea function, so both give the same rectangle
    // for the same size.
    return { static_cast<int> (width * 0.65f), static_cast<int> (height * 0.43f), static_cast<int> (width * 0.2f),
             static_cast<int> (height * 0.14f) };
}
} // namespace brumo
