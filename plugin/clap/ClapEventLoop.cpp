/*
 * Shares one framework event loop among all plug-in instances in the process and drives it from
 * their hosts. attach adds each host to a reference-counted list. The first host with complete
 * descriptor support receives every framework file descriptor, and its on_fd calls run the
 * matching framework callback. A host with only timer support gets a 10 ms timer whose ticks drain
 * pending messages. The Loop lives from the first attach to the last detach and is only used from
 * the main thread.
 */
#include "plugin/clap/ClapEventLoop.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace juce
{
// The framework's own dispatch step of its Linux event loop (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace brumo
{
namespace
{
constexpr uint32_t fallbackTimerPeriodMs = 10;
// A tick dispatches at most 64 messages, so a busy queue cannot hold the host's main thread for
// long; the rest wait for the next tick.
constexpr int maxDispatchesPerTick = 64;

template <typename Extension>
const Extension* hostExtension (const clap_host_t* host, const char* id)
{
    // A null host or missing get_extension gives nullptr, like an extension the host does not
    // offer.
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    return static_cast<const Extension*> (host->get_extension (host, id));
}

class Loop : private juce::LinuxEventLoopInternal::Listener
{
public:
    // Registering makes the framework call fdCallbacksChanged whenever its descriptor set changes.
    Loop() { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this); }

    ~Loop() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        unregisterFds();
    }

    void attach (const clap_host_t* host)
    {
        // A host already linked only gains a user; its extensions and timer were set up on its
        // first attach.
        auto link = findLink (host);
        if (link != links.end())
        {
            ++link->users;
            return;
        }

        HostLink added;
        added.host = host;
        added.fds = hostExtension<clap_host_posix_fd_support_t> (host, CLAP_EXT_POSIX_FD_SUPPORT);
        added.timers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
        // A table missing either register or unregister is treated as absent, so no later call
        // goes through a null pointer.
        if (added.fds != nullptr && (added.fds->register_fd == nullptr || added.fds->unregister_fd == nullptr))
            added.fds = nullptr;
        if (added.timers != nullptr && (added.timers->register_timer == nullptr || added.timers->unregister_timer == nullptr))
            added.timers = nullptr;

        // Without descriptor support the loop is polled on a host timer instead.
        if (added.fds == nullptr && added.timers != nullptr
            && ! added.timers->register_timer (host, fallbackTimerPeriodMs, &added.timerId))
            added.timerId = CLAP_INVALID_ID;

        // The link is kept even with neither extension; refresh then offers descriptors to the
        // first fd-capable link, which may belong to an earlier host.
        links.push_back (added);
        refresh();
    }

    void detach (const clap_host_t* host)
    {
        auto link = findLink (host);
        // The decrement sits in the condition, so only the host's last user reaches the teardown
        // below.
        if (link == links.end() || --link->users > 0)
            return;

        if (link->timerId != CLAP_INVALID_ID)
            link->timers->unregister_timer (host, link->timerId);

        // Descriptors given to this host are withdrawn while it is still attached, before refresh
        // picks an owner among the hosts that remain.
        if (fdOwner == host)
            unregisterFds();

        links.erase (link);
        refresh();
    }

    bool isEmpty() const { return links.empty(); }

    // A tick counts only when the id is the one registered for this host's link, so timers of
    // other hosts or ids do not dispatch.
    bool ownsTimer (const clap_host_t* host, clap_id timerId) const
    {
        auto link = std::find_if (links.begin(), links.end(), [host] (const HostLink& l) { return l.host == host; });
        return link != links.end() && link->timerId == timerId;
    }

private:
    struct HostLink
    {
        const clap_host_t* host = nullptr;
        const clap_host_posix_fd_support_t* fds = nullptr;
        const clap_host_timer_support_t* timers = nullptr;
        clap_id timerId = CLAP_INVALID_ID;
        // Starts at 1 for the attach that creates the link.
        int users = 1;
    };

    std::vector<HostLink>::iterator findLink (const clap_host_t* host)
    {
        return std::find_if (links.begin(), links.end(), [host] (const HostLink& l) { return l.host == host; });
    }

    // The framework's set of descriptors changed, so all are withdrawn from the owner and
    // registered again.
    void fdCallbacksChanged() override { refresh(); }

    // The framework's descriptors are process-wide, so they are given to one host only.
    void refresh()
    {
        // Every refresh starts from nothing, so a descriptor that disappeared is never left
        // registered with the host.
        unregisterFds();

        auto owner = std::find_if (links.begin(), links.end(), [] (const HostLink& l) { return l.fds != nullptr; });
        if (owner == links.end())
            return;

        fdOwner = owner->host;
        ownerFds = owner->fds;
        // Each descriptor is watched for reading only. One the host refuses is not recorded and so
        // is not unregistered later.
        for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (ownerFds->register_fd (fdOwner, fd, CLAP_POSIX_FD_READ))
                registeredFds.push_back (fd);
    }

    void unregisterFds()
    {
        // The owner's table pointer is copied into ownerFds, so this still works after the owner's
        // link is erased.
        if (fdOwner != nullptr)
            for (int fd : registeredFds)
                ownerFds->unregister_fd (fdOwner, fd);

        registeredFds.clear();
        fdOwner = nullptr;
        ownerFds = nullptr;
    }

    std::vector<HostLink> links;
    const clap_host_t* fdOwner = nullptr;
    const clap_host_posix_fd_support_t* ownerFds = nullptr;
    std::vector<int> registeredFds;
};

std::unique_ptr<Loop>& sharedLoop()
{
    // Function-local static shared by every instance in the module; it is null whenever no host is
    // attached.
    static std::unique_ptr<Loop> loop;
    return loop;
}
} // namespace

void ClapEventLoop::attach (const clap_host_t* host)
{
    // The calling thread, the host's main thread, becomes the framework's message thread before
    // any loop is created.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    auto& loop = sharedLoop();
    if (loop == nullptr)
        loop = std::make_unique<Loop>();
    loop->attach (host);
}

void ClapEventLoop::detach (const clap_host_t* host)
{
    auto& loop = sharedLoop();
    if (loop == nullptr)
        return;

    loop->detach (host);
    // Destroying the loop once no host remains deregisters its listener and withdraws any
    // descriptors.
    if (loop->isEmpty())
        loop.reset();
}

void ClapEventLoop::onFd (int fd)
{
    // Runs the framework callback tied to this descriptor; the host's flags are not passed on.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapEventLoop::onTimer (const clap_host_t* host, clap_id timerId)
{
    auto& loop = sharedLoop();
    if (loop == nullptr || ! loop->ownsTimer (host, timerId))
        return;

    // Dispatches without blocking until the call returns false or 64 messages have run.
    for (int i = 0; i < maxDispatchesPerTick; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}
} // namespace brumo
