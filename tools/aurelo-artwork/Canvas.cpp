/*
 * Draws design-unit paths into one image through a single affine transform and one Graphics
 * context. Fills and strokes map the path and its fill type by that same transform. Shadows and
 * inner shadows draw a white mask of the shape into a single-channel image that covers only the
 * pixels they touch, blur it with SoftBlur, and paint it in a colour. Clip changes are wrapped in
 * saveState/restoreState, so later drawing is not clipped; the Canvas keeps a reference to the
 * image and must not outlive it.
 */
#include "tools/aurelo-artwork/Canvas.h"

#include "tools/aurelo-artwork/SoftBlur.h"

#include <cmath>

namespace aurelo
{
Canvas::Canvas (juce::Image& image, juce::AffineTransform designToPixels)
    : target (image), g (image), transform (designToPixels)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
}

float Canvas::pixelsPerUnit() const
{
    // The square root of the absolute determinant is the geometric mean of the two axis scales: a
    // uniform 2x scale gives 2, and a 2 by 3 scale gives about 2.45.
    return std::sqrt (std::abs (transform.getDeterminant()));
}

void Canvas::fill (const juce::Path& shape, const juce::FillType& fill)
{
    // Gradient coordinates are in design units, so they go through the same transform as the path.
    g.setFillType (fill.transformed (transform));
    g.fillPath (shape, transform);
}

void Canvas::fill (const juce::Path& shape, juce::Colour colour)
{
    fill (shape, juce::FillType (colour));
}

void Canvas::stroke (const juce::Path& shape, float width, const juce::FillType& fill,
                     juce::PathStrokeType::EndCapStyle ends)
{
    // Stroked in pixels: the stroker flattens curves to a fixed tolerance in the
    // units it is given, which would show facets on shapes drawn in small units.
    auto pixels = shape;
    pixels.applyTransform (transform);
    juce::Path outline;
    // Width is given in design units, so it is scaled to pixels; under an uneven transform this
    // uses the mean scale.
    juce::PathStrokeType (width * pixelsPerUnit(), juce::PathStrokeType::curved, ends).createStrokedPath (outline, pixels);
    g.setFillType (fill.transformed (transform));
    // The outline is already in pixels, so it is filled with no transform.
    g.fillPath (outline);
}

void Canvas::drawBlurredMask (const juce::Path& maskShape, juce::Rectangle<int> area, juce::Colour colour, float sigmaPixels)
{
    // Areas under 3 pixels either way are skipped, including ones that lie wholly off the image
    // and intersect to nothing.
    area = area.getIntersection (target.getBounds());
    if (area.getWidth() < 3 || area.getHeight() < 3)
        return;

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics maskGraphics (mask);
        maskGraphics.setColour (juce::Colours::white);
        // The mask shape is in image pixels and is shifted so the area's corner becomes the mask's
        // origin.
        maskGraphics.fillPath (maskShape, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
    }
    SoftBlur::apply (mask, sigmaPixels);
    g.setColour (colour);
    // With the alpha-fill flag set, the mask's alpha is painted in the current colour.
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}

void Canvas::shadow (const juce::Path& shape, juce::Colour colour, float sigma, juce::Point<float> offset)
{
    auto pixels = shape;
    pixels.applyTransform (juce::AffineTransform::translation (offset).followedBy (transform));
    const auto sigmaPixels = sigma * pixelsPerUnit();
    // A margin of three sigma plus 2 pixels leaves room for the blur's tail: sigma 1.5 units at 2
    // pixels per unit gives an 11-pixel margin.
    const auto area = pixels.getBounds().expanded (3.0f * sigmaPixels + 2.0f).getSmallestIntegerContainer();
    drawBlurredMask (pixels, area, colour, sigmaPixels);
}

void Canvas::innerShadow (const juce::Path& shape, juce::Colour colour, float sigma, juce::Point<float> offset)
{
    auto pixels = shape;
    pixels.applyTransform (transform);
    const auto sigmaPixels = sigma * pixelsPerUnit();
    const auto area = pixels.getBounds().expanded (3.0f * sigmaPixels + 2.0f).getSmallestIntegerContainer();

    // Everything around the shape, moved by the offset, blurred and kept inside.
    auto surround = shape;
    surround.applyTransform (juce::AffineTransform::translation (offset).followedBy (transform));
    juce::Path outside;
    // The rectangle plus the shifted shape under even-odd winding is the rectangle with a hole
    // shaped like the shape. The rectangle reaches past the mask, so the mask is white everywhere
    // but the hole.
    outside.addRectangle (area.toFloat().expanded (4.0f * sigmaPixels + 4.0f));
    outside.addPath (surround);
    outside.setUsingNonZeroWinding (false);

    g.saveState();
    // Clipping to the unshifted shape keeps only the part inside it, so the offset darkens one
    // inner edge.
    g.reduceClipRegion (pixels);
    drawBlurredMask (outside, area, colour, sigmaPixels);
    g.restoreState();
}

void Canvas::clipped (const juce::Path& shape, const std::function<void()>& draw)
{
    auto pixels = shape;
    pixels.applyTransform (transform);
    g.saveState();
    g.reduceClipRegion (pixels);
    draw();
    g.restoreState();
}
} // namespace aurelo
