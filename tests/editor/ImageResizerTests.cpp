/*
 * Checks brumo::resizeImageHighQuality against properties of a Lanczos-3 filter rather than exact
 * bytes. Images come from makeImage or randomImage. referenceResize evaluates the full
 * two-dimensional filter in double precision, with mirrored edges and premultiplied-alpha limits.
 * Results must stay within one level of it. Other tests cover format and size, refused input,
 * constant images at extreme ratios, aliasing of a fine checkerboard, ringing at an enlarged step,
 * and colour near transparent edges.
 */
#include "editor/ImageResizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using juce::Image;

int channelsOf (Image::PixelFormat format)
{
    // ARGB 4 bytes, RGB 3, any other format 1.
    return format == Image::ARGB ? 4 : (format == Image::RGB ? 3 : 1);
}

// Raw bytes of pixel (x, y), channel c, in the image's own byte order.
uint8_t byteAt (const Image& image, int x, int y, int c)
{
    // A fresh read-only view for each byte; simple but slow, so it suits the small images used
    // here.
    const Image::BitmapData data (image, Image::BitmapData::readOnly);
    return data.getPixelPointer (x, y)[c];
}

// Fills an image with bytes from a function of (x, y, channel); ARGB images get a
// valid premultiplied pixel (colour bytes never above alpha).
template <typename Fn>
Image makeImage (Image::PixelFormat format, int width, int height, Fn value)
{
    Image image (format, width, height, true, juce::SoftwareImageType());
    Image::BitmapData data (image, Image::BitmapData::writeOnly);
    const int channels = channelsOf (format);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                data.getPixelPointer (x, y)[c] = (uint8_t) value (x, y, c);

    // This second pass runs after all bytes are set, so each colour byte is cut down to its
    // pixel's byte 3.
    if (format == Image::ARGB)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    data.getPixelPointer (x, y)[c] = std::min (data.getPixelPointer (x, y)[c], data.getPixelPointer (x, y)[3]);

    return image;
}

Image randomImage (Image::PixelFormat format, int width, int height, int seed)
{
    juce::Random random (seed);
    // The lambda ignores its coordinates, so the image holds the generator's sequence in row,
    // column, channel order.
    return makeImage (format, width, height, [&] (int, int, int) { return random.nextInt (256); });
}

// Mirrors an index about the edge samples.
int mirrored (int i, int size)
{
    // A one-pixel edge maps every index to 0, which also keeps the loop below from cycling.
    if (size == 1)
        return 0;
    // Reflects without repeating the edge pixel: with size 5, -2 gives 2, 6 gives 8 - 6 = 2, and 9
    // gives -1 then 1.
    while (i < 0 || i >= size)
        i = i < 0 ? -i : 2 * (size - 1) - i;
    return i;
}

// The filter written out directly: Lanczos-3, widened by the ratio when shrinking,
// sampled at pixel centres, edges mirrored about the edge pixel, weights normalised.
double referenceKernel (double x)
{
    constexpr double pi = 3.14159265358979323846;
    x = std::abs (x);
    // The limit at 0 is 1; returning it directly avoids dividing 0 by 0.
    if (x < 1e-12)
        return 1.0;
    // The kernel is zero outside a radius of 3.
    if (x >= 3.0)
        return 0.0;
    return std::sin (pi * x) / (pi * x) * std::sin (pi * x / 3.0) / (pi * x / 3.0);
}

