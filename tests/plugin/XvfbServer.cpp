#include "tests/plugin/XvfbServer.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace aurelo::test
{
namespace
{
std::atomic<int> errorCount { 0 };

std::string& failure()
{
    static std::string text;
    return text;
}
} // namespace

XvfbServer* XvfbServer::get()
{
    static std::unique_ptr<XvfbServer> server = [] {
        std::unique_ptr<XvfbServer> s (new XvfbServer());
        if (! s->start (failure()))
            s.reset();
        return s;
    }();
    return server.get();
}

const std::string& XvfbServer::reason() { return failure(); }

int XvfbServer::xErrors() { return errorCount.load(); }

bool XvfbServer::start (std::string& error)
{
    if (access ("/usr/bin/Xvfb", X_OK) != 0)
    {
        error = "Xvfb is not installed (package xvfb)";
        return false;
    }

    int fds[2];
    if (pipe (fds) != 0)
    {
        error = "pipe failed";
        return false;
    }

    pid = fork();
    if (pid == 0)
    {
        // The server goes with the test process, even when that one is killed.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        close (fds[0]);
        const auto fd = std::to_string (fds[1]);
        execl ("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*> (nullptr));
        _exit (127);
    }
    close (fds[1]);
    if (pid < 0)
    {
        close (fds[0]);
        error = "fork failed";
        return false;
    }

    // Xvfb writes its display number followed by a newline once it accepts clients.
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    while (number.find ('\n') == std::string::npos && poll (&p, 1, 10000) > 0)
    {
        char buffer[32];
        const auto n = read (fds[0], buffer, sizeof (buffer));
        if (n <= 0)
            break;
        number.append (buffer, static_cast<size_t> (n));
    }
    close (fds[0]);

    if (number.find ('\n') == std::string::npos)
    {
        error = "Xvfb did not report a display";
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        pid = -1;
        return false;
    }

    name = ":" + number.substr (0, number.find ('\n'));
    setenv ("DISPLAY", name.c_str(), 1);

    // As a host does: several connections on several threads, and X errors (a plug-in
    // asking for a window-manager property that no window manager has made) are
    // counted instead of ending the process.
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) {
        ++errorCount;
        return 0;
    });
    return true;
}

XvfbServer::~XvfbServer()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }
}
} // namespace aurelo::test
