#pragma once

#include "plugin/clap/ClapAbi.h"

namespace brumo
{
// Runs the framework's Linux event loop (its message queue, timers and the X11
// connection) on the host's main thread. The framework's file descriptors are
// handed to the host through its posix-fd-support extension; hosts without it but
// with timer-support get a periodic dispatch instead. One object serves every
// plug-in instance of the module; instances attach and detach on the main thread.
class ClapEventLoop
{
public:
    static void attach (const clap_host_t* host);
    static void detach (const clap_host_t* host);

    // Calls from the host's main thread, forwarded by the plug-in instance.
    static void onFd (int fd);
    static void onTimer (const clap_host_t* host, clap_id timerId);
};
} // namespace brumo
