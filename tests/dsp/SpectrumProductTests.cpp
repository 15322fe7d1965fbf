/*
 * Checks that SpectrumProduct's complex multiply-accumulate over split spectra gives the same bits
 * as a reference made of four JUCE vector passes. The baseline, dispatched and, where available,
 * wide versions are all checked, and multiply and sum must match clearing or copying followed by
 * accumulating. Then SplitSpectrum's conversions between the interleaved two-sided layout and the
 * split layout are checked value by value. In the split layout, bins 0..n-1 hold real parts,
 * n..2n-1 hold imaginary parts, and index fftSize holds the real Nyquist bin.
 */
#include "dsp/SpectrumProduct.h"
#include "dsp/SplitSpectrum.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/SeededNoise.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The multiply-accumulate as four vector passes of the framework plus the Nyquist term.
void fourPassReference (float* out, const float* a, const float* b, size_t fftSize)
{
    using FVO = juce::FloatVectorOperations;
    // With fftSize 8, n is 4: real parts sit at 0..3, imaginary parts at 4..7, and the Nyquist bin
    // at 8.
    const auto n = static_cast<int> (fftSize / 2);
    // The passes compute the real part as out + ar·br - ai·bi, then the imaginary part as out +
    // ar·bi + ai·br, rounding after each pass. Any other order of additions can change the low
    // bits.
    FVO::addWithMultiply (out, a, b, n);
    FVO::subtractWithMultiply (out, a + n, b + n, n);
    FVO::addWithMultiply (out + n, a, b + n, n);
    FVO::addWithMultiply (out + n, a + n, b, n);
    // The Nyquist bin is real only, so it needs just one product.
    out[fftSize] += a[fftSize] * b[fftSize];
}
} // namespace

TEST (SpectrumProduct, OnePassGivesTheBitsOfFourPassesInBothVersions)
{
    // fftSize 2 gives n = 1, a single complex bin plus Nyquist, which is smaller than any vector
    // width. The sizes then run up to 16384.
    for (const size_t fftSize : { 2u, 4u, 8u, 64u, 256u, 2048u, 16384u })
        for (unsigned seed = 0; seed < 3; ++seed)
        {
            // Each input draws from its own seed (seed * 3 + 1, + 2, + 3), and each has a
            // different scale argument.
            const auto a = aurelo::test::mersenneNoiseSamples (fftSize + 1, seed * 3 + 1, 100.0f);
            const auto b = aurelo::test::mersenneNoiseSamples (fftSize + 1, seed * 3 + 2, 0.01f);
            const auto start = aurelo::test::mersenneNoiseSamples (fftSize + 1, seed * 3 + 3, 50.0f);

            auto expected = start;
            fourPassReference (expected.data(), a.data(), b.data(), fftSize);

            auto baseline = start;
            rilk::SpectrumProduct::accumulateBaseline (baseline.data(), a.data(), b.data(), fftSize);
            EXPECT_TRUE (aurelo::test::bitIdentical (baseline, expected)) << fftSize;

            auto dispatched = start;
            rilk::SpectrumProduct::accumulate (dispatched.data(), a.data(), b.data(), fftSize);
            EXPECT_TRUE (aurelo::test::bitIdentical (dispatched, expected)) << fftSize;

            // The wide version is called only when wideAvailable reports it. The dispatched call
            // above covers whichever version was selected.
            if (rilk::SpectrumProduct::wideAvailable())
            {
                auto wide = start;
                rilk::SpectrumProduct::accumulateWide (wide.data(), a.data(), b.data(), fftSize);
                EXPECT_TRUE (aurelo::test::bitIdentical (wide, expected)) << fftSize;
            }
        }
}

