#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace aurelo
{
// Drawing onto one bitmap in design units: every shape, fill and shadow is given
// in the artwork's own coordinates and mapped to pixels by one transform, so a
// piece drawn for the 903 x 529 design lands on its 2x bitmap (or any other) exactly.
class Canvas
{
public:
    Canvas (juce::Image& target, juce::AffineTransform designToPixels);

    void fill (const juce::Path& shape, const juce::FillType& fill);
    void fill (const juce::Path& shape, juce::Colour colour);
    void stroke (const juce::Path& shape, float width, const juce::FillType& fill,
                 juce::PathStrokeType::EndCapStyle ends = juce::PathStrokeType::rounded);

    // A soft shadow (or, with no offset and a light colour, a glow) of the shape,
    // blurred by sigma design units.
    void shadow (const juce::Path& shape, juce::Colour colour, float sigma, juce::Point<float> offset = {});

    // The shadow that the surroundings cast inside the shape: a recess.
    void innerShadow (const juce::Path& shape, juce::Colour colour, float sigma, juce::Point<float> offset);

    // Runs the drawing with everything outside the shape masked off.
    void clipped (const juce::Path& shape, const std::function<void()>& draw);

    float pixelsPerUnit() const;
    juce::Image& image() { return target; }

private:
    void drawBlurredMask (const juce::Path& maskShape, juce::Rectangle<int> area, juce::Colour colour, float sigmaPixels);

    juce::Image& target;
    juce::Graphics g;
    juce::AffineTransform transform;
};
} // namespace aurelo
