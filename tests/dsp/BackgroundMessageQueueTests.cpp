/*
 * Tests the background command queue. IdleQueue runs commands only through popAll, since no loader
 * thread is started, and Token counts when a command's captured storage is destroyed. The
 * ConvolutionMessageQueue tests drive the running loader thread. They hold it inside a command
 * with a pair of WaitableEvents so slots can be filled, the thread stopped with work queued, or
 * the owner destroyed mid-command.
 */
#include "dsp/BackgroundMessageQueue.h"
#include "dsp/ConvolutionMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
using Command = rilk::BackgroundMessageQueue::IncomingCommand;

// Counts its destructions, so a test sees whether a command's storage was released.
struct Token
{
    explicit Token (std::atomic<int>& counter) : destroyed (&counter) {}
    // The moved-from Token gives up its counter, so moving a command into the queue counts
    // nothing. Only the last holder's destruction is counted, once.
    Token (Token&& other) noexcept : destroyed (std::exchange (other.destroyed, nullptr)) {}
    Token& operator= (Token&&) = delete;
    ~Token()
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }
    std::atomic<int>* destroyed;
};

// The loader thread is never started here, so commands run only through popAll.
class IdleQueue : public rilk::BackgroundMessageQueue
{
public:
    IdleQueue() : rilk::BackgroundMessageQueue (8) {}
};
} // namespace

TEST (BackgroundMessageQueue, PushMovesTheCommandAndPopAllRunsEveryCommandInOrderOnTheCallingThread)
{
    IdleQueue queue;
    std::vector<int> order;
    std::atomic<int> destroyed { 0 };
    std::vector<bool> onCallingThread;
    const auto caller = juce::Thread::getCurrentThreadId();

    for (int i = 0; i < 3; ++i)
    {
        // The token is captured by value, so it lives exactly as long as the command's storage.
        Command command = [&, i, token = Token (destroyed)]
        {
            order.push_back (i);
            onCallingThread.push_back (juce::Thread::getCurrentThreadId() == caller);
        };
        ASSERT_TRUE (queue.push (command));
        // push takes the command by reference and moves out of it on success.
        EXPECT_FALSE (command) << "the caller's command becomes empty";
    }
    // Nothing is destroyed yet: the moves inside push leave only counter-less Tokens behind.
    EXPECT_EQ (destroyed.load(), 0);

    queue.popAll();
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (onCallingThread, (std::vector<bool> { true, true, true }));
    // Three destructions after popAll show each command's storage is released once it has run, not
    // kept in its slot.
    EXPECT_EQ (destroyed.load(), 3) << "a command is emptied after it ran";

    queue.popAll();
    EXPECT_EQ (order.size(), 3u) << "a command runs once";
}

TEST (BackgroundMessageQueue, QueuedCommandsAreDestroyedUnrunWithTheQueue)
{
    std::atomic<int> ran { 0 }, destroyed { 0 };
    {
        IdleQueue queue;
        for (int i = 0; i < 2; ++i)
        {
            Command command = [&ran, token = Token (destroyed)] { ++ran; };
            ASSERT_TRUE (queue.push (command));
        }
    }
    EXPECT_EQ (ran.load(), 0);
    EXPECT_EQ (destroyed.load(), 2);
}

TEST (ConvolutionMessageQueue, HoldsNineHundredNinetyNineCommandsAndRefusesMoreUntilTheLoaderTakesOne)
{
    rilk::ConvolutionMessageQueue owner;
    auto& queue = owner.getQueue();
    juce::WaitableEvent gateEntered, gateOpen;
    std::atomic<int> ran { 0 };

    // The first command occupies the loader (and its slot) until the gate opens.
    Command gate = [&]
    {
        gateEntered.signal();
        gateOpen.wait (-1);
        ++ran;
    };
    ASSERT_TRUE (queue.push (gate));
    gateEntered.wait (-1);

    // The gate plus the numSlots - 2 commands pushed here occupy numSlots - 1 slots, the 999 named
    // by the test, so the next push must fail.
    for (int i = 1; i < rilk::ConvolutionMessageQueue::numSlots - 1; ++i)
    {
        Command command = [&ran] { ++ran; };
        ASSERT_TRUE (queue.push (command)) << "command " << i + 1;
    }

    bool thousandthRan = false;
    Command thousandth = [&ran, &thousandthRan]
    {
        thousandthRan = true;
        ++ran;
    };
    EXPECT_FALSE (queue.push (thousandth));
    // A refused push leaves the command with the caller, so the same object can be pushed again
    // below.
    EXPECT_TRUE (thousandth) << "a refused command stays with the caller";

    gateOpen.signal();
    // Once the gate returns, its slot frees up; the push is retried until the loader has taken a
    // command.
    while (! queue.push (thousandth))
        juce::Thread::yield();

    // Every command counts itself once: the gate, numSlots - 2 fillers and the thousandth add up
    // to numSlots.
    while (ran.load() < rilk::ConvolutionMessageQueue::numSlots)
        juce::Thread::sleep (1);
    EXPECT_TRUE (thousandthRan);
}

TEST (ConvolutionMessageQueue, RunsCommandsOnTheNamedLoaderThreadAndDropsTheRestWhenStopped)
{
    std::atomic<int> ranAfterStop { 0 }, destroyed { 0 };
    juce::String threadName;
    {
        rilk::ConvolutionMessageQueue owner;
        auto& queue = owner.getQueue();
        EXPECT_TRUE (queue.isThreadRunning());

        juce::WaitableEvent gateEntered, gateOpen;
        Command gate = [&]
        {
            // getCurrentThread is null on a thread that is not a juce::Thread, which would leave
            // the name empty.
            threadName = juce::Thread::getCurrentThread() != nullptr ? juce::Thread::getCurrentThread()->getThreadName()
                                                                     : juce::String();
            gateEntered.signal();
            gateOpen.wait (-1);
        };
        ASSERT_TRUE (queue.push (gate));
        gateEntered.wait (-1);

        Command queued = [&ranAfterStop, token = Token (destroyed)] { ++ranAfterStop; };
        ASSERT_TRUE (queue.push (queued));

        // Once asked to exit, the loader finishes the running command and takes no other.
        queue.signalThreadShouldExit();
        gateOpen.signal();
    }
    // threadName is read only after the owner is destroyed, which has already waited for the
    // loader's command to return.
    EXPECT_EQ (threadName, "Convolution background loader");
    EXPECT_EQ (ranAfterStop.load(), 0);
    // The queued command never ran, yet its token counts one destruction: the owner's destruction
    // released its storage.
    EXPECT_EQ (destroyed.load(), 1);
}

TEST (ConvolutionMessageQueue, DestructionWaitsForTheRunningCommand)
{
    std::atomic<bool> finished { false };
    {
        rilk::ConvolutionMessageQueue owner;
        juce::WaitableEvent started;
        Command slow = [&]
        {
            started.signal();
            juce::Thread::sleep (50);
            finished = true;
        };
        ASSERT_TRUE (owner.getQueue().push (slow));
        // Waiting here makes the owner's destruction begin while the slow command is still
        // sleeping.
        started.wait (-1);
    }
    // finished is already true, so destroying the owner waited for the running command to return.
    EXPECT_TRUE (finished.load());
}
