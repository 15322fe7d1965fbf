/*
 * Scales the fixed fractions of the bypass hot area to a size. For 903 x 529 it gives 586, 227,
 * 180, 74.
 */
#include "editor/BypassHotArea.h"

namespace brumo
{
juce::Rectangle<int> bypassHotArea (int width, int height) noexcept
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    const auto x0 = static_cast<int> (w * 0.65f);
    const auto y0 = static_cast<int> (h * 0.43f);
    return { x0, y0, static_cast<int> (w * 0.2f), static_cast<int> (h * 0.14f) };
}
} // namespace brumo
