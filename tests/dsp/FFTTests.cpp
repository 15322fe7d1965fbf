/*
 * Tests rilk::FFT's real-only transforms against a double-precision direct DFT and closed-form
 * spectra. The forward transform takes N real samples in a 2N-float buffer and returns N complex
 * bins interleaved as real and imaginary parts. The inverse reads bins 0 .. N/2 and writes N real
 * samples scaled by 1/N, ignoring the rest of the buffer. Further cases cover order 0, exact two-
 * and four-point results, concurrent use of one const instance, and a higher-priority engine that
 * takes over the one order it accepts.
 */
#include "dsp/FFT.h"
#include "dsp/OouraFFT.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Complex = std::complex<double>;

// Exact twiddles e^(-2 pi i m / N) for m = 0 .. N-1, indexed by (j * k) mod N so the
// reference never accumulates angle error.
struct ReferenceDft
{
    // The twiddle table is filled once; every later product looks an entry up instead of
    // evaluating a new angle.
    explicit ReferenceDft (int size) : n (size), twiddle (static_cast<size_t> (size))
    {
        for (int m = 0; m < n; ++m)
            twiddle[static_cast<size_t> (m)] = std::polar (1.0, -2.0 * M_PI * m / n);
    }

    Complex forwardBin (const std::vector<float>& x, int k) const
    {
        Complex sum = 0.0;
        for (int j = 0; j < n; ++j)
            sum += static_cast<double> (x[static_cast<size_t> (j)]) * twiddle[static_cast<size_t> ((static_cast<long long> (j) * k) % n)];
        return sum;
    }

    // The real signal whose spectrum has bins 0 .. N/2 as given (imaginary parts of 0 and N/2 ignored).
    double inverseSample (const std::vector<Complex>& bins, int j) const
    {
        // DC and Nyquist are real and appear once; the Nyquist term alternates sign with j.
        double sum = bins[0].real() + ((j % 2 == 0) ? 1.0 : -1.0) * bins[static_cast<size_t> (n / 2)].real();
        for (int k = 1; k < n / 2; ++k)
            sum += 2.0 * (bins[static_cast<size_t> (k)] * std::conj (twiddle[static_cast<size_t> ((static_cast<long long> (j) * k) % n)])).real();
        return sum / n;
    }

    int n;
    std::vector<Complex> twiddle;
};

// Bins checked against the direct DFT: all of them up to 4096 points, beyond that
// the edges, the middle and a spread of others (each costs O(N)).
std::vector<int> binsToCheck (int n)
{
    std::vector<int> bins;
    if (n <= 4096)
    {
        for (int k = 0; k < n; ++k)
            bins.push_back (k);
        return bins;
    }
    for (int k : { 0, 1, 2, 3, n / 4, n / 2 - 1, n / 2, n / 2 + 1, n - 2, n - 1 })
        bins.push_back (k);
    // Seeding with n picks the same spread of bins on every run; repeated bins are harmless.
    std::mt19937 rng (static_cast<unsigned> (n));
    for (int i = 0; i < 48; ++i)
        bins.push_back (static_cast<int> (rng() % static_cast<unsigned> (n)));
    return bins;
}

// Single-precision rounding of an N-point transform of unit-scale data grows like
// sqrt(N) * log2(N) in the worst bin.
double tolerance (int order)
{
    // Example: order 10 gives 2e-7 * 32 * 11, about 7.0e-5.
    return 2.0e-7 * std::sqrt (static_cast<double> (1 << order)) * (order + 1);
}

class FFTOrders : public ::testing::TestWithParam<int>
{
};

