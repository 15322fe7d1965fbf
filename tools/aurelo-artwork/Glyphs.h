#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace aurelo
{
// Small shapes that several pieces of the artwork share, as filled outlines.
class Glyphs
{
public:
    // The power symbol: an open ring with a bar through its gap.
    static juce::Path power (juce::Point<float> centre, float radius, float thickness);

    // An arc about a centre, angles in radians clockwise from twelve o'clock.
    static juce::Path arc (juce::Point<float> centre, float radius, float from, float to);

    static juce::Path circle (juce::Point<float> centre, float radius);

    // A smooth curve through the points (Catmull-Rom, as cubic segments).
    static void addSmoothCurve (juce::Path& path, const std::vector<juce::Point<float>>& points, bool startNewSubPath);
};
} // namespace aurelo