// Starting from a cleared spectrum (multiply) or from another one (sum) gives the bits of
// clearing or copying first and accumulating then, -0 products and zeros included.
TEST (SpectrumProduct, MultiplyAndSumGiveTheBitsOfClearOrCopyThenAccumulate)
{
    for (const bool baseline : { false, true })
    {
        // forceBaseline changes process-wide dispatch, which is why the last line of this test
        // sets it back to false for later tests.
        rilk::SpectrumProduct::forceBaseline (baseline);
        for (const size_t fftSize : { 2u, 8u, 64u, 2048u })
        {
            auto a = aurelo::test::mersenneNoiseSamples (fftSize + 1, 11, 100.0f);
            auto b = aurelo::test::mersenneNoiseSamples (fftSize + 1, 12, 0.01f);
            const auto start = aurelo::test::mersenneNoiseSamples (fftSize + 1, 13, 50.0f);
            const size_t n = fftSize / 2;
            // Bin 0 gives -0 products on both parts, the Nyquist term a -0 product.
            a[0] = 0.0f, b[0] = -1.0f, a[n] = 0.0f, b[n] = 1.0f;
            a[fftSize] = -0.0f, b[fftSize] = 3.0f;

            // actual is prefilled with 7, so multiply must overwrite all fftSize + 1 values, not
            // add to them.
            std::vector<float> expected (fftSize + 1, 0.0f), actual (fftSize + 1, 7.0f);
            fourPassReference (expected.data(), a.data(), b.data(), fftSize);
            rilk::SpectrumProduct::multiply (actual.data(), a.data(), b.data(), fftSize);
            EXPECT_TRUE (aurelo::test::bitIdentical (actual, expected)) << fftSize << " " << baseline;
            EXPECT_FALSE (std::signbit (actual[0]));
            EXPECT_FALSE (std::signbit (actual[fftSize]));

            expected = start;
            fourPassReference (expected.data(), a.data(), b.data(), fftSize);
            // sum writes start plus the products into actual; start is const and is only read.
            rilk::SpectrumProduct::sum (actual.data(), start.data(), a.data(), b.data(), fftSize);
            EXPECT_TRUE (aurelo::test::bitIdentical (actual, expected)) << fftSize << " " << baseline;
        }
    }
    rilk::SpectrumProduct::forceBaseline (false);
}

TEST (SplitSpectrum, ConversionsMoveEveryValueToItsPlace)
{
    // A 16-point transform has 8 complex bins below Nyquist, few enough to check every index one
    // by one.
    const size_t fftSize = 16, n = fftSize / 2;

    // A two-sided spectrum of a real signal: bin k = (k, 100 + k) for 0 < k < n, mirrored.
    std::vector<float> full (2 * fftSize, 0.0f);
    full[0] = 5.0f;
    // In the interleaved layout, Nyquist's real part sits at index 2 · n = fftSize, and its
    // imaginary part at fftSize + 1, which stays 0.
    full[fftSize] = -7.0f;
    for (size_t k = 1; k < n; ++k)
    {
        full[2 * k] = (float) k;
        full[2 * k + 1] = 100.0f + (float) k;
        // The mirror bin fftSize - k holds the complex conjugate of bin k, as a real signal's
        // spectrum requires.
        full[2 * (fftSize - k)] = (float) k;
        full[2 * (fftSize - k) + 1] = -100.0f - (float) k;
    }

    auto split = full;
    rilk::SplitSpectrum::fromFull (split.data(), fftSize);
    EXPECT_EQ (split[0], 5.0f);
    // split[n] is DC's imaginary slot, which must be exactly zero.
    EXPECT_EQ (split[n], 0.0f);
    EXPECT_EQ (split[fftSize], -7.0f);
    for (size_t k = 1; k < n; ++k)
    {
        EXPECT_EQ (split[k], (float) k);
        EXPECT_EQ (split[n + k], 100.0f + (float) k);
    }

    // The half-spectrum reading ignores the mirror and the imaginary parts of DC and Nyquist.
    auto half = full;
    // These slots are DC's imaginary part, Nyquist's imaginary part and every mirror bin, all
    // filled with junk that fromHalf must not read.
    half[1] = 3.0f;
    half[fftSize + 1] = 9.0f;
    for (size_t i = fftSize + 2; i < 2 * fftSize; ++i)
        half[i] = 1234.0f;
    rilk::SplitSpectrum::fromHalf (half.data(), fftSize);
    // Only fftSize + 1 values are compared, since the split layout stops at the Nyquist index.
    EXPECT_TRUE (aurelo::test::bitIdentical (half.data(), split.data(), static_cast<int> (fftSize + 1)));

    auto back = split;
    rilk::SplitSpectrum::toFull (back.data(), fftSize);
    // toFull must rebuild the whole 2 · fftSize vector exactly, including the mirror bins and the
    // zero imaginary parts of DC and Nyquist.
    EXPECT_EQ (back, full);
}
