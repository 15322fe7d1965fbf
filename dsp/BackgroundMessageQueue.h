#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace rilk
{
// A thread that runs commands posted to it through a lock-free FIFO, one at a time,
// and polls every 10 ms while the FIFO is empty. Commands have fixed inline storage,
// so posting one never allocates: the audio thread may post.
class BackgroundMessageQueue : public juce::Thread
{
public:
    using IncomingCommand = juce::dsp::FixedSizeFunction<400, void()>;

    // A FIFO of numSlots slots holds at most numSlots - 1 commands.
    explicit BackgroundMessageQueue (int numSlots);
    ~BackgroundMessageQueue() override;

    // Wait-free, for one producer at a time. On success the command moves into the
    // queue and the caller's becomes empty; when the queue is full it stays with the
    // caller and the result is false.
    bool push (IncomingCommand& command);

    // Runs every queued command on the calling thread, after any command the thread
    // itself is running has finished.
    void popAll();

    void run() override;

private:
    // Runs and frees the oldest command; false when there is none. Call with popLock held.
    bool popOne();

    juce::CriticalSection popLock;
    juce::AbstractFifo fifo;
    std::vector<IncomingCommand> slots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundMessageQueue)
};
} // namespace rilk
