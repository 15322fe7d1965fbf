#pragma once

// The engine before its spectra moved into one block (a vector per spectrum, the sum
// cleared and copied in separate passes): the other reference the engine must match
// bit for bit, and the "before" of the engine benchmark.

#include "dsp/SpectrumProduct.h"
#include "tests/dsp/reference/PartitionedConvolutionReference.h"

namespace rilk::reference
{
struct SplitSpectrumArithmetic
{
    static void forward (FFT& fft, float* s, size_t) noexcept { fft.performRealForwardToSplitSpectrum (s); }
    static void inverse (FFT& fft, float* s, size_t) noexcept { fft.performRealInverseFromSplitSpectrum (s); }

    static void accumulate (float* out, const float* a, const float* b, size_t fftSize) noexcept
    {
        SpectrumProduct::accumulate (out, a, b, fftSize);
    }
};

using SplitConvolutionEngineReference = PartitionedConvolutionReference<SplitSpectrumArithmetic>;
} // namespace rilk::reference
