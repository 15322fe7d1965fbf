#include "dsp/SpectrumProduct.h"

#include <atomic>

namespace rilk
{
namespace
{
// The arrays never overlap, but a loop with this many of them is past the number of
// overlap checks the compiler versions a loop with, so it would stay scalar.
#if defined(__clang__)
 #define RILK_INDEPENDENT_ITERATIONS _Pragma ("clang loop vectorize(assume_safety)")
// Instrumented (sanitizer) builds cannot vectorise the loop; that only costs speed there.
 #pragma clang diagnostic ignored "-Wpass-failed"
#else
 #define RILK_INDEPENDENT_ITERATIONS _Pragma ("GCC ivdep")
#endif

enum class Start
{
    zero,
    out,
    other
};

template <Start start>
inline __attribute__ ((always_inline)) void productBins (float* out, const float* from, const float* a, const float* b,
                                                          size_t fftSize) noexcept
{
    const size_t n = fftSize / 2;
    float* __restrict outRe = out;
    float* __restrict outIm = out + n;
    const float* __restrict fromRe = from;  // read only with Start::other
    const float* __restrict fromIm = start == Start::other ? from + n : nullptr;
    const float* __restrict aRe = a;
    const float* __restrict aIm = a + n;
    const float* __restrict bRe = b;
    const float* __restrict bIm = b + n;

    RILK_INDEPENDENT_ITERATIONS
    for (size_t k = 0; k < n; ++k)
    {
        // +0 is added, not left out: it turns a -0 product into +0, as a cleared sum does.
        // Everything is read before either store, so nothing is read twice.
        const float re = start == Start::zero ? 0.0f : start == Start::out ? outRe[k] : fromRe[k];
        const float im = start == Start::zero ? 0.0f : start == Start::out ? outIm[k] : fromIm[k];
        const float ar = aRe[k], ai = aIm[k], br = bRe[k], bi = bIm[k];
        outRe[k] = (re + ar * br) - ai * bi;
        outIm[k] = (im + ar * bi) + ai * br;
    }
    const float nyquist = start == Start::zero ? 0.0f : start == Start::out ? out[fftSize] : from[fftSize];
    out[fftSize] = nyquist + a[fftSize] * b[fftSize];
}

template <Start start>
void productBaseline (float* out, const float* from, const float* a, const float* b, size_t fftSize) noexcept
{
    productBins<start> (out, from, a, b, fftSize);
}

template <Start start>
__attribute__ ((target ("avx2"))) void productWide (float* out, const float* from, const float* a, const float* b,
                                                   size_t fftSize) noexcept
{
    productBins<start> (out, from, a, b, fftSize);
}

std::atomic<bool> baselineForced { false };

bool useWide() noexcept
{
    return SpectrumProduct::wideAvailable() && ! baselineForced.load (std::memory_order_relaxed);
}

template <Start start>
void product (float* out, const float* from, const float* a, const float* b, size_t fftSize) noexcept
{
    if (useWide())
        productWide<start> (out, from, a, b, fftSize);
    else
        productBaseline<start> (out, from, a, b, fftSize);
}
} // namespace

void SpectrumProduct::accumulateBaseline (float* out, const float* a, const float* b, size_t fftSize) noexcept
{
    productBaseline<Start::out> (out, nullptr, a, b, fftSize);
}

void SpectrumProduct::accumulateWide (float* out, const float* a, const float* b, size_t fftSize) noexcept
{
    productWide<Start::out> (out, nullptr, a, b, fftSize);
}

bool SpectrumProduct::wideAvailable() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx2");
    return available;
}

void SpectrumProduct::forceBaseline (bool force) noexcept { baselineForced.store (force, std::memory_order_relaxed); }

void SpectrumProduct::accumulate (float* out, const float* a, const float* b, size_t fftSize) noexcept
{
    product<Start::out> (out, nullptr, a, b, fftSize);
}

void SpectrumProduct::multiply (float* out, const float* a, const float* b, size_t fftSize) noexcept
{
    product<Start::zero> (out, nullptr, a, b, fftSize);
}

void SpectrumProduct::sum (float* out, const float* start, const float* a, const float* b, size_t fftSize) noexcept
{
    product<Start::other> (out, start, a, b, fftSize);
}
} // namespace rilk
