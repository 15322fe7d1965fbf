#pragma once

#include <cstddef>

namespace rilk
{
// Complex multiply-accumulate of split half spectra (see SplitSpectrum): out += a * b,
// in one pass with the rounding of four separate vector passes: real parts
// (out + ar br) - ai bi, imaginary parts (out + ar bi) + ai br, then the Nyquist term.
// An AVX2 version runs where the processor has it; neither fuses a multiply with an
// add, so both give the same bits.
class SpectrumProduct
{
public:
    static void accumulate (float* out, const float* a, const float* b, size_t fftSize) noexcept;

    static void accumulateBaseline (float* out, const float* a, const float* b, size_t fftSize) noexcept;
    static void accumulateWide (float* out, const float* a, const float* b, size_t fftSize) noexcept;
    static bool wideAvailable() noexcept;
};
} // namespace rilk
