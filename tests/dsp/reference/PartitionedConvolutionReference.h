#pragma once

// The block handling both earlier generations of the convolution engine share: the
// input ring, the overlap-add and the order of transforms and products. The spectrum
// arithmetic, which is where the generations differ, comes from `Arithmetic`:
//   static void forward (FFT&, float* s, size_t fftSize);      signal -> split spectrum
//   static void inverse (FFT&, float* s, size_t fftSize);      split spectrum -> signal
//   static void accumulate (float* out, const float* a, const float* b, size_t fftSize);
// Spectra are kept split: real parts of bins 0..n-1, imaginary parts of bins 0..n-1
// (n = fftSize / 2), then the real Nyquist bin at index fftSize.

#include "dsp/FFT.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace rilk::reference
{
// Uniform-partitioned FFT overlap-add convolution of one channel with one stretch of
// an impulse response. Partitions are fftSize - blockSize samples long: blockSize
// above 128, three times blockSize at or below it (smaller blocks use a four-times
// transform and a three-deep input ring per partition).
//
// All memory is allocated and the response spectra are computed in the constructor;
// processing allocates nothing and takes no locks. Input and output may alias.
template <typename Arithmetic>
class PartitionedConvolutionReference
{
public:
    // An empty stretch gives a unit impulse, so the engine passes its input through.
    PartitionedConvolutionReference (const float* samples, size_t length, size_t requestedBlockSize);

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
    static size_t nextPowerOfTwo (size_t value)
    {
        size_t result = 1;
        while (result < value)
            result <<= 1;
        return result;
    }

    static size_t fftSizeFor (size_t blockSize) { return blockSize > 128 ? 2 * blockSize : 4 * blockSize; }

    void accumulateOlderPartitions() noexcept;
    void transformCurrentInput() noexcept;
    void finishBlock() noexcept;

    size_t blockSize = 0;
    size_t fftSize = 0;
    FFT fft;
    size_t partitionCount = 0;
    size_t inputHistoryCount = 0;
    size_t currentInput = 0;
    size_t inputFill = 0;

    std::vector<float> inputBuffer;    // fftSize: this block's input, zero past inputFill
    std::vector<float> outputBuffer;   // 2 * fftSize: spectrum, then signal, of the last transform
    std::vector<float> accumulator;    // 2 * fftSize: older partitions' products for this block
    std::vector<float> overlap;        // fftSize: tail carried into later blocks
    std::vector<std::vector<float>> inputSpectra;    // ring of past input blocks' spectra
    std::vector<std::vector<float>> impulseSpectra;  // one per response partition
};

template <typename Arithmetic>
PartitionedConvolutionReference<Arithmetic>::PartitionedConvolutionReference (const float* samples, size_t length,
                                                                              size_t requestedBlockSize)
    : blockSize (nextPowerOfTwo (requestedBlockSize)),
      fftSize (fftSizeFor (blockSize)),
      fft (juce::roundToInt (std::log2 (static_cast<double> (fftSize))))
{
    const size_t partitionLength = fftSize - blockSize;
    partitionCount = length / partitionLength + 1;
    inputHistoryCount = blockSize > 128 ? partitionCount : 3 * partitionCount;

    inputBuffer.assign (fftSize, 0.0f);
    outputBuffer.assign (2 * fftSize, 0.0f);
    accumulator.assign (2 * fftSize, 0.0f);
    overlap.assign (fftSize, 0.0f);
    inputSpectra.assign (inputHistoryCount, std::vector<float> (2 * fftSize, 0.0f));
    impulseSpectra.assign (partitionCount, std::vector<float> (2 * fftSize, 0.0f));

    for (size_t i = 0; i < partitionCount; ++i)
    {
        auto* s = impulseSpectra[i].data();
        if (i == 0)
            s[0] = 1.0f;  // only survives when the stretch is empty

        const size_t start = i * partitionLength;
        const size_t count = std::min (partitionLength, length - start);
        if (count > 0)
            std::copy (samples + start, samples + start + count, s);

        Arithmetic::forward (fft, s, fftSize);
    }

    reset();
}

template <typename Arithmetic>
void PartitionedConvolutionReference<Arithmetic>::reset()
{
    std::fill (inputBuffer.begin(), inputBuffer.end(), 0.0f);
    std::fill (overlap.begin(), overlap.end(), 0.0f);
    std::fill (accumulator.begin(), accumulator.end(), 0.0f);
    std::fill (outputBuffer.begin(), outputBuffer.end(), 0.0f);
    for (auto& spectrum : inputSpectra)
        std::fill (spectrum.begin(), spectrum.end(), 0.0f);
    currentInput = 0;
    inputFill = 0;
}

template <typename Arithmetic>
void PartitionedConvolutionReference<Arithmetic>::transformCurrentInput() noexcept
{
    auto* s = inputSpectra[currentInput].data();
    std::copy (inputBuffer.begin(), inputBuffer.end(), s);
    Arithmetic::forward (fft, s, fftSize);
}

template <typename Arithmetic>
void PartitionedConvolutionReference<Arithmetic>::accumulateOlderPartitions() noexcept
{
    std::fill (accumulator.begin(), accumulator.begin() + static_cast<std::ptrdiff_t> (fftSize + 1), 0.0f);

    // Partition i meets the input from i * (partition length / blockSize) blocks back.
    const size_t step = inputHistoryCount / partitionCount;
    size_t index = currentInput;
    for (size_t i = 1; i < partitionCount; ++i)
    {
        index += step;
        if (index >= inputHistoryCount)
            index -= inputHistoryCount;
        Arithmetic::accumulate (accumulator.data(), inputSpectra[index].data(), impulseSpectra[i].data(), fftSize);
    }
}

// Completes the spectrum of the current block in outputBuffer and turns it into signal.
template <typename Arithmetic>
void PartitionedConvolutionReference<Arithmetic>::finishBlock() noexcept
{
    std::copy (accumulator.begin(), accumulator.begin() + static_cast<std::ptrdiff_t> (fftSize + 1), outputBuffer.begin());
    Arithmetic::accumulate (outputBuffer.data(), inputSpectra[currentInput].data(), impulseSpectra[0].data(), fftSize);
    Arithmetic::inverse (fft, outputBuffer.data(), fftSize);
}

template <typename Arithmetic>
void PartitionedConvolutionReference<Arithmetic>::processSamples (const float* input, float* output, size_t numSamples)
{
    size_t done = 0;
    while (done < numSamples)
    {
        const bool blockStart = inputFill == 0;
        const size_t count = std::min (numSamples - done, blockSize - inputFill);

        std::copy (input + done, input + done + count, inputBuffer.begin() + static_cast<std::ptrdiff_t> (inputFill));

        // A block that arrives in pieces is transformed again, zero-padded, for every piece.
        transformCurrentInput();
        if (blockStart)
            accumulateOlderPartitions();
        finishBlock();

        for (size_t j = 0; j < count; ++j)
            output[done + j] = outputBuffer[inputFill + j] + overlap[inputFill + j];

        inputFill += count;
        if (inputFill == blockSize)
        {
            std::fill (inputBuffer.begin(), inputBuffer.end(), 0.0f);
            inputFill = 0;

            // With a four-times transform the carried tail spans three blocks.
            for (size_t j = 0; j + 2 * blockSize < fftSize; ++j)
                outputBuffer[blockSize + j] += overlap[blockSize + j];
            std::copy (outputBuffer.begin() + static_cast<std::ptrdiff_t> (blockSize),
                       outputBuffer.begin() + static_cast<std::ptrdiff_t> (fftSize),
                       overlap.begin());

            currentInput = currentInput == 0 ? inputHistoryCount - 1 : currentInput - 1;
        }

        done += count;
    }
}

template <typename Arithmetic>
void PartitionedConvolutionReference<Arithmetic>::processSamplesWithAddedLatency (const float* input, float* output, size_t numSamples)
{
    size_t done = 0;
    while (done < numSamples)
    {
        const size_t count = std::min (numSamples - done, blockSize - inputFill);
        std::copy (input + done, input + done + count, inputBuffer.begin() + static_cast<std::ptrdiff_t> (inputFill));
        std::copy (outputBuffer.begin() + static_cast<std::ptrdiff_t> (inputFill),
                   outputBuffer.begin() + static_cast<std::ptrdiff_t> (inputFill + count),
                   output + done);
        done += count;
        inputFill += count;

        if (inputFill == blockSize)
        {
            transformCurrentInput();
            accumulateOlderPartitions();
            finishBlock();

            for (size_t j = 0; j < blockSize; ++j)
                outputBuffer[j] += overlap[j];
            std::fill (inputBuffer.begin(), inputBuffer.end(), 0.0f);
            for (size_t j = 0; j + 2 * blockSize < fftSize; ++j)
                outputBuffer[blockSize + j] += overlap[blockSize + j];
            std::copy (outputBuffer.begin() + static_cast<std::ptrdiff_t> (blockSize),
                       outputBuffer.begin() + static_cast<std::ptrdiff_t> (fftSize),
                       overlap.begin());

            currentInput = currentInput == 0 ? inputHistoryCount - 1 : currentInput - 1;
            inputFill = 0;
        }
    }
}
} // namespace rilk::reference
