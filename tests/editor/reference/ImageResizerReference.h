#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brumo::test
{
/** The high-quality resizer as it ran before its blocked, wider-vector path, kept as
    the reference that the product's resizer must match byte for byte: the vertical
    pass reads the 8-bit source afresh for every tap of every output row.

    Separable Lanczos-3, widened by the ratio when shrinking; every channel filtered
    on its own in the image's byte order; edges mirrored about the edge pixel; ARGB
    pixels kept valid premultiplied; rounded and clamped to 8 bits. Null for a null
    source, a target under 1 x 1 or a format other than ARGB, RGB and SingleChannel. */
juce::Image resizeImageHighQualityReference (const juce::Image& source, int width, int height);
} // namespace brumo::test