// Straightforward double-precision 2-D evaluation: every output pixel sums the
// product kernel over its whole two-dimensional support.
Image referenceResize (const Image& source, int width, int height)
{
    const int sw = source.getWidth(), sh = source.getHeight();
    const int channels = channelsOf (source.getFormat());
    // Scale factors are output over source size; fx and fy stay 1 when enlarging and fall below 1
    // when shrinking.
    const double sx = (double) width / sw, sy = (double) height / sh;
    const double fx = std::min (sx, 1.0), fy = std::min (sy, 1.0);

    Image result (source.getFormat(), width, height, true, juce::SoftwareImageType());
    Image::BitmapData out (result, Image::BitmapData::writeOnly);
    const Image::BitmapData in (source, Image::BitmapData::readOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Pixel centres map back to source coordinates: shrinking 90 to 30, x 0 gives 0.5 * 3
            // - 0.5 = 1.0.
            const double cx = (x + 0.5) / sx - 0.5, cy = (y + 0.5) / sy - 0.5;
            double sum[4] = {}, norm = 0.0;

            // The support radius in source pixels is 3 / f, so a shrink by 3 spans 9 source pixels
            // on each side of the centre.
            for (int j = (int) std::floor (cy - 3.0 / fy); j <= (int) std::ceil (cy + 3.0 / fy); ++j)
                for (int i = (int) std::floor (cx - 3.0 / fx); i <= (int) std::ceil (cx + 3.0 / fx); ++i)
                {
                    // The 2-D weight is the product of one kernel in x and one in y.
                    const double w = referenceKernel ((i - cx) * fx) * referenceKernel ((j - cy) * fy);
                    const auto* p = in.getPixelPointer (mirrored (i, sw), mirrored (j, sh));
                    for (int c = 0; c < channels; ++c)
                        sum[c] += w * p[c];
                    // Dividing by the summed weights makes the weights add to 1, so a constant
                    // image stays constant.
                    norm += w;
                }

            // norm is nonzero for these cases because the weight at the nearest pixels dominates.
            for (int c = 0; c < channels; ++c)
                sum[c] /= norm;

            // A premultiplied pixel whose alpha rang past 255 is scaled back whole.
            if (channels == 4 && sum[3] > 255.0)
            {
                // Scaling all four channels by one factor keeps the colour-to-alpha ratios while
                // bringing alpha to 255.
                const double scale = 255.0 / sum[3];
                for (int c = 0; c < 4; ++c)
                    sum[c] *= scale;
            }

            // Colour is capped at alpha, so the result is a valid premultiplied pixel.
            if (channels == 4)
                for (int c = 0; c < 3; ++c)
                    sum[c] = std::min (sum[c], sum[3]);

            // Rounding to nearest and clamping to 0 to 255 turns negative or too-large ringing
            // into valid bytes.
            for (int c = 0; c < channels; ++c)
                out.getPixelPointer (x, y)[c] = (uint8_t) std::clamp ((int) std::lround (sum[c]), 0, 255);
        }

    return result;
}

int maxByteDifference (const Image& a, const Image& b)
{
    int worst = 0;
    // Both images must be at least as large as a; the loops follow a's size and format.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            for (int c = 0; c < channelsOf (a.getFormat()); ++c)
                worst = std::max (worst, std::abs ((int) byteAt (a, x, y, c) - (int) byteAt (b, x, y, c)));
    return worst;
}

struct SizeCase
{
    int sourceWidth, sourceHeight, width, height;
};

// Shrinks, enlargements, mixed ratios, an equal size and one-pixel images, kept small for the slow
// reference.
const SizeCase referenceCases[] = {
    { 17, 13, 5, 4 },  { 9, 7, 31, 23 },  { 40, 30, 13, 29 }, { 30, 40, 61, 7 }, { 1, 1, 3, 2 },
    { 6, 5, 1, 1 },    { 2, 3, 7, 1 },    { 12, 12, 12, 12 }, { 25, 19, 24, 20 }, { 64, 48, 21, 16 },
};

TEST (ImageResizer, KeepsPixelFormatAndExactSize)
{
    for (auto format : { Image::ARGB, Image::RGB, Image::SingleChannel })
        for (const auto& s : referenceCases)
        {
            const auto result = brumo::resizeImageHighQuality (randomImage (format, s.sourceWidth, s.sourceHeight, 1),
                                                               s.width, s.height);
            ASSERT_TRUE (result.isValid());
            EXPECT_EQ (result.getFormat(), format);
            EXPECT_EQ (result.getWidth(), s.width);
            EXPECT_EQ (result.getHeight(), s.height);
        }
}

