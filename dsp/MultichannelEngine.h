#pragma once

#include "dsp/ConvolutionEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace rilk
{
// Two-channel convolution with one impulse response, in place and without added
// latency. The first headSize samples are convolved in partitions of the host's
// block size; the rest (the tail) in partitions of headSize, whose built-in delay of
// one partition exactly covers the head. headSize must be a power of two.
//
// Channel c uses response channel min(c, channels - 1): a mono response feeds both
// channels, a stereo one each side from its own (no cross terms).
// Plain version, compared bit for bit in the tests: head and tail engines of
// tests/dsp/reference/ConvolutionEngineReference.h (tests/dsp/ConvolutionEngineReferenceTests.cpp).
class MultichannelEngine
{
public:
    MultichannelEngine (const juce::AudioBuffer<float>& response, int maximumBlockSize, int headSize);

    void reset();

    // Processes min(2, channels) channels; any further output channel becomes a copy
    // of channel 0. Input and output may be the same memory.
    void processSamples (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output);

    bool hasTail() const noexcept { return tailEngines[0] != nullptr; }
    const ConvolutionEngine& getHeadEngine (int channel) const noexcept { return *headEngines[static_cast<size_t> (channel)]; }
    int getResponseLength() const noexcept { return responseLength; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    std::unique_ptr<ConvolutionEngine> headEngines[2];
    std::unique_ptr<ConvolutionEngine> tailEngines[2];
    juce::AudioBuffer<float> tailBuffer;
    int responseLength = 0;
    int blockSize = 0;
};
} // namespace rilk
