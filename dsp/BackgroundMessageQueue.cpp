#include "dsp/BackgroundMessageQueue.h"

namespace rilk
{
BackgroundMessageQueue::BackgroundMessageQueue (int numSlots)
    : juce::Thread ("Convolution background loader"),
      fifo (numSlots),
      slots (static_cast<size_t> (numSlots))
{
}

BackgroundMessageQueue::~BackgroundMessageQueue()
{
    stopThread (-1);
}

bool BackgroundMessageQueue::push (IncomingCommand& command)
{
    if (! command)
        return true; // nothing to run, nothing to queue

    if (fifo.getFreeSpace() == 0)
        return false;

    const auto write = fifo.write (1);
    auto& slot = slots[static_cast<size_t> (write.blockSize1 > 0 ? write.startIndex1 : write.startIndex2)];
    slot = std::move (command);
    // A moved-from FixedSizeFunction still holds its (moved-from) callable.
    command = nullptr;
    return true; // the scoped write publishes the slot as it ends
}

bool BackgroundMessageQueue::popOne()
{
    if (fifo.getNumReady() == 0)
        return false;

    const auto read = fifo.read (1);
    auto& slot = slots[static_cast<size_t> (read.blockSize1 > 0 ? read.startIndex1 : read.startIndex2)];
    slot();
    slot = nullptr;
    return true; // the scoped read frees the slot as it ends
}

void BackgroundMessageQueue::popAll()
{
    const juce::ScopedLock lock (popLock);
    while (popOne())
    {
    }
}

void BackgroundMessageQueue::run()
{
    while (! threadShouldExit())
    {
        bool ranOne = false;
        {
            const juce::ScopedLock lock (popLock);
            ranOne = popOne();
        }

        // Waiting on the thread's own event rather than sleeping lets a stop request
        // end the pause early.
        if (! ranOne)
            wait (10);
    }
}
} // namespace rilk
