/*
 * Draws the activity light and repaints it only when its stored level changes noticeably; paint
 * chooses between a lit amber dot with an outer glow and an unlit dot.
 */
#include "editor/LedIndicator.h"

#include <cmath>

namespace brumo
{
LedIndicator::~LedIndicator() = default;

void LedIndicator::setLevel (float x)
{
    x = juce::jlimit (0.0f, 1.0f, x);
    if (std::abs (level - x) > 0.01f)
    {
        level = x;
        repaint();
    }
}

void LedIndicator::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const juce::Colour amber (static_cast<juce::uint8> (255), static_cast<juce::uint8> (200), static_cast<juce::uint8> (0));

    if (level > 0.01f)
    {
        // Alpha runs from 0.3 just above the threshold to 1.0 at full level, so level 0.5 gives
        // 0.65.
        g.setColour (amber.withAlpha (0.3f + 0.7f * level));
        g.fillEllipse (0.0f, 0.0f, w, h);
        // The glow reaches beyond the light's bounds; the framework clips it there.
        g.setColour (amber.withAlpha (0.2f * level));
        g.fillEllipse (-w / 2.0f, -h / 2.0f, 2.0f * w, 2.0f * h);
    }
    else
    {
        g.setColour (juce::Colour (0xff555555));
        g.fillEllipse (0.0f, 0.0f, w, h);
    }
}
} // namespace brumo
