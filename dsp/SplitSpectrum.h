#pragma once

#include <cstddef>

namespace rilk
{
// Conversions between the FFT front's interleaved two-sided spectrum (2N floats) and
// the split half spectrum the convolution works on (N + 1 floats, n = N / 2): real
// parts of bins 0..n-1, imaginary parts of bins 0..n-1 (the one of bin 0 is 0), then
// the real part of the Nyquist bin at index N. All in place.
class SplitSpectrum
{
public:
    // From a forward transform's two-sided output; reads the lower bins' real parts and
    // the upper (mirror) bins' imaginary parts.
    static void fromFull (float* spectrum, size_t fftSize) noexcept;

    // To the two-sided layout, upper half mirrored as conjugates, Nyquist imaginary 0.
    static void toFull (float* spectrum, size_t fftSize) noexcept;

    // From the lower half of the two-sided layout only (bins 0..N/2), as an inverse
    // transform reads it; the imaginary parts of bins 0 and N/2 are dropped.
    static void fromHalf (float* spectrum, size_t fftSize) noexcept;
};
} // namespace rilk
