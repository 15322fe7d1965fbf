/*
 * Blurs a single-channel mask in place. apply derives a box radius from sigma, then runs three
 * rounds, each a horizontal pass over every row followed by a vertical pass over every column.
 * boxPass copies one line into scratch, sized for the longer side, so it can read the original
 * values while it overwrites them.
 */
#include "tools/aurelo-artwork/SoftBlur.h"

#include <cmath>

namespace aurelo
{
void SoftBlur::apply (juce::Image& mask, float sigma)
{
    jassert (mask.getFormat() == juce::Image::SingleChannel);
    if (sigma < 0.5f)
        return;

    // Three boxes of width 2r + 1 have the variance of a Gaussian of this sigma.
    const auto radius = juce::jmax (1, (int) std::lround ((std::sqrt (4.0f * sigma * sigma + 1.0f) - 1.0f) * 0.5f));
    juce::Image::BitmapData bits (mask, juce::Image::BitmapData::readWrite);
    std::vector<juce::uint32> scratch ((size_t) juce::jmax (bits.width, bits.height));

    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < bits.height; ++y)
            boxPass (bits.getLinePointer (y), bits.width, bits.pixelStride, radius, scratch);
        for (int x = 0; x < bits.width; ++x)
            boxPass (bits.getPixelPointer (x, 0), bits.height, bits.lineStride, radius, scratch);
    }
}

void SoftBlur::boxPass (juce::uint8* data, int count, int stride, int radius, std::vector<juce::uint32>& scratch)
{
    for (int i = 0; i < count; ++i)
        scratch[(size_t) i] = data[i * stride];

    // Outside the image counts as empty, so shadows fade at the borders.
    const auto width = (juce::uint32) (2 * radius + 1);
    juce::uint32 sum = 0;
    // The first window covers samples 0 to radius, since samples left of the start count as zero.
    // The count check keeps it inside lines shorter than the radius.
    for (int i = 0; i <= radius && i < count; ++i)
        sum += scratch[(size_t) i];

    for (int i = 0; i < count; ++i)
    {
        // The sum is always divided by the full box width, with rounding to nearest, so values
        // near the ends fall toward zero.
        data[i * stride] = (juce::uint8) ((sum + width / 2) / width);
        // The window slides by one: it adds the sample entering on the right and drops the one
        // leaving on the left.
        const auto entering = i + radius + 1;
        const auto leaving = i - radius;
        if (entering < count)
            sum += scratch[(size_t) entering];
        if (leaving >= 0)
            sum -= scratch[(size_t) leaving];
    }
}
} // namespace aurelo
