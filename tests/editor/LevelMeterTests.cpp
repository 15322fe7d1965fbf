/*
 * Checks the level meter by painting it into off-screen ARGB images and counting amber pixels
 * along the middle row. Each test fills a LevelMeasurement, hands it to a LevelMeter with an
 * anchor of 1 or 0, sizes the meter and paints it. The meter moves toward the measured rms one
 * step per paint, so settledFrame paints many times and keeps only the last frame. The fill is
 * then compared with the expected share of the width, and pixels near both ends are sampled to
 * tell the bar from the well.
 */
#include "editor/LevelMeter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
bool isAmber (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 120 && c.getBlue() < 60; }
bool isWell (juce::Colour c) { return c.getRed() < 100 && c.getGreen() < 40; }

// Paints the meter often enough for its smoother to settle and returns the last frame.
juce::Image settledFrame (brumo::LevelMeter& meter, int paints = 200)
{
    juce::Image frame (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    for (int i = 0; i < paints; ++i)
    {
        // Cleared before every paint so that only the final paint's pixels are counted, not amber
        // left over from earlier frames.
        frame.clear (frame.getBounds());
        juce::Graphics g (frame);
        meter.paint (g);
    }
    return frame;
}

// Amber pixels along the middle row.
int filledLength (const juce::Image& frame)
{
    int n = 0;
    for (int x = 0; x < frame.getWidth(); ++x)
        n += isAmber (frame.getPixelAt (x, frame.getHeight() / 2)) ? 1 : 0;
    return n;
}
} // namespace

TEST (LevelMeter, SteadyLevelsFillTheirShareOfTheBarFromTheAnchor)
{
    struct Case
    {
        float rms;
        // For example, rms 0.1 is -20 dB, and (-20 + 50) / 50 x 200 gives 120 pixels. Rms 0.001 is
        // -60 dB, which lies below -50, so nothing is filled.
        int expectedFill; // of 200 pixels: (dB + 50) / 50 of the width
    };
    const Case cases[] = {
        { 1.0f, 200 },
        { 0.1f, 120 },
        { 0.001f, 0 },
        { 0.0f, 0 },
        { -0.5f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { 4.0f, 200 }, // above 0 dB is clamped
    };

    // With anchor 1 the bar grows from the left edge and with anchor 0 from the right edge. That
    // is why the full and empty sample points swap sides.
    for (int anchor : { 1, 0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "anchor " << anchor << ", rms " << c.rms);
            brumo::LevelMeasurement measurement;
            measurement.rms = c.rms;
            brumo::LevelMeter meter (measurement, anchor);
            meter.setSize (200, 10);
            EXPECT_EQ (meter.barArea, juce::Rectangle<int> (0, 0, 200, 10));

            const auto frame = settledFrame (meter);
            EXPECT_NEAR (filledLength (frame), c.expectedFill, 2);

            // The well shows wherever the bar does not.
            const int mid = frame.getHeight() / 2;
            const int emptyEndX = anchor == 1 ? 199 : 0;
            // Samples are taken three pixels in from each end.
            const int fullEndX = anchor == 1 ? 3 : 196;
            if (c.expectedFill == 0)
            {
                EXPECT_TRUE (isWell (frame.getPixelAt (fullEndX, mid)));
            }
            else
            {
                EXPECT_TRUE (isAmber (frame.getPixelAt (fullEndX, mid)));
            }
            // Below 190 filled pixels, the point three pixels in from the empty end lies beyond
            // the bar, so it must show the well.
            if (c.expectedFill < 190)
            {
                EXPECT_TRUE (isWell (frame.getPixelAt (emptyEndX - (anchor == 1 ? 3 : -3), mid)));
            }
        }
}

TEST (LevelMeter, SilenceDrawsOnlyTheWellInsetByHalfAPixel)
{
    brumo::LevelMeasurement measurement;
    brumo::LevelMeter meter (measurement, 1);
    meter.setSize (100, 9);
    // A single paint is enough here because the meter starts at silence and has nothing to settle.
    const auto frame = settledFrame (meter, 1);

    EXPECT_EQ (filledLength (frame), 0);
    // Row 4 is the middle of the nine rows, so it is fully covered by the well colour.
    EXPECT_EQ (frame.getPixelAt (50, 4).getARGB(), 0xff470d10u);
    // Top and bottom rows are only half covered.
    EXPECT_LT (frame.getPixelAt (50, 0).getAlpha(), 200);
    EXPECT_LT (frame.getPixelAt (50, 8).getAlpha(), 200);
}

TEST (LevelMeter, SmootherStepsOncePerPaintAndOvershootsAJump)
{
    brumo::LevelMeasurement measurement;
    brumo::LevelMeter meter (measurement, 1);
    meter.setSize (200, 10);
    measurement.rms = 0.1f;

    std::vector<int> fills;
    juce::Image frame (juce::Image::ARGB, 200, 10, true);
    for (int i = 0; i < 12; ++i)
    {
        frame.clear (frame.getBounds());
        juce::Graphics g (frame);
        meter.paint (g);
        fills.push_back (filledLength (frame));
    }
    // The measurement jumps from zero to 0.1, which settles at 120 pixels.
    EXPECT_LT (fills.front(), 110) << "the first paint shows only part of the jump";
    // Twelve paints are enough to catch the peak, and 122 is just past the tolerance of the
    // settled 120.
    EXPECT_GT (*std::max_element (fills.begin(), fills.end()), 122) << "the filter rings past the target";
    EXPECT_NEAR (filledLength (settledFrame (meter)), 120, 2);
}
