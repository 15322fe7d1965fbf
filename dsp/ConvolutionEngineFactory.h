#pragma once

#include "dsp/MultichannelEngine.h"
#include "dsp/SampledResponse.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <mutex>

namespace rilk
{
// Builds convolution engines for the current response and processing format, away
// from the audio thread, and keeps the latest one in a hand-over slot. The audio
// thread only ever try-locks that slot.
class ConvolutionEngineFactory
{
public:
    // The head size is rounded up to a power of two of at least 64.
    explicit ConvolutionEngineFactory (int headSize);
    ~ConvolutionEngineFactory();

    // Both rebuild the engine and leave it waiting in the slot. They may block.
    void setSpec (const juce::dsp::ProcessSpec& spec);
    void setImpulseResponse (const SampledResponse& response);

    // Puts an engine into the slot, destroying the one it replaces. Spins, then
    // yields, until the slot is free.
    void swapEngine (std::unique_ptr<MultichannelEngine> engine);

    // Takes the waiting engine, if any. A single try-lock: never blocks, may come back
    // empty while another thread holds the slot.
    std::unique_ptr<MultichannelEngine> getEngine();

private:
    std::unique_ptr<MultichannelEngine> makeEngine(); // call with mutex held

    juce::dsp::ProcessSpec processSpec { 44100.0, 128, 2 };
    juce::AudioBuffer<float> impulseResponse;
    double responseSampleRate = 44100.0;
    const int headSize;

    std::unique_ptr<MultichannelEngine> pendingEngine;
    juce::SpinLock pendingLock;
    std::mutex mutex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEngineFactory)
};
} // namespace rilk
