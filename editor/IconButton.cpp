/*
 * Two recoloured copies of one icon are built at construction; painting picks the pressed or
 * normal copy and fits it, centred, inside a two-pixel margin.
 */
#include "editor/IconButton.h"

namespace brumo
{
// Amber 0xffffaf06 at 40 % alpha; while pressed also darkened by 0.4 (each channel
// times 1 / 1.4, truncated).
const juce::Colour IconButton::normalColour (0x66ffaf06);
const juce::Colour IconButton::downColour (0x66b67d04);

// The copy reads normalDrawable, so it relies on normalDrawable being declared, and thus
// initialised, before downDrawable.
IconButton::IconButton (std::unique_ptr<juce::Drawable> drawable)
    : juce::Button ("Button"),
      normalDrawable (std::move (drawable)),
      downDrawable (normalDrawable != nullptr ? normalDrawable->createCopy() : nullptr)
{
    if (normalDrawable != nullptr)
        normalDrawable->replaceColour (juce::Colours::black, normalColour);

    if (downDrawable != nullptr)
        downDrawable->replaceColour (juce::Colours::black, downColour);
}

IconButton::~IconButton() = default;

void IconButton::paintButton (juce::Graphics& g, bool /*shouldDrawButtonAsHighlighted*/, bool shouldDrawButtonAsDown)
{
    auto* drawable = shouldDrawButtonAsDown ? downDrawable.get() : normalDrawable.get();
    // A null icon paints nothing.
    if (drawable == nullptr)
        return;

    // Inset two pixels per side; jmax keeps a 3-pixel-wide button at width 0 instead of -1.
    const juce::Rectangle<float> area (2.0f, 2.0f,
                                       static_cast<float> (juce::jmax (getWidth() - 4, 0)),
                                       static_cast<float> (juce::jmax (getHeight() - 4, 0)));
    drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace brumo