TEST_P (FFTOrders, ForwardMatchesDirectDftInEveryBin)
{
    const int order = GetParam();
    const int n = 1 << order;
    const auto x = aurelo::test::mersenneNoiseSamples (static_cast<size_t> (n), 100u + static_cast<unsigned> (order), 1.0f);
    ReferenceDft dft (n);

    // The upper N floats start at zero and become the workspace the interleaved output fills.
    std::vector<float> data (static_cast<size_t> (2 * n), 0.0f);
    std::copy (x.begin(), x.end(), data.begin());
    rilk::FFT fft (order);
    {
        // Only the transform runs under the guard, so it must not allocate after construction.
        aurelo::test::AllocationGuard guard;
        fft.performRealOnlyForwardTransform (data.data());
    }

    const double tol = tolerance (order);
    for (int k : binsToCheck (n))
    {
        const auto expected = dft.forwardBin (x, k);
        ASSERT_NEAR (data[static_cast<size_t> (2 * k)], expected.real(), tol) << "bin " << k;
        ASSERT_NEAR (data[static_cast<size_t> (2 * k + 1)], expected.imag(), tol) << "bin " << k;
    }
    // Real bins carry an exact zero imaginary part.
    EXPECT_EQ (data[1], 0.0f);
    // Float N + 1 is the imaginary part of the Nyquist bin N/2.
    EXPECT_EQ (data[static_cast<size_t> (n + 1)], 0.0f);
}

TEST_P (FFTOrders, InverseMatchesDirectFormulaAndIgnoresUnusedFloats)
{
    const int order = GetParam();
    const int n = 1 << order;
    ReferenceDft dft (n);

    // A random half spectrum; the imaginary parts of DC and Nyquist and everything
    // above float N+1 are junk the inverse must ignore.
    const auto junk = aurelo::test::mersenneNoiseSamples (static_cast<size_t> (2 * n), 7u + static_cast<unsigned> (order), 1.0f);
    // Every float is random and scaled by 3, including the imaginary parts of DC and Nyquist and
    // everything above float N + 1.
    std::vector<float> data (junk.begin(), junk.end());
    for (auto& v : data)
        v *= 3.0f;
    std::vector<Complex> bins (static_cast<size_t> (n / 2 + 1));
    // The bins are copied before the in-place inverse overwrites the buffer.
    for (int k = 0; k <= n / 2; ++k)
        bins[static_cast<size_t> (k)] = { data[static_cast<size_t> (2 * k)], data[static_cast<size_t> (2 * k + 1)] };

    rilk::FFT fft (order);
    {
        aurelo::test::AllocationGuard guard;
        fft.performRealOnlyInverseTransform (data.data());
    }

    // Output of unit scale from bins of size ~3, divided by N.
    const double tol = 3.0 * tolerance (order) / std::sqrt (static_cast<double> (n));
    // Above 4096 points only about 509 evenly spaced samples are checked; for example, n = 8192
    // gives step 16, which checks 512 samples.
    const int step = n <= 4096 ? 1 : n / 509;
    for (int j = 0; j < n; j += step)
        ASSERT_NEAR (data[static_cast<size_t> (j)], dft.inverseSample (bins, j), tol) << "sample " << j;
}

TEST_P (FFTOrders, ForwardThenInverseReturnsTheInput)
{
    const int order = GetParam();
    const int n = 1 << order;
    const auto x = aurelo::test::mersenneNoiseSamples (static_cast<size_t> (n), 31u + static_cast<unsigned> (order), 1.0f);
    std::vector<float> data (static_cast<size_t> (2 * n), 0.0f);
    std::copy (x.begin(), x.end(), data.begin());

    rilk::FFT fft (order);
    fft.performRealOnlyForwardTransform (data.data());
    fft.performRealOnlyInverseTransform (data.data());

    // The round trip compounds forward and inverse rounding, so the allowance is twice the inverse
    // one.
    const double tol = 2.0 * tolerance (order) / std::sqrt (static_cast<double> (n));
    for (int j = 0; j < n; ++j)
        ASSERT_NEAR (data[static_cast<size_t> (j)], x[static_cast<size_t> (j)], tol) << "sample " << j;
}

// The range's end is exclusive: orders 1 through 16, that is 2 to 65536 points.
INSTANTIATE_TEST_SUITE_P (AllOrders, FFTOrders, ::testing::Range (1, 17));

