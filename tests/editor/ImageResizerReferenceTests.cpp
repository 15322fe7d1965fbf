/*
 * Checks that brumo::resizeImageHighQuality gives exactly the bytes of the test reference resizer
 * on each instruction-set path. Random, constant, checkerboard and colour-above-alpha images,
 * clipped sub-images, and refused inputs each go through expectSameAsReference or a similar loop.
 * That helper computes the reference once and compares each path's result byte by byte with
 * firstDifference. A threaded test checks that concurrent calls still match.
 */
#include "editor/ImageResizer.h"
#include "tests/editor/reference/ImageResizerReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

// The product's resizer against the straightforward one it replaced: the same bytes
// for every input, on every instruction-set path.
namespace
{
using juce::Image;
using brumo::ResizerInstructionSet;

int channelsOf (Image::PixelFormat format)
{
    // ARGB is 4 bytes a pixel, RGB 3, and every other format, SingleChannel included, is counted
    // as 1.
    return format == Image::ARGB ? 4 : (format == Image::RGB ? 3 : 1);
}

std::string nameOf (Image::PixelFormat format)
{
    return format == Image::ARGB ? "ARGB" : (format == Image::RGB ? "RGB" : "SingleChannel");
}

// Raw random bytes, not necessarily valid premultiplied pixels: colours above their
// alpha and full 0/255 swings make the filters ring and clamp.
Image randomImage (Image::PixelFormat format, int width, int height, juce::Random& random)
{
    // The image is not cleared because the loop below writes every pixel byte of every row.
    Image image (format, width, height, false, juce::SoftwareImageType());
    const Image::BitmapData data (image, Image::BitmapData::writeOnly);

    // Rows are reached through getLinePointer, so any padding past width * channels in each line
    // is never written.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * channelsOf (format); ++x)
            data.getLinePointer (y)[x] = (uint8_t) random.nextInt (256);

    return image;
}

// The index of the first differing byte, or -1 when the images are equal.
int firstDifference (const Image& a, const Image& b)
{
    // A shape or format mismatch reports index 0, so it counts as a difference just like a changed
    // first byte.
    if (a.getFormat() != b.getFormat() || a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return 0;

    const Image::BitmapData da (a, Image::BitmapData::readOnly);
    const Image::BitmapData db (b, Image::BitmapData::readOnly);
    // Only the pixel bytes of a row are compared, not the line stride, so images with different
    // strides can still be equal.
    const int rowBytes = a.getWidth() * channelsOf (a.getFormat());

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < rowBytes; ++x)
            if (da.getLinePointer (y)[x] != db.getLinePointer (y)[x])
                return y * rowBytes + x;

    return -1;
}

// Every enumerator that nameOf knows, so each comparison runs on each of them.
const ResizerInstructionSet allPaths[] = { ResizerInstructionSet::best, ResizerInstructionSet::portable,
                                           ResizerInstructionSet::sse2, ResizerInstructionSet::avx2 };

std::string nameOf (ResizerInstructionSet path)
{
    switch (path)
    {
        case ResizerInstructionSet::best:     return "best";
        case ResizerInstructionSet::portable: return "portable";
        case ResizerInstructionSet::sse2:     return "sse2";
        case ResizerInstructionSet::avx2:     return "avx2";
    }
    // Reached only for a value outside the four listed enumerators, giving an empty name.
    return {};
}

void expectSameAsReference (const Image& source, int width, int height)
{
    // The reference result is computed once and reused for each path below.
    const auto expected = brumo::test::resizeImageHighQualityReference (source, width, height);
    ASSERT_TRUE (expected.isValid());

    for (const auto path : allPaths)
    {
        const auto result = brumo::resizeImageHighQuality (source, width, height, path);
        ASSERT_TRUE (result.isValid());
        // The message names format, sizes and path so a failing case can be found among the many
        // loops.
        EXPECT_EQ (firstDifference (result, expected), -1)
            << nameOf (source.getFormat()) << " " << source.getWidth() << "x" << source.getHeight() << " -> " << width
            << "x" << height << " on the " << nameOf (path) << " path";
    }
}

struct SizeCase
{
    int sourceWidth, sourceHeight, width, height;
};

// Ratios up, down and mixed, degenerate sizes, and widths whose rows end on, just
// before and just after the resizer's 64-value column blocks and 4-value tap groups.
const SizeCase sizeCases[] = {
    { 1, 1, 1, 1 },      { 1, 1, 7, 5 },      { 6, 5, 1, 1 },      { 1000, 1, 1, 1 },   { 1, 1000, 1, 1 },
    { 1, 1, 1000, 3 },   { 3, 1, 2, 1000 },   { 1000, 3, 1, 2 },   { 2, 1000, 3, 1 },   { 17, 13, 5, 4 },
    { 9, 7, 31, 23 },    { 40, 30, 13, 29 },  { 30, 40, 61, 7 },   { 12, 12, 12, 12 },  { 25, 19, 24, 20 },
    { 16, 9, 17, 8 },    { 15, 11, 64, 3 },   { 21, 22, 63, 66 },  { 63, 5, 65, 9 },    { 127, 33, 129, 31 },
    { 129, 70, 33, 140 }, { 300, 200, 150, 100 }, { 181, 106, 135, 79 }, { 257, 129, 96, 69 },
    { 660, 658, 42, 42 }, { 400, 300, 401, 301 }, { 97, 61, 390, 250 },
};

TEST (ImageResizerReference, RandomImagesMatchByteForByteAtEverySizeAndRatio)
{
    // A fixed seed makes the run reproducible; one generator serves all cases, so each case gets
    // different bytes.
    juce::Random random (1234);

    for (const auto format : { Image::ARGB, Image::RGB, Image::SingleChannel })
        for (const auto& s : sizeCases)
            expectSameAsReference (randomImage (format, s.sourceWidth, s.sourceHeight, random), s.width, s.height);
}

TEST (ImageResizerReference, EditorSizedRescalesMatchByteForByte)
{
    // The editor's heaviest cases in their own formats: a section button image and the
    // background at 100 %.
    juce::Random random (99);
    // A large ARGB shrink by about 16 times and an RGB halving.
    expectSameAsReference (randomImage (Image::ARGB, 1521, 1160, random), 96, 69);
    expectSameAsReference (randomImage (Image::RGB, 1806, 1058, random), 903, 529);
}

TEST (ImageResizerReference, ExtremeImagesMatchByteForByte)
{
    // Constant black and white, a one-pixel checkerboard of 0 and 255 (the strongest
    // ringing, which pushes values and alpha past the 8-bit range), and colours above
    // alpha.
    const auto fill = [] (Image::PixelFormat format, int width, int height, auto value)
    {
        Image image (format, width, height, false, juce::SoftwareImageType());
        const Image::BitmapData data (image, Image::BitmapData::writeOnly);
        // Writing through getPixelPointer per channel fills exactly the channels of each pixel.
        const int channels = channelsOf (format);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    data.getPixelPointer (x, y)[c] = (uint8_t) value (x, y, c);

        return image;
    };

    // A shrink by 3, an enlargement, a mixed ratio, and a tall narrow image squeezed into a wide
    // short one.
    const SizeCase cases[] = { { 90, 60, 30, 20 }, { 31, 17, 97, 61 }, { 64, 64, 50, 70 }, { 5, 200, 40, 3 } };

    for (const auto format : { Image::ARGB, Image::RGB, Image::SingleChannel })
        for (const auto& s : cases)
        {
            expectSameAsReference (fill (format, s.sourceWidth, s.sourceHeight, [] (int, int, int) { return 0; }),
                                   s.width, s.height);
            expectSameAsReference (fill (format, s.sourceWidth, s.sourceHeight, [] (int, int, int) { return 255; }),
                                   s.width, s.height);
            expectSameAsReference (fill (format, s.sourceWidth, s.sourceHeight,
                                         [] (int x, int y, int) { return ((x + y) & 1) ? 255 : 0; }),
                                   s.width, s.height);
            // Byte 3 exists only in ARGB pixels; it takes the values 0, 20, 40 or 60 while every
            // other byte is 255.
            expectSameAsReference (fill (format, s.sourceWidth, s.sourceHeight,
                                         [] (int x, int y, int c) { return c == 3 ? ((x ^ y) & 3) * 20 : 255; }),
                                   s.width, s.height);
        }
}

TEST (ImageResizerReference, SubImagesWithOddStridesAndOffsetsMatchByteForByte)
{
    // A clipped image reads through its parent's line stride from an unaligned start.
    juce::Random random (77);

    for (const auto format : { Image::ARGB, Image::RGB, Image::SingleChannel })
    {
        // Each format gets its own random parent, 203 by 157 pixels.
        const auto parent = randomImage (format, 203, 157, random);
        // An inner block, a one-pixel column at x 7, the single bottom-right pixel, and a two-row
        // strip.
        const juce::Rectangle<int> areas[] = { { 1, 3, 67, 45 }, { 7, 0, 1, 157 }, { 202, 156, 1, 1 }, { 13, 21, 190, 2 } };

        for (const auto& area : areas)
        {
            // The clipped image reads the parent's pixels with the parent's line stride, starting
            // at the area's corner.
            const auto sub = parent.getClippedImage (area);
            ASSERT_EQ (sub.getWidth(), area.getWidth());

            // Up, down and down to one pixel from each clipped area.
            for (const auto& size : { juce::Point<int> (23, 17), juce::Point<int> (131, 97), juce::Point<int> (1, 1) })
                expectSameAsReference (sub, size.x, size.y);
        }
    }
}

TEST (ImageResizerReference, ThreadsResizingAtOnceGetTheReferenceBytes)
{
    // Threads share the kept filter taps; more sizes than are kept, so that they are
    // replaced while other threads read them.
    juce::Random random (31);
    // One shared source that all threads read at the same time.
    const auto source = randomImage (Image::ARGB, 61, 47, random);
    std::vector<Image> expected;

    // All expected images are built before any thread starts; entry s - 1 holds the s by 2s + 1
    // result.
    for (int size = 1; size <= 24; ++size)
        expected.push_back (brumo::test::resizeImageHighQualityReference (source, size, 2 * size + 1));

    std::vector<int> mismatches (4, 0);
    std::vector<std::thread> threads;

    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&, i]
        {
            for (int round = 0; round < 5; ++round)
                for (int size = 1; size <= 24; ++size)
                {
                    // Each thread walks the 24 sizes in its own order; for i 1, size 5, round 2
                    // this gives (10 + 2) % 24 + 1 = 13, always within 1 to 24.
                    const int s = (size * (i + 1) + round) % 24 + 1;
                    const auto result = brumo::resizeImageHighQuality (source, s, 2 * s + 1);
                    // Each thread adds only to its own slot, so the counters need no locking.
                    mismatches[(size_t) i] += firstDifference (result, expected[(size_t) s - 1]) != -1;
                }
        });

    // Every thread is joined before the counts are read.
    for (auto& t : threads)
        t.join();

    for (const auto m : mismatches)
        EXPECT_EQ (m, 0);
}

