#include "dsp/SpectrumProduct.h"

namespace rilk
{
namespace
{
inline __attribute__ ((always_inline)) void accumulateBins (float* out, const float* a, const float* b, size_t fftSize) noexcept
{
    const size_t n = fftSize / 2;
    float* __restrict outRe = out;
    float* __restrict outIm = out + n;
    const float* __restrict aRe = a;
    const float* __restrict aIm = a + n;
    const float* __restrict bRe = b;
    const float* __restrict bIm = b + n;

    for (size_t k = 0; k < n; ++k)
    {
        outRe[k] = (outRe[k] + aRe[k] * bRe[k]) - aIm[k] * bIm[k];
        outIm[k] = (outIm[k] + aRe[k] * bIm[k]) + aIm[k] * bRe[k];
    }
    out[fftSize] += a[fftSize] * b[fftSize];
}
} // namespace

void SpectrumProduct::accumulateBaseline (float* out, const float* a, const float* b, size_t fftSize) noexcept
{
    accumulateBins (out, a, b, fftSize);
}

__attribute__ ((target ("avx2"))) void SpectrumProduct::accumulateWide (float* out, const float* a, const float* b, size_t fftSize) noexcept
{
    accumulateBins (out, a, b, fftSize);
}

bool SpectrumProduct::wideAvailable() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx2");
    return available;
}

void SpectrumProduct::accumulate (float* out, const float* a, const float* b, size_t fftSize) noexcept
{
    if (wideAvailable())
        accumulateWide (out, a, b, fftSize);
    else
        accumulateBaseline (out, a, b, fftSize);
}
} // namespace rilk
