#include "dsp/SplitSpectrum.h"

namespace rilk
{
void SplitSpectrum::fromFull (float* s, size_t fftSize) noexcept
{
    const size_t n = fftSize / 2;
    for (size_t i = 0; i < n; ++i)
        s[i] = s[2 * i];
    s[n] = 0.0f;
    // The lower bins' imaginary parts are gone by now; take them from the mirror.
    for (size_t i = 1; i < n; ++i)
        s[n + i] = -s[2 * (fftSize - i) + 1];
}

void SplitSpectrum::toFull (float* s, size_t fftSize) noexcept
{
    const size_t n = fftSize / 2;
    // Park the split halves in the upper (mirror) bins, then interleave them back.
    for (size_t i = 1; i < n; ++i)
    {
        s[2 * (fftSize - i)] = s[i];
        s[2 * (fftSize - i) + 1] = -s[n + i];
    }
    s[1] = 0.0f;
    for (size_t i = 1; i < n; ++i)
    {
        s[2 * i] = s[2 * (fftSize - i)];
        s[2 * i + 1] = -s[2 * (fftSize - i) + 1];
    }
    s[fftSize + 1] = 0.0f;
}

void SplitSpectrum::fromHalf (float* s, size_t fftSize) noexcept
{
    const size_t n = fftSize / 2;
    // Imaginary parts of bins 1..n-1 wait past the Nyquist real part.
    for (size_t i = 1; i < n; ++i)
        s[fftSize + i] = s[2 * i + 1];
    for (size_t i = 1; i < n; ++i)
        s[i] = s[2 * i];
    for (size_t i = 1; i < n; ++i)
        s[n + i] = s[fftSize + i];
    s[n] = 0.0f;
}
} // namespace rilk
