#pragma once

#include "tests/support/SanitizerBuild.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace aurelo::test
{
// Runs a program as a child process with its bounds set in the child before exec,
// so a fault that allocates without end or waits for ever ends the child, not the
// test run: an address-space limit (left out under the sanitizers, which reserve
// terabytes of address space up front) and a time limit (an alarm survives exec;
// its signal ends the child). A file size limit (ulimit -f) can be set as well, with
// SIGXFSZ at its default action as a shell starts a program. Standard output and
// error are collected together. The child inherits this process's environment, with
// extra entries added or replacing the inherited ones of the same name.
class BoundedProcess
{
public:
    struct Bounds
    {
        rlim_t addressSpaceBytes = rlim_t (1) << 30;
        unsigned int seconds = 60;
        rlim_t fileSizeBytes = RLIM_INFINITY;
    };

    struct Outcome
    {
        int exitCode = -1;  // when it exited
        int signal = 0;     // when a signal ended it
        long peakResidentKilobytes = 0;  // the child's largest resident set
        std::string output;

        bool exited (int code) const { return signal == 0 && exitCode == code; }
        std::string describe() const
        {
            return (signal != 0 ? "ended by signal " + std::to_string (signal) : "exit code " + std::to_string (exitCode))
                   + "\n" + output;
        }
    };

    static Outcome run (const std::vector<std::string>& command, const std::string& folder, Bounds bounds,
                        const std::vector<std::string>& extraEnvironment = {})
    {
        std::vector<char*> arguments;
        for (const auto& a : command)
            arguments.push_back (const_cast<char*> (a.c_str()));
        arguments.push_back (nullptr);

        // An extra NAME=value takes the place of the inherited NAME (a program reads the
        // first it finds).
        const auto replaced = [&extraEnvironment] (const char* inherited)
        {
            for (const auto& e : extraEnvironment)
                if (const auto name = e.find ('='); name != std::string::npos && std::strncmp (e.c_str(), inherited, name + 1) == 0)
                    return true;
            return false;
        };
        std::vector<char*> environment;
        for (char** e = environ; *e != nullptr; ++e)
            if (! replaced (*e))
                environment.push_back (*e);
        for (const auto& e : extraEnvironment)
            environment.push_back (const_cast<char*> (e.c_str()));
        environment.push_back (nullptr);

        Outcome outcome;
        int pipeEnds[2];
        if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
            return outcome;

        const pid_t child = ::fork();
        if (child == 0)
        {
            // Only async-signal-safe calls from here to exec.
            ::dup2 (pipeEnds[1], 1);
            ::dup2 (pipeEnds[1], 2);
            ::close (pipeEnds[0]);
            ::close (pipeEnds[1]);
            if (! folder.empty() && ::chdir (folder.c_str()) != 0)
                ::_exit (126);
           #if ! defined (AURELO_TEST_SANITIZED)
            const rlimit limit { bounds.addressSpaceBytes, bounds.addressSpaceBytes };
            ::setrlimit (RLIMIT_AS, &limit);
           #endif
            if (bounds.fileSizeBytes != RLIM_INFINITY)
            {
                const rlimit fileSize { bounds.fileSizeBytes, bounds.fileSizeBytes };
                ::setrlimit (RLIMIT_FSIZE, &fileSize);
                ::signal (SIGXFSZ, SIG_DFL);
            }
            sigset_t none;
            sigemptyset (&none);
            ::sigprocmask (SIG_SETMASK, &none, nullptr);
            ::signal (SIGALRM, SIG_DFL);
            ::alarm (bounds.seconds);
            ::execve (arguments[0], arguments.data(), environment.data());
            ::_exit (127);
        }

        ::close (pipeEnds[1]);
        if (child < 0)
        {
            ::close (pipeEnds[0]);
            return outcome;
        }

        char chunk[4096];
        for (;;)
        {
            const auto n = ::read (pipeEnds[0], chunk, sizeof (chunk));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            outcome.output.append (chunk, static_cast<size_t> (n));
        }
        ::close (pipeEnds[0]);

        int status = 0;
        struct rusage usage {};
        while (::wait4 (child, &status, 0, &usage) < 0 && errno == EINTR)
        {
        }
        outcome.peakResidentKilobytes = usage.ru_maxrss;
        if (WIFEXITED (status))
            outcome.exitCode = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            outcome.signal = WTERMSIG (status);
        return outcome;
    }
};
} // namespace aurelo::test
