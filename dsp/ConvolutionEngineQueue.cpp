/*
 * Wraps each response load in a command that decodes the data on the loader thread and gives the
 * result to the factory. The factory then holds a new engine, which the audio thread collects
 * through getEngine. A command the queue refuses stays in pendingCommand until a later retry.
 */
#include "dsp/ConvolutionEngineQueue.h"

namespace rilk
{
ConvolutionEngineQueue::ConvolutionEngineQueue (BackgroundMessageQueue& queue, int headSize)
    : messageQueue (queue),
      factory (headSize)
{
}

void ConvolutionEngineQueue::setSpec (const juce::dsp::ProcessSpec& spec) { factory.setSpec (spec); }

std::unique_ptr<MultichannelEngine> ConvolutionEngineQueue::getEngine() { return factory.getEngine(); }

void ConvolutionEngineQueue::loadImpulseResponse (const void* data, size_t sizeInBytes)
{
    // A newer load overwrites one still waiting, so only the latest waiting load can run.
    pendingCommand = [weakThis = weak_from_this(), data, sizeInBytes]
    {
        const auto self = weakThis.lock();
        // The engine queue is already gone, so there is no factory left to load into.
        if (self == nullptr)
            return;

        auto response = readResponse (std::make_unique<juce::MemoryInputStream> (data, sizeInBytes, false));

        // Data that decodes to nothing usable keeps the response already loaded.
        if (response.buffer.getNumSamples() == 0 || ! (response.sampleRate > 0.0))
            return;

        self->factory.setImpulseResponse (response);
    };
    retryPendingCommand();
}

void ConvolutionEngineQueue::retryPendingCommand()
{
    // push empties the command when the queue takes it.
    if (pendingCommand)
        messageQueue.push (pendingCommand);
}
} // namespace rilk
