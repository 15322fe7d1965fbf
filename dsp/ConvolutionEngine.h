#pragma once

#include "dsp/ConvolutionSpectra.h"
#include "dsp/FFT.h"

#include <cstddef>
#include <vector>

namespace rilk
{
// Uniform-partitioned FFT overlap-add convolution of one channel with one stretch of
// an impulse response. Partitions are fftSize - blockSize samples long: blockSize
// above 128, three times blockSize at or below it (smaller blocks use a four-times
// transform and a three-deep input ring per partition).
//
// All memory is allocated and the response spectra are computed in the constructor;
// processing allocates nothing and takes no locks. Input and output may alias.
// Plain versions, compared bit for bit in the tests: tests/dsp/reference/ConvolutionEngineReference.h
// and SplitConvolutionEngineReference.h (both on PartitionedConvolutionReference.h).
class ConvolutionEngine
{
public:
    // An empty stretch gives a unit impulse, so the engine passes its input through.
    ConvolutionEngine (const float* samples, size_t length, size_t requestedBlockSize);

    void reset();

    // Output is the convolution with no delay, whatever the size of the pieces.
    void processSamples (const float* input, float* output, size_t numSamples);

    // Output is delayed by exactly getBlockSize() samples; cheaper, one transform pair per block.
    void processSamplesWithAddedLatency (const float* input, float* output, size_t numSamples);

    size_t getBlockSize() const noexcept { return blockSize; }
    size_t getFFTSize() const noexcept { return fftSize; }
    size_t getPartitionCount() const noexcept { return partitionCount; }
    size_t getInputHistoryCount() const noexcept { return inputHistoryCount; }

private:
    // Spectra are kept split, as the FFT's split transforms read and write them: real
    // parts of bins 0..n-1, imaginary parts of bins 0..n-1 (n = fftSize / 2), then the
    // real Nyquist bin at index fftSize (see SplitSpectrum, SpectrumProduct). Only
    // those fftSize + 1 floats are stored; transforms run in a 2 * fftSize scratch.

    void accumulateOlderPartitions() noexcept;
    void transformCurrentInput() noexcept;
    void finishBlock() noexcept;
    void endBlock() noexcept;

    size_t blockSize = 0;
    size_t fftSize = 0;
    FFT fft;
    size_t partitionCount = 0;
    size_t inputHistoryCount = 0;
    size_t currentInput = 0;
    size_t inputFill = 0;

    std::vector<float> inputBuffer;    // blockSize: this block's input, zero past inputFill
    std::vector<float> transformBuffer; // 2 * fftSize: where the input is transformed
    std::vector<float> outputBuffer;   // 2 * fftSize: spectrum, then signal, of the last transform
    std::vector<float> accumulator;    // fftSize + 1: older partitions' products for this block
    std::vector<float> overlap;        // fftSize: tail carried into later blocks
    ConvolutionSpectra inputSpectra;   // ring of past input blocks' spectra
    ConvolutionSpectra impulseSpectra; // one per response partition
};
} // namespace rilk