TEST (ImageResizer, RefusesNullSourcesAndEmptyTargets)
{
    // A null source is refused, as is UnknownFormat on the next line.
    EXPECT_TRUE (brumo::resizeImageHighQuality (Image(), 10, 10).isNull());
    EXPECT_TRUE (brumo::resizeImageHighQuality (Image (Image::UnknownFormat, 4, 4, true), 2, 2).isNull());

    const auto source = randomImage (Image::ARGB, 8, 8, 2);
    // A zero or negative width or height also gives a null image.
    EXPECT_TRUE (brumo::resizeImageHighQuality (source, 0, 5).isNull());
    EXPECT_TRUE (brumo::resizeImageHighQuality (source, 5, 0).isNull());
    EXPECT_TRUE (brumo::resizeImageHighQuality (source, -3, 5).isNull());
}

TEST (ImageResizer, MatchesDirectTwoDimensionalFilter)
{
    int seed = 10;
    for (auto format : { Image::ARGB, Image::RGB, Image::SingleChannel })
        for (const auto& s : referenceCases)
        {
            const auto source = randomImage (format, s.sourceWidth, s.sourceHeight, ++seed);
            const auto result = brumo::resizeImageHighQuality (source, s.width, s.height);
            // A difference of one level is allowed between the resizer and the double-precision
            // reference.
            EXPECT_LE (maxByteDifference (result, referenceResize (source, s.width, s.height)), 1)
                << "format " << (int) format << ", " << s.sourceWidth << "x" << s.sourceHeight << " -> " << s.width
                << "x" << s.height;
        }
}

TEST (ImageResizer, ConstantImageStaysConstantAtEverySizeAndRatio)
{
    // Extreme ratios: 1 to 1000 wide, 1000 to 1, and 4000 by 4000 both down to 3 by 2 and up from
    // 1 by 1.
    const SizeCase cases[] = { { 1, 1, 1, 1 },     { 1, 1, 1000, 3 },  { 1000, 2, 1, 1 },     { 3, 1000, 2, 1 },
                               { 1, 1000, 7, 1 }, { 660, 658, 42, 42 }, { 37, 23, 1000, 2 }, { 4000, 4000, 3, 2 },
                               { 1, 1, 4000, 4000 } };

    for (auto format : { Image::ARGB, Image::RGB, Image::SingleChannel })
        for (const auto& s : cases)
        {
            // For example, 4000 by 4000 to 3 by 2 adds up to over a million pixels, so only ARGB
            // runs it.
            if (format != Image::ARGB && s.sourceWidth * s.sourceHeight + s.width * s.height > 1000000)
                continue; // the big sizes once are enough

            // Every channel holds its own value; with one channel only 30 is used.
            const int value[4] = { 30, 120, 201, 233 };
            // In ARGB the colour bytes are already no higher than byte 3, so the clamp in
            // makeImage changes nothing.
            const auto source = makeImage (format, s.sourceWidth, s.sourceHeight,
                                           [&] (int, int, int c) { return value[c]; });
            const auto result = brumo::resizeImageHighQuality (source, s.width, s.height);
            ASSERT_TRUE (result.isValid());
            ASSERT_EQ (result.getWidth(), s.width);
            ASSERT_EQ (result.getHeight(), s.height);

            const Image::BitmapData data (result, Image::BitmapData::readOnly);
            int wrong = 0;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    for (int c = 0; c < channelsOf (format); ++c)
                        wrong += data.getPixelPointer (x, y)[c] != value[c];

            EXPECT_EQ (wrong, 0) << "format " << (int) format << ", " << s.sourceWidth << "x" << s.sourceHeight
                                 << " -> " << s.width << "x" << s.height;
        }
}

