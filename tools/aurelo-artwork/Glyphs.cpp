/*
 * Builds paths shared by the artwork: a power-symbol outline, arcs, circles, and a smooth curve
 * that passes through given points.
 */
#include "tools/aurelo-artwork/Glyphs.h"

namespace aurelo
{
juce::Path Glyphs::power (juce::Point<float> centre, float radius, float thickness)
{
    // Angles run clockwise from 12 o'clock, so the ring's opening is at the top and 1.44 radians
    // wide.
    constexpr auto gap = 0.72f; // half the opening at the top, radians
    juce::Path ring = arc (centre, radius, gap, juce::MathConstants<float>::twoPi - gap);
    juce::Path bar;
    // The bar runs from 1.18 radii above the centre down to 0.18 above, standing out of the gap.
    bar.startNewSubPath (centre.x, centre.y - radius * 1.18f);
    bar.lineTo (centre.x, centre.y - radius * 0.18f);

    // Stroked at a large scale and shrunk back, so the stroker's fixed flattening
    // tolerance does not show on small symbols.
    const auto factor = 64.0f / radius;
    // Scales about the centre so the radius becomes 64; radius must be above zero. For radius 8
    // the factor is 8.
    const auto up = juce::AffineTransform::scale (factor, factor, centre.x, centre.y);
    ring.applyTransform (up);
    bar.applyTransform (up);
    const juce::PathStrokeType stroke (thickness * factor, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path outline, ringOutline, barOutline;
    stroke.createStrokedPath (ringOutline, ring);
    stroke.createStrokedPath (barOutline, bar);
    outline.addPath (ringOutline);
    outline.addPath (barOutline);
    outline.applyTransform (up.inverted());
    return outline;
}

juce::Path Glyphs::arc (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Path Glyphs::circle (juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse (centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
    return p;
}
void Glyphs::addSmoothCurve (juce::Path& path, const std::vector<juce::Point<float>>& points, bool startNewSubPath)
{
    if (points.empty())
        return;
    if (startNewSubPath)
        path.startNewSubPath (points.front());
    else
        path.lineTo (points.front());

    const auto n = points.size();
    // Catmull-Rom segments as Béziers, with control points p1 + (p2 − p0)/6 and p2 − (p3 − p1)/6.
    // The end points stand in for their missing neighbours, and a single point adds only a move or
    // a line.
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const auto p0 = points[i == 0 ? 0 : i - 1];
        const auto p1 = points[i];
        const auto p2 = points[i + 1];
        const auto p3 = points[juce::jmin (i + 2, n - 1)];
        path.cubicTo (p1 + (p2 - p0) / 6.0f, p2 - (p3 - p1) / 6.0f, p2);
    }
}
} // namespace aurelo
