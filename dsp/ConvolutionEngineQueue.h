#pragma once

#include "dsp/BackgroundMessageQueue.h"
#include "dsp/ConvolutionEngineFactory.h"

#include <cstddef>
#include <memory>

namespace rilk
{
// The convolution's side of the loader: posts response loads to the message queue
// and forwards format changes and engine hand-overs to the factory. Held by shared
// ownership; load commands keep only a weak reference, so a load that runs after
// the convolution is gone does nothing.
class ConvolutionEngineQueue : public std::enable_shared_from_this<ConvolutionEngineQueue>
{
public:
    ConvolutionEngineQueue (BackgroundMessageQueue& messageQueue, int headSize);

    void setSpec (const juce::dsp::ProcessSpec& spec);
    std::unique_ptr<MultichannelEngine> getEngine();

    // Queues a load of encoded audio data. The data is not copied and must outlive
    // the load. A load that the queue cannot take yet waits here, replacing an older
    // waiting one, and is retried by retryPendingCommand.
    void loadImpulseResponse (const void* data, size_t sizeInBytes);

    // Wait-free; the audio thread calls it every block.
    void retryPendingCommand();

private:
    BackgroundMessageQueue& messageQueue;
    ConvolutionEngineFactory factory;
    BackgroundMessageQueue::IncomingCommand pendingCommand;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEngineQueue)
};
} // namespace rilk
