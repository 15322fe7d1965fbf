/*
 * Tests StockhamFFT at every order it serves: the wide and baseline kernels must give identical
 * bits, and the split transforms must match a double-precision direct DFT. The split forward
 * transform must equal the two-sided one rearranged, and the inverse must restore the input. Both
 * split transforms run under an AllocationGuard. The file also checks which orders create accepts,
 * and that rilk::FFT's split transforms equal its two-sided ones converted, bit for bit, for
 * orders 1 to 14.
 */
#include "dsp/FFT.h"
#include "dsp/OouraFFT.h"
#include "dsp/SplitSpectrum.h"
#include "dsp/StockhamFFT.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Bins of the real signal's DFT in double precision, exact twiddles by (j k) mod N.
std::vector<std::complex<double>> directDft (const std::vector<float>& x, const std::vector<int>& bins)
{
    // long long keeps j·k from overflowing; at n = 65536 the product can reach about 4.3e9.
    // Reducing it mod n before forming the angle keeps the argument within one turn, so large
    // indices lose no precision in the twiddle.
    const auto n = static_cast<long long> (x.size());
    std::vector<std::complex<double>> result;
    for (const int k : bins)
    {
        std::complex<double> sum;
        for (long long j = 0; j < n; ++j)
            sum += static_cast<double> (x[(size_t) j]) * std::polar (1.0, -2.0 * M_PI * static_cast<double> ((j * k) % n) / static_cast<double> (n));
        result.push_back (sum);
    }
    return result;
}

// The test parameter is the order, the base-2 logarithm of the transform size.
class StockhamOrders : public ::testing::TestWithParam<int>
{
};
} // namespace

// The wide (AVX2) and baseline kernels give the same bits, in every layout and direction.
TEST_P (StockhamOrders, WideAndBaselineKernelsGiveTheSameBits)
{
    if (! rilk::StockhamFFT::wideKernelsAvailable())
        GTEST_SKIP() << "no AVX2 on this machine";

    const int order = GetParam();
    const size_t n = size_t { 1 } << order;
    const rilk::StockhamFFT wide (order, true), baseline (order, false);

    for (unsigned seed = 0; seed < 3; ++seed)
    {
        // 2n samples fill the full buffer that the two-sided transform uses in place. Seed 2 uses
        // a scale of 1.0e-30, so the kernels are also compared on very small values.
        const auto x = aurelo::test::mersenneNoiseSamples (2 * n, seed + 50u * (unsigned) order, seed == 2 ? 1.0e-30f : 1.0f);

        auto a = x, b = x;
        wide.performRealOnlyForwardTransform (a.data());
        baseline.performRealOnlyForwardTransform (b.data());
        // Forward results are compared over all 2n floats with ==, while the inverse and split
        // results are compared over just the n or n + 1 values those layouts define.
        ASSERT_EQ (a, b) << "forward";

        wide.performRealOnlyInverseTransform (a.data());
        baseline.performRealOnlyInverseTransform (b.data());
        ASSERT_TRUE (aurelo::test::bitIdentical (b.data(), a.data(), static_cast<int> (n))) << "inverse";

        auto c = x, d = x;
        wide.performRealForwardToSplitSpectrum (c.data(), order);
        baseline.performRealForwardToSplitSpectrum (d.data(), order);
        ASSERT_TRUE (aurelo::test::bitIdentical (d.data(), c.data(), static_cast<int> (n + 1))) << "split forward";

        auto e = x, f = x;
        wide.performRealInverseFromSplitSpectrum (e.data(), order);
        baseline.performRealInverseFromSplitSpectrum (f.data(), order);
        ASSERT_TRUE (aurelo::test::bitIdentical (f.data(), e.data(), static_cast<int> (n))) << "split inverse";
    }
}