TEST (ImageResizer, OnePixelCheckerboardShrunkByThreeLeavesAlmostNoAliasing)
{
    for (auto format : { Image::ARGB, Image::RGB, Image::SingleChannel })
    {
        // Neighbouring pixels alternate 0 and 255, above the Nyquist limit after the shrink by 3.
        const auto source = makeImage (format, 90, 60, [] (int x, int y, int) { return ((x + y) & 1) ? 255 : 0; });
        const auto result = brumo::resizeImageHighQuality (source, 30, 20);

        int worst = 0;
        // |2b - 255| is 1 for 127 or 128 and at least 3 for any other byte, so the bound of 2
        // allows only those two values.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                for (int c = 0; c < channelsOf (format); ++c)
                    worst = std::max (worst, std::abs (2 * byteAt (result, x, y, c) - 255));

        // A pattern above the new Nyquist limit must average out to mid-grey (127 or
        // 128, borders included); bilinear scaling leaves the full 0/255 swing here.
        EXPECT_LE (worst, 2 * 1) << "format " << (int) format;
    }
}

TEST (ImageResizer, UpscaledStepEdgeStaysInPlaceWithBoundedRinging)
{
    const auto source = makeImage (Image::SingleChannel, 16, 4, [] (int x, int, int) { return x < 8 ? 64 : 192; });
    // A fourfold enlargement: output x 31 and 32 map to source 7.375 and 7.625, symmetric about
    // 7.5, between the two levels.
    const auto result = brumo::resizeImageHighQuality (source, 64, 16);

    for (int y = 0; y < 16; ++y)
    {
        // Source edge at x = 8 maps to output x = 32: symmetric about the midpoint there.
        EXPECT_NEAR ((int) byteAt (result, 31, y, 0) + (int) byteAt (result, 32, y, 0), 256, 1);
        // The sum near 64 + 192 = 256 shows the step stays centred; these checks keep each side on
        // its own level.
        EXPECT_LT (byteAt (result, 31, y, 0), 128);
        EXPECT_GT (byteAt (result, 32, y, 0), 128);

        for (int x = 0; x < 64; ++x)
        {
            // Lanczos-3 overshoots a step by at most 11.8 % of its height.
            EXPECT_GE (byteAt (result, x, y, 0), 64 - 16);
            // The step is 128 high; 11.8 % of that is about 15, within the allowed margin of 16.
            EXPECT_LE (byteAt (result, x, y, 0), 192 + 16);
        }

        // Far from the edge the flat levels come back exactly.
        EXPECT_EQ (byteAt (result, 0, y, 0), 64);
        // Output x 63 maps to source 15.375, whose whole support mirrors into columns 12 to 15,
        // all 192; x 0 likewise sees only 64.
        EXPECT_EQ (byteAt (result, 63, y, 0), 192);
    }
}

TEST (ImageResizer, TransparentBordersDoNotBleedDarkFringes)
{
    const juce::Colour colour (200, 150, 20);
    Image source (Image::ARGB, 48, 48, true, juce::SoftwareImageType());
    {
        // The Graphics object is destroyed at the end of this block, so the ellipse is fully drawn
        // before the image is resized.
        juce::Graphics g (source);
        g.setColour (colour);
        g.fillEllipse (8.0f, 8.0f, 32.0f, 32.0f);
    }

    for (const auto size : { 13, 31, 97 })
    {
        const auto result = brumo::resizeImageHighQuality (source, size, size);
        int checked = 0;

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto pixel = result.getPixelAt (x, y); // un-premultiplied
                // Nearly transparent pixels are skipped because their colour has almost no
                // precision left.
                if (pixel.getAlpha() < 24)
                    continue;

                // 8-bit premultiplied storage alone costs up to 255 / alpha levels.
                const int tolerance = 2 + 255 / pixel.getAlpha();
                // At alpha 24 the tolerance is 2 + 10 = 12 levels; at alpha 255 it is 3.
                EXPECT_NEAR (pixel.getRed(), colour.getRed(), tolerance) << size << ": " << x << "," << y;
                EXPECT_NEAR (pixel.getGreen(), colour.getGreen(), tolerance) << size << ": " << x << "," << y;
                EXPECT_NEAR (pixel.getBlue(), colour.getBlue(), tolerance) << size << ": " << x << "," << y;
                ++checked;
            }

        // The ellipse is 32 of 48 pixels across, about 35 % of the image, so more than a quarter
        // of the pixels must pass the alpha check.
        EXPECT_GT (checked, size * size / 4);
    }
}
} // namespace
