#pragma once

#include <juce_graphics/juce_graphics.h>

namespace aurelo
{
// A near-Gaussian blur of a single-channel mask: three box passes each way, in
// integer arithmetic so the result is the same bytes on every run. Its cost does
// not grow with the radius, so wide soft shadows stay cheap on large images.
class SoftBlur
{
public:
    static void apply (juce::Image& mask, float sigma);

private:
    static void boxPass (juce::uint8* data, int count, int stride, int radius, std::vector<juce::uint32>& scratch);
};
} // namespace aurelo
