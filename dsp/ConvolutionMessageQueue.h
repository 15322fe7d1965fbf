#pragma once

#include "dsp/BackgroundMessageQueue.h"

#include <memory>

namespace rilk
{
// Owns the background loader thread of one convolution: 1000 command slots, started
// at construction. Destruction waits for a command in progress, then destroys the
// commands still queued without running them.
class ConvolutionMessageQueue
{
public:
    static constexpr int numSlots = 1000;

    ConvolutionMessageQueue();
    ~ConvolutionMessageQueue();

    BackgroundMessageQueue& getQueue() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionMessageQueue)
};
} // namespace rilk
