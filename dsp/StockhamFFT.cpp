/*
 * Tabulates twiddles for a real FFT of 2^order points, run as a complex Stockham transform of m =
 * size / 2 points, and sends each call to the AVX2 or SSE2 kernels. The constructor carves every
 * table out of one vector, then points the stages and the plan into it. The full-layout transforms
 * wrap the split-spectrum ones: the forward converts its result afterwards, the inverse converts
 * its input first.
 */
#include "dsp/StockhamFFT.h"

#include "dsp/SplitSpectrum.h"

#include <cmath>

namespace rilk
{
std::unique_ptr<FFT::Instance> StockhamFFT::create (int order)
{
    if (order < minimumOrder || order > maximumOrder)
        return nullptr;
    return std::make_unique<StockhamFFT> (order, true);
}

bool StockhamFFT::wideKernelsAvailable() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool available = __builtin_cpu_supports ("avx2");
    return available;
#else
    return false;
#endif
}

StockhamFFT::StockhamFFT (int order, bool useWideKernels)
    : size (1 << order), wide (useWideKernels && wideKernelsAvailable())
{
    const int m = size / 2;
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Stage i has length n = m / 4^i and needs three twiddles for each p < n / 4.
    std::vector<int> quarters;
    // Order 10: size 1024, m 512, quarters 128, 32, 8, 2; n then reaches 2, so a radix-2 pass
    // follows.
    for (int n = m; n >= 4; n /= 4)
        quarters.push_back (n / 4);
    const bool radixTwoPass = (order - 1) % 2 != 0;

    // Two real tables of m / 2 + 1 floats, plus six per quarter for three twiddles' real and
    // imaginary parts; order 10 gives 514 + 1020 = 1534.
    size_t total = static_cast<size_t> (m / 2 + 1) * 2;
    for (const int quarter : quarters)
        total += static_cast<size_t> (quarter) * 6;
    // Sized before any pointer is taken; table hands out consecutive slices, so the count must
    // equal what the loops carve.
    tables.resize (total);

    float* next = tables.data();
    const auto table = [&next] (int count) {
        float* t = next;
        next += count;
        return t;
    };

    for (size_t i = 0; i < quarters.size(); ++i)
    {
        const int quarter = quarters[i];
        const double n = 4.0 * quarter;
        stockham::Stage stage {};
        stockham::Twiddles* factors[] = { &stage.w1, &stage.w2, &stage.w3 };
        for (int k = 1; k <= 3; ++k)
        {
            float* re = table (quarter);
            float* im = table (quarter);
            for (int p = 0; p < quarter; ++p)
            {
                const double angle = -twoPi * static_cast<double> (k * p) / n;
                re[p] = static_cast<float> (std::cos (angle));
                im[p] = static_cast<float> (std::sin (angle));
            }
            *factors[k - 1] = { re, im };
        }
        // plan.stages is taken only after every push_back, since a push can reallocate stages.
        stages.push_back (stage);
    }

    float* realRe = table (m / 2 + 1);
    float* realIm = table (m / 2 + 1);
    for (int k = 0; k <= m / 2; ++k)
    {
        const double angle = -twoPi * static_cast<double> (k) / static_cast<double> (size);
        realRe[k] = static_cast<float> (std::cos (angle));
        realIm[k] = static_cast<float> (std::sin (angle));
    }

    plan.m = m;
    plan.passes = static_cast<int> (quarters.size()) + (radixTwoPass ? 1 : 0);
    plan.stages = stages.data();
    plan.real = { realRe, realIm };
}

// The order argument is ignored; the size was fixed at construction.
void StockhamFFT::performRealForwardToSplitSpectrum (float* data, int) const noexcept
{
    if (wide)
        stockham::avx2::forward (data, plan);
    else
        stockham::sse2::forward (data, plan);
}

void StockhamFFT::performRealInverseFromSplitSpectrum (float* data, int) const noexcept
{
    if (wide)
        stockham::avx2::inverse (data, plan);
    else
        stockham::sse2::inverse (data, plan);
}

void StockhamFFT::performRealOnlyForwardTransform (float* data) const noexcept
{
    performRealForwardToSplitSpectrum (data, 0);
    SplitSpectrum::toFull (data, static_cast<size_t> (size));
}

void StockhamFFT::performRealOnlyInverseTransform (float* data) const noexcept
{
    // The kernels read the split layout, so the conversion must come first.
    SplitSpectrum::fromHalf (data, static_cast<size_t> (size));
    performRealInverseFromSplitSpectrum (data, 0);
}
} // namespace rilk
