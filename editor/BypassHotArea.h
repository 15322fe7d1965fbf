#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brumo
{
// The area of the main editor and of the bypass overlay that switches bypass: it
// lies over the product name. Each product is single precision, truncated toward
// zero; left and top edges are inside, right and bottom edges outside.
juce::Rectangle<int> bypassHotArea (int width, int height) noexcept;
} // namespace brumo