TEST (ImageResizerReference, EveryPathRefusesWhatTheReferenceRefuses)
{
    // Refused and accepted cases side by side: each path must refuse exactly where the
    // reference does, and where both accept, give its bytes.
    juce::Random random (5);
    const auto argb = randomImage (Image::ARGB, 8, 8, random);
    const auto rgb = randomImage (Image::RGB, 3, 9, random);
    const auto single = randomImage (Image::SingleChannel, 1, 1, random);
    // A clipped area one pixel wide and seven tall.
    const auto sub = randomImage (Image::ARGB, 20, 20, random).getClippedImage ({ 3, 4, 1, 7 });
    // An image whose pixel format is UnknownFormat.
    const Image unknownFormat (Image::UnknownFormat, 4, 4, true, juce::SoftwareImageType());

    struct Case
    {
        const char* what;
        Image source;
        int width, height;
    };
    const Case cases[] = {
        { "null source", Image(), 10, 10 },
        { "null source, 1 x 1", Image(), 1, 1 },
        { "zero width", argb, 0, 5 },
        { "zero height", rgb, 5, 0 },
        { "zero size", single, 0, 0 },
        { "negative height", argb, 5, -1 },
        { "negative width", single, -3, 4 },
        { "most negative size", rgb, std::numeric_limits<int>::min(), std::numeric_limits<int>::min() },
        { "unknown pixel format", unknownFormat, 4, 4 },
        { "1 x 1 from ARGB", argb, 1, 1 },
        { "1 x 1 from a single pixel", single, 1, 1 },
        { "tall from RGB", rgb, 1, 40 },
        { "wide from a single pixel", single, 33, 1 },
        { "from a one-pixel-wide sub-image", sub, 5, 5 },
    };

    for (const auto& c : cases)
    {
        // The reference may return a null image here; that null is what each path must also give.
        const auto expected = brumo::test::resizeImageHighQualityReference (c.source, c.width, c.height);

        for (const auto path : allPaths)
        {
            SCOPED_TRACE (std::string (c.what) + " to " + std::to_string (c.width) + "x" + std::to_string (c.height)
                          + " on the " + nameOf (path) + " path");
            const auto result = brumo::resizeImageHighQuality (c.source, c.width, c.height, path);
            // Both refuse or both accept; ASSERT stops this case at the first disagreement.
            ASSERT_EQ (result.isNull(), expected.isNull());

            // Bytes are compared only when both results exist.
            if (! expected.isNull())
            {
                EXPECT_EQ (firstDifference (result, expected), -1);
            }
        }
    }
}
} // namespace
