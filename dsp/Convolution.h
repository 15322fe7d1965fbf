#pragma once

#include "dsp/ConvolutionMessageQueue.h"

#include <juce_dsp/juce_dsp.h>

#include <cstddef>
#include <memory>

namespace rilk
{
// Convolves a mono or stereo block with an impulse response, in place, with no added
// latency. Responses are decoded, resampled, normalised and transformed on the
// loader thread or while preparing, never on the audio thread; an engine that
// becomes ready while processing is taken without blocking and crossfaded in over
// 50 ms.
class Convolution
{
public:
    Convolution (int headSize, std::unique_ptr<ConvolutionMessageQueue> queue);
    ~Convolution();

    // Queues a load of encoded audio data (any format the framework's basic readers
    // decode) and returns at once. The data is not copied: it must stay valid for the
    // convolution's lifetime. Data that does not decode to a usable response keeps
    // the response already loaded.
    void loadImpulseResponse (const void* data, size_t sizeInBytes);

    // Runs any queued load first, then builds and installs the engine for this format.
    // May block; never call it while a block is processed.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the engine's history and ends any crossfade.
    void reset();

    // Leaves the output untouched until the first prepare. Input and output may be the
    // same block.
    void processSamples (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Convolution)
};
} // namespace rilk