// Closed-form spectra, exact up to rounding, on sizes either side of every kernel boundary.
TEST (FFT, KnownSpectraOfImpulseConstantCosineAndSine)
{
    for (int order : { 2, 3, 4, 5, 6, 7, 8, 9, 10, 12 })
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        rilk::FFT fft (order);
        std::vector<float> data (static_cast<size_t> (2 * n));
        const auto bin = [&] (int k) { return Complex (data[static_cast<size_t> (2 * k)], data[static_cast<size_t> (2 * k + 1)]); };
        // The signal fills the first n floats and zeros the rest, then the forward transform runs
        // in place.
        const auto load = [&] (auto signal) {
            for (int j = 0; j < 2 * n; ++j)
                data[static_cast<size_t> (j)] = j < n ? static_cast<float> (signal (j)) : 0.0f;
            fft.performRealOnlyForwardTransform (data.data());
        };
        // Allowed error grows with n, because bin magnitudes reach n.
        const double tol = 1.0e-6 * n;

        load ([] (int j) { return j == 0 ? 1.0 : 0.0; });
        for (int k = 0; k < n; ++k)
            ASSERT_LT (std::abs (bin (k) - Complex (1.0, 0.0)), 1.0e-6) << "impulse bin " << k;

        load ([] (int) { return 1.0; });
        // The DC bin of an all-ones input is compared exactly with n.
        EXPECT_EQ (bin (0), Complex (n, 0.0));
        for (int k = 1; k < n; ++k)
            ASSERT_LT (std::abs (bin (k)), tol) << "constant bin " << k;

        load ([n] (int j) { return std::cos (2.0 * M_PI * j / n); });
        for (int k = 0; k < n; ++k)
        {
            // A cosine of one cycle splits its energy evenly: n/2 at bins 1 and n - 1, zero
            // elsewhere.
            const Complex expected = (k == 1 || k == n - 1) ? Complex (n / 2.0, 0.0) : Complex();
            ASSERT_LT (std::abs (bin (k) - expected), tol) << "cosine bin " << k;
        }

        load ([n] (int j) { return std::sin (2.0 * M_PI * j / n); });
        for (int k = 0; k < n; ++k)
        {
            // A sine of one cycle gives -i n/2 at bin 1 and its conjugate at bin n - 1.
            const Complex expected = k == 1 ? Complex (0.0, -n / 2.0) : k == n - 1 ? Complex (0.0, n / 2.0) : Complex();
            ASSERT_LT (std::abs (bin (k) - expected), tol) << "sine bin " << k;
        }
    }
}

TEST (FFT, TwoAndFourPointTransformsAreExact)
{
    const float x0 = 1.5f, x1 = -2.25f, x2 = 0.5f, x3 = 4.0f;

    rilk::FFT two (1);
    // The last two floats are junk the two-point transform overwrites with zero imaginary parts.
    float d2[4] = { x0, x1, 99.0f, 99.0f };
    two.performRealOnlyForwardTransform (d2);
    EXPECT_EQ (std::vector<float> (d2, d2 + 4), (std::vector<float> { x0 + x1, 0.0f, x0 - x1, 0.0f }));
    two.performRealOnlyInverseTransform (d2);
    EXPECT_EQ (d2[0], x0);
    EXPECT_EQ (d2[1], x1);

    rilk::FFT four (2);
    float d4[8] = { x0, x1, x2, x3, 9.0f, 9.0f, 9.0f, 9.0f };
    four.performRealOnlyForwardTransform (d4);
    EXPECT_EQ (std::vector<float> (d4, d4 + 8),
               (std::vector<float> { x0 + x1 + x2 + x3, 0.0f, x0 - x2, x3 - x1, x0 - x1 + x2 - x3, 0.0f, x0 - x2, x1 - x3 }));
    four.performRealOnlyInverseTransform (d4);
    // The inverse scales by 1/N, and with these operands the round trip returns the inputs
    // exactly.
    EXPECT_EQ (std::vector<float> (d4, d4 + 4), (std::vector<float> { x0, x1, x2, x3 }));
}

