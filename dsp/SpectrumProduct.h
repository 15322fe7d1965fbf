#pragma once

#include <cstddef>

namespace rilk
{
// Complex products of split half spectra (see SplitSpectrum), in one pass with the
// rounding of four separate vector passes: real parts (start + ar br) - ai bi,
// imaginary parts (start + ar bi) + ai br, then the Nyquist term start + a b. The
// start is out itself (accumulate), another spectrum (sum) or +0 (multiply: the
// product added to a cleared spectrum, so -0 terms still come out +0).
// An AVX2 version runs where the processor has it; neither fuses a multiply with an
// add, so both give the same bits.
class SpectrumProduct
{
public:
    // out += a * b
    static void accumulate (float* out, const float* a, const float* b, size_t fftSize) noexcept;
    // out = 0 + a * b
    static void multiply (float* out, const float* a, const float* b, size_t fftSize) noexcept;
    // out = start + a * b; out must not overlap start
    static void sum (float* out, const float* start, const float* a, const float* b, size_t fftSize) noexcept;

    static void accumulateBaseline (float* out, const float* a, const float* b, size_t fftSize) noexcept;
    static void accumulateWide (float* out, const float* a, const float* b, size_t fftSize) noexcept;
    static bool wideAvailable() noexcept;

    // Makes the dispatching functions take the baseline version even where AVX2 is
    // available, so tests can check that path through the callers.
    static void forceBaseline (bool force) noexcept;
};
} // namespace rilk
