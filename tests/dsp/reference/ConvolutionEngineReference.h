#pragma once

// The partitioned convolution engine with full two-sided spectra converted to split
// ones and four multiply-accumulate passes per partition: the first reference the
// engine must match bit for bit.

#include "tests/dsp/reference/PartitionedConvolutionReference.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace rilk::reference
{
struct FullSpectrumArithmetic
{
    static void forward (FFT& fft, float* s, size_t fftSize) noexcept
    {
        fft.performRealOnlyForwardTransform (s);
        toSplitSpectrum (s, fftSize);
    }

    static void inverse (FFT& fft, float* s, size_t fftSize) noexcept
    {
        toFullSpectrum (s, fftSize);
        fft.performRealOnlyInverseTransform (s);
    }

    static void toSplitSpectrum (float* s, size_t fftSize) noexcept
    {
        const size_t n = fftSize / 2;
        for (size_t i = 0; i < n; ++i)
            s[i] = s[2 * i];
        s[n] = 0.0f;
        // The lower bins' imaginary parts are gone by now; take them from the mirror.
        for (size_t i = 1; i < n; ++i)
            s[n + i] = -s[2 * (fftSize - i) + 1];
    }

    static void toFullSpectrum (float* s, size_t fftSize) noexcept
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
    }

    static void accumulate (float* out, const float* a, const float* b, size_t fftSize) noexcept
    {
        using FVO = juce::FloatVectorOperations;
        const auto n = static_cast<int> (fftSize / 2);
        FVO::addWithMultiply (out, a, b, n);
        FVO::subtractWithMultiply (out, a + n, b + n, n);
        FVO::addWithMultiply (out + n, a, b + n, n);
        FVO::addWithMultiply (out + n, a + n, b, n);
        out[fftSize] += a[fftSize] * b[fftSize];
    }
};

using ConvolutionEngineReference = PartitionedConvolutionReference<FullSpectrumArithmetic>;
} // namespace rilk::reference
