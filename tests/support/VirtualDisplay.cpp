/*
 * Starts Xvfb as a child that reports its display number on a pipe, and stops it in the
 * destructor; a failed start leaves the name empty and a reason in failure. internAtoms runs xprop
 * once per atom, each in a child with DISPLAY set, and stops at the first failure.
 */
#include "tests/support/VirtualDisplay.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace aurelo::test
{
namespace
{
constexpr const char* serverPath = "/usr/bin/Xvfb";

// Runs a program with DISPLAY set and reports whether it exited with 0.
bool runOnDisplay (const std::string& display, const char* const* arguments)
{
    const pid_t child = fork();
    if (child == 0)
    {
        setenv ("DISPLAY", display.c_str(), 1);
        // execvp searches PATH, and _exit(127) turns a failed exec into a nonzero exit, so the
        // call returns false.
        execvp (arguments[0], const_cast<char* const*> (arguments));
        _exit (127);
    }
    if (child < 0)
        return false;

    int status = -1;
    waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace

bool VirtualDisplay::serverInstalled() { return access (serverPath, X_OK) == 0; }

VirtualDisplay::VirtualDisplay (int width, int height)
{
    if (! serverInstalled())
    {
        failure = "Xvfb is not installed (package xvfb)";
        return;
    }

    int fds[2];
    if (pipe (fds) != 0)
    {
        failure = "pipe failed";
        return;
    }

    const auto screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
    pid = fork();
    if (pid == 0)
    {
        // The server gets SIGTERM when this process dies, so a killed test run leaves no server
        // behind.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        close (fds[0]);
        // It probes displays held by other servers and says so; only its number matters.
        if (const int quiet = open ("/dev/null", O_WRONLY); quiet >= 0)
            dup2 (quiet, STDERR_FILENO);
        // The write end has no close-on-exec flag, so it stays open in the server, and its number
        // goes to -displayfd.
        const auto fd = std::to_string (fds[1]);
        execl (serverPath, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               static_cast<char*> (nullptr));
        _exit (127);
    }
    // With the parent's write end closed, read returns 0 once the server exits instead of
    // blocking.
    close (fds[1]);
    if (pid < 0)
    {
        close (fds[0]);
        failure = "fork failed";
        return;
    }

    // The server writes its display number and a newline once it accepts clients.
    std::string number;
    pollfd readable { fds[0], POLLIN, 0 };
    // Each wait allows up to ten seconds of silence; reading stops at the newline, at end of file
    // or on a read error.
    while (number.find ('\n') == std::string::npos && poll (&readable, 1, 10000) > 0)
    {
        char buffer[32];
        const auto got = read (fds[0], buffer, sizeof (buffer));
        if (got <= 0)
            break;
        number.append (buffer, static_cast<size_t> (got));
    }
    close (fds[0]);

    if (number.find ('\n') == std::string::npos)
    {
        failure = "Xvfb did not report a display";
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        pid = -1;
        return;
    }
    // A report of 99 and a newline gives the name ":99".
    displayName = ":" + number.substr (0, number.find ('\n'));
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }
}

bool VirtualDisplay::internAtoms (std::initializer_list<const char*> atoms)
{
    if (! isRunning())
        return false;

    for (const auto* atom : atoms)
    {
        const char* const arguments[] = { "xprop", "-root", "-f", "_AURELO_TEST_ATOM", "32a", "-set", "_AURELO_TEST_ATOM",
                                          atom, nullptr };
        if (! runOnDisplay (displayName, arguments))
        {
            failure = std::string ("xprop could not name ") + atom + " (package x11-utils)";
            return false;
        }
    }
    return true;
}
} // namespace aurelo::test
