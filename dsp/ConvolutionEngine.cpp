#include "dsp/ConvolutionEngine.h"

#include "dsp/SpectrumProduct.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace rilk
{
namespace
{
size_t nextPowerOfTwo (size_t value)
{
    size_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

size_t fftSizeFor (size_t blockSize)
{
    return blockSize > 128 ? 2 * blockSize : 4 * blockSize;
}
} // namespace

ConvolutionEngine::ConvolutionEngine (const float* samples, size_t length, size_t requestedBlockSize)
    : blockSize (nextPowerOfTwo (requestedBlockSize)),
      fftSize (fftSizeFor (blockSize)),
      fft (juce::roundToInt (std::log2 (static_cast<double> (fftSize))))
{
    const size_t partitionLength = fftSize - blockSize;
    partitionCount = length / partitionLength + 1;
    inputHistoryCount = blockSize > 128 ? partitionCount : 3 * partitionCount;

    inputBuffer.assign (blockSize, 0.0f);
    transformBuffer.assign (2 * fftSize, 0.0f);
    outputBuffer.assign (2 * fftSize, 0.0f);
    accumulator.assign (fftSize + 1, 0.0f);
    overlap.assign (fftSize, 0.0f);
    inputSpectra = ConvolutionSpectra (inputHistoryCount, fftSize + 1);
    impulseSpectra = ConvolutionSpectra (partitionCount, fftSize + 1);

    auto* s = transformBuffer.data();
    for (size_t i = 0; i < partitionCount; ++i)
    {
        std::fill (transformBuffer.begin(), transformBuffer.end(), 0.0f);
        if (i == 0)
            s[0] = 1.0f;  // only survives when the stretch is empty

        const size_t start = i * partitionLength;
        const size_t count = std::min (partitionLength, length - start);
        if (count > 0)
            std::copy (samples + start, samples + start + count, s);

        fft.performRealForwardToSplitSpectrum (s);
        std::copy (s, s + fftSize + 1, impulseSpectra[i]);
    }

    reset();
}

void ConvolutionEngine::reset()
{
    std::fill (inputBuffer.begin(), inputBuffer.end(), 0.0f);
    std::fill (overlap.begin(), overlap.end(), 0.0f);
    std::fill (accumulator.begin(), accumulator.end(), 0.0f);
    std::fill (outputBuffer.begin(), outputBuffer.end(), 0.0f);
    std::fill (transformBuffer.begin(), transformBuffer.end(), 0.0f);
    inputSpectra.clear();
    currentInput = 0;
    inputFill = 0;
}

void ConvolutionEngine::transformCurrentInput() noexcept
{
    // The zero padding is written each time: the transform works in the whole buffer.
    auto* s = transformBuffer.data();
    std::copy (inputBuffer.begin(), inputBuffer.end(), s);
    std::fill (s + blockSize, s + fftSize, 0.0f);
    fft.performRealForwardToSplitSpectrum (s);
    std::copy (s, s + fftSize + 1, inputSpectra[currentInput]);
}

void ConvolutionEngine::accumulateOlderPartitions() noexcept
{
    // With one partition the accumulator keeps the zeros reset left in it.
    if (partitionCount < 2)
        return;

    // Partition i meets the input from i * (partition length / blockSize) blocks back.
    // The sum starts from +0 and adds the partitions in order, one pass each: the
    // passes are bound by memory, and their order fixes the rounding.
    const size_t step = inputHistoryCount / partitionCount;
    size_t index = currentInput;
    for (size_t i = 1; i < partitionCount; ++i)
    {
        index += step;
        if (index >= inputHistoryCount)
            index -= inputHistoryCount;
        if (i == 1)
            SpectrumProduct::multiply (accumulator.data(), inputSpectra[index], impulseSpectra[i], fftSize);
        else
            SpectrumProduct::accumulate (accumulator.data(), inputSpectra[index], impulseSpectra[i], fftSize);
    }
}

// Completes the spectrum of the current block in outputBuffer (the older partitions'
// sum plus partition 0) and turns it into signal.
void ConvolutionEngine::finishBlock() noexcept
{
    SpectrumProduct::sum (outputBuffer.data(), accumulator.data(), inputSpectra[currentInput], impulseSpectra[0], fftSize);
    fft.performRealInverseFromSplitSpectrum (outputBuffer.data());
}

// After a full input block: the next block starts empty, the last transform's tail
// (with the part of the older tail it still overlaps) is carried, and the input ring
// steps on.
void ConvolutionEngine::endBlock() noexcept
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

void ConvolutionEngine::processSamples (const float* input, float* output, size_t numSamples)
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
            endBlock();

        done += count;
    }
}

void ConvolutionEngine::processSamplesWithAddedLatency (const float* input, float* output, size_t numSamples)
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
            endBlock();
        }
    }
}
} // namespace rilk