TEST (FFT, OrderZeroLeavesTheBufferUnchanged)
{
    rilk::FFT fft (0);
    float data[2] = { 0.75f, -3.0f };
    // Order 0 is a one-point transform, which leaves both floats as they were.
    fft.performRealOnlyForwardTransform (data);
    EXPECT_EQ (data[0], 0.75f);
    EXPECT_EQ (data[1], -3.0f);
    fft.performRealOnlyInverseTransform (data);
    EXPECT_EQ (data[0], 0.75f);
    EXPECT_EQ (data[1], -3.0f);
}

TEST (FFT, OneInstanceServesSeveralThreadsAtOnce)
{
    constexpr int order = 11, n = 1 << order;
    // Declared const: the transform methods are const and share this one instance across four
    // threads.
    const rilk::FFT fft (order);
    const auto x = aurelo::test::mersenneNoiseSamples (static_cast<size_t> (n), 5u, 1.0f);
    std::vector<float> reference (2 * n, 0.0f);
    std::copy (x.begin(), x.end(), reference.begin());
    fft.performRealOnlyForwardTransform (reference.data());

    std::vector<std::vector<float>> results (4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back ([&] {
            for (int i = 0; i < 50; ++i)
            {
                result.assign (2 * n, 0.0f);
                std::copy (x.begin(), x.end(), result.begin());
                // Each thread repeats the transform 50 times into its own buffer, and every result
                // must equal the single-threaded reference exactly.
                fft.performRealOnlyForwardTransform (result.data());
            }
        });
    for (auto& t : threads)
        t.join();
    for (const auto& result : results)
        EXPECT_EQ (result, reference);
}

// An engine above the split-radix one that serves only the order the test asks for.
std::atomic<int> spyOrder { -1 };

class SpyInstance : public rilk::FFT::Instance
{
public:
    // Priority 3 places this engine above the split-radix one.
    static constexpr int priority = 3;
    static std::unique_ptr<rilk::FFT::Instance> create (int order)
    {
        // Returning nullptr declines the order.
        return order == spyOrder.load() ? std::make_unique<SpyInstance>() : nullptr;
    }
    // The spy writes only a marker into data[0], so the test can tell which engine ran.
    void performRealOnlyForwardTransform (float* data) const noexcept override { data[0] = 1234.0f; }
    void performRealOnlyInverseTransform (float* data) const noexcept override { data[0] = -1234.0f; }
};

// The test relies on this static object making SpyInstance one of the engines FFT picks from.
const rilk::FFT::EngineImpl<SpyInstance> spyEngine;

TEST (FFT, HigherPriorityEngineWinsForTheOrdersItServes)
{
    // The engine is chosen when each FFT is constructed, so spyOrder only needs to be 5 while the
    // two are built; it goes back to -1 so later instances use the ordinary engines.
    spyOrder = 5;
    rilk::FFT served (5), notServed (6);
    spyOrder = -1;

    std::vector<float> data (64, 0.0f);
    data[3] = 1.0f;
    served.performRealOnlyForwardTransform (data.data());
    EXPECT_EQ (data[0], 1234.0f);
    served.performRealOnlyInverseTransform (data.data());
    EXPECT_EQ (data[0], -1234.0f);

    std::vector<float> impulse (128, 0.0f);
    impulse[0] = 1.0f;
    // Order 6 was declined by the spy, so a real 64-point transform runs, and an impulse gives 1
    // in every bin's real part.
    notServed.performRealOnlyForwardTransform (impulse.data());
    for (int k = 0; k < 64; ++k)
        ASSERT_NEAR (impulse[static_cast<size_t> (2 * k)], 1.0f, 1.0e-6) << k;
}
} // namespace
