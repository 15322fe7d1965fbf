/*
 * Owns a background message queue of numSlots slots. Its thread starts on construction and is
 * stopped before the queue is freed.
 */
#include "dsp/ConvolutionMessageQueue.h"

namespace rilk
{
struct ConvolutionMessageQueue::Impl : public BackgroundMessageQueue
{
    Impl() : BackgroundMessageQueue (numSlots) {}
};

ConvolutionMessageQueue::ConvolutionMessageQueue() : impl (std::make_unique<Impl>())
{
    impl->startThread (juce::Thread::Priority::normal);
}

ConvolutionMessageQueue::~ConvolutionMessageQueue()
{
    // A timeout of -1 waits with no time limit for the thread to end.
    impl->stopThread (-1);
    impl.reset();
}

BackgroundMessageQueue& ConvolutionMessageQueue::getQueue() noexcept { return *impl; }
} // namespace rilk