// Both kernels transform within single-precision rounding of a direct DFT; the split
// transforms are the two-sided ones rearranged, and an inverse undoes a forward.
TEST_P (StockhamOrders, SplitTransformsMatchTheDirectDftAndInvert)
{
    const int order = GetParam();
    const size_t n = size_t { 1 } << order;
    // The tolerance grows with √n and with the number of stages. For order 10 it is 2e-7 · 32 · 11
    // ≈ 7.0e-5.
    const double tol = 2.0e-7 * std::sqrt ((double) n) * (order + 1);

    for (const bool useWide : { false, true })
    {
        const rilk::StockhamFFT fft (order, useWide);
        const auto x = aurelo::test::mersenneNoiseSamples (n, 7u + (unsigned) order, 1.0f);

        std::vector<int> bins;
        // About 129 evenly spaced bins up to n/2; for example, at n = 65536 the step is 512. The
        // loop below adds bins next to the ends and to n/4, and duplicates do no harm.
        for (int k = 0; k <= (int) n / 2; k += std::max (1, (int) n / 128))
            bins.push_back (k);
        for (const int k : { 1, 2, 3, (int) n / 4 - 1, (int) n / 4, (int) n / 4 + 1, (int) n / 2 - 1, (int) n / 2 })
            bins.push_back (k);
        const auto expected = directDft (x, bins);

        std::vector<float> data (2 * n, 0.0f);
        std::copy (x.begin(), x.end(), data.begin());
        {
            // The guard is scoped to just the transform call, so the buffer setup outside it runs
            // before the guard exists.
            aurelo::test::AllocationGuard guard;
            fft.performRealForwardToSplitSpectrum (data.data(), order);
        }

        const size_t half = n / 2;
        for (size_t i = 0; i < bins.size(); ++i)
        {
            const auto k = (size_t) bins[i];
            // The split layout puts the Nyquist real part at data[n] and bin k's imaginary part at
            // data[half + k]. DC and Nyquist have no stored imaginary part, so they are expected
            // as 0.
            const double re = k == half ? data[n] : data[k];
            const double im = k == half || k == 0 ? 0.0 : data[half + k];
            ASSERT_NEAR (re, expected[i].real(), tol) << "bin " << k;
            ASSERT_NEAR (im, expected[i].imag(), tol) << "bin " << k;
        }
        EXPECT_EQ (data[half], 0.0f);

        // The split layout is the two-sided one rearranged.
        std::vector<float> full (2 * n, 0.0f);
        std::copy (x.begin(), x.end(), full.begin());
        fft.performRealOnlyForwardTransform (full.data());
        rilk::SplitSpectrum::fromFull (full.data(), n);
        ASSERT_TRUE (aurelo::test::bitIdentical (data.data(), full.data(), static_cast<int> (n + 1)));

        {
            aurelo::test::AllocationGuard guard;
            fft.performRealInverseFromSplitSpectrum (data.data(), order);
        }
        for (size_t j = 0; j < n; ++j)
            ASSERT_NEAR (data[j], x[j], 2.0 * tol / std::sqrt ((double) n)) << "sample " << j;
    }
}

// Range excludes its upper end, so the + 1 is needed to include maximumOrder.
INSTANTIATE_TEST_SUITE_P (ServedOrders, StockhamOrders,
                          ::testing::Range (rilk::StockhamFFT::minimumOrder, rilk::StockhamFFT::maximumOrder + 1));

TEST (StockhamFFT, ServesSixtyFourToSixtyFiveThousandPointsAndLeavesTheRest)
{
    for (int order = 0; order <= 18; ++order)
    {
        // create must return null outside orders 6 to 16, that is, 64 to 65536 points, and the
        // loop also covers orders on both sides of that range.
        const bool served = rilk::StockhamFFT::create (order) != nullptr;
        EXPECT_EQ (served, order >= 6 && order <= 16) << order;
    }
}

// Orders below the Stockham range go to the split-radix engine; its split transforms
// are its two-sided ones converted, bit for bit.
TEST (FFT, SplitTransformsOfEveryOrderAreTheTwoSidedOnesRearranged)
{
    // Orders 1 to 14 include the small ones below Stockham's range, which the comment above sends
    // to the split-radix engine.
    for (int order = 1; order <= 14; ++order)
    {
        const size_t n = size_t { 1 } << order;
        const rilk::FFT fft (order);
        const auto x = aurelo::test::mersenneNoiseSamples (2 * n, 90u + (unsigned) order, 1.0f);

        auto full = x;
        // The second half is zeroed so the two-sided forward transform gets a real signal of n
        // samples in its 2n buffer; split is copied from this padded buffer, so both transforms
        // see the same input.
        std::fill (full.begin() + (long) n, full.end(), 0.0f);
        auto split = full;
        fft.performRealOnlyForwardTransform (full.data());
        rilk::SplitSpectrum::fromFull (full.data(), n);
        fft.performRealForwardToSplitSpectrum (split.data());
        ASSERT_TRUE (aurelo::test::bitIdentical (split.data(), full.data(), static_cast<int> (n + 1))) << order;

        // The random x serves as the split spectrum here. toFull builds the two-sided form from
        // indices 0..fftSize, so the two inverses start from the same spectrum.
        auto twoSided = x;
        rilk::SplitSpectrum::toFull (twoSided.data(), n);
        fft.performRealOnlyInverseTransform (twoSided.data());
        auto fromSplit = x;
        fft.performRealInverseFromSplitSpectrum (fromSplit.data());
        ASSERT_TRUE (aurelo::test::bitIdentical (fromSplit.data(), twoSided.data(), static_cast<int> (n))) << order;
    }
}
