// A tool stopped by a signal while its output's temporary file exists removes that
// file before it ends as the signal says. The signal is made to arrive in the middle
// of the write: the child's file size limit raises SIGXFSZ there, whose handler
// sends the signal under test. SIGXFSZ itself, at its default action, does not end
// the write: it fails, and cleans up as any failed write does.
#include "tests/support/ScratchFolder.h"
#include "tools/support/SafeFileWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
volatile sig_atomic_t signalUnderTest = 0;

extern "C" void sendSignalUnderTest (int) { ::raise (signalUnderTest); }

// In a forked child: limits files to 4 KiB and sends `signalNumber` to the child when
// a write crosses that size; the alarm ends a child that hangs.
void sendSignalAtFileSizeLimit (int signalNumber)
{
    signalUnderTest = signalNumber;
    struct sigaction action {};
    action.sa_handler = sendSignalUnderTest;
    sigemptyset (&action.sa_mask);
    ::sigaction (SIGXFSZ, &action, nullptr);
    const rlimit limit { 4096, 4096 };
    ::setrlimit (RLIMIT_FSIZE, &limit);
    ::alarm (60);
    // SIGQUIT's default action dumps core; these children leave none behind.
    ::prctl (PR_SET_DUMPABLE, 0);
}

// The wait status of a child that writes `target` with a 4 KiB file size limit.
int statusOfWriteStoppedBy (int signalNumber, const juce::File& target)
{
    const juce::MemoryBlock bytes (1 << 20, true);
    const pid_t child = ::fork();
    if (child == 0)
    {
        sendSignalAtFileSizeLimit (signalNumber);
        aurelo::SafeFileWriter::write (target, bytes);
        ::_exit (0);
    }
    int status = 0;
    ::waitpid (child, &status, 0);
    return status;
}
} // namespace

TEST (InterruptCleanup, ASignalDuringTheWriteRemovesTheTemporaryFile)
{
    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP, SIGQUIT })
    {
        SCOPED_TRACE (signalNumber);
        aurelo::test::ScratchFolder scratch ("interrupt");
        ASSERT_TRUE ((scratch / "out.wav").replaceWithText ("keep"));

        const int status = statusOfWriteStoppedBy (signalNumber, scratch / "out.wav");
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << "status " << status;
        EXPECT_EQ (scratch.names(), juce::StringArray ("out.wav"));
        EXPECT_EQ (aurelo::test::ScratchFolder::contentOf (scratch / "out.wav"), "keep");
    }
}

TEST (InterruptCleanup, ASignalTheProcessIgnoresStaysIgnored)
{
    aurelo::test::ScratchFolder scratch ("interrupt");
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::signal (SIGTERM, SIG_IGN);
        sendSignalAtFileSizeLimit (SIGTERM);
        const auto written = aurelo::SafeFileWriter::write (scratch / "out.wav", juce::MemoryBlock (1 << 20, true));
        ::_exit (written.failed() ? 3 : 0);
    }
    int status = 0;
    ::waitpid (child, &status, 0);
    // The write fails on the size limit and cleans up as any failed write does.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 3) << "status " << status;
    EXPECT_TRUE (scratch.names().isEmpty()) << scratch.names().joinIntoString (", ");
}

// Without this a write past the limit (ulimit -f) would end the tool by SIGXFSZ and
// leave its temporary file: the write fails with the reason instead, the target is as
// it was, and SIGXFSZ has its default action again afterwards.
TEST (InterruptCleanup, TheFileSizeLimitFailsTheWriteInsteadOfEndingTheProcess)
{
    for (const bool targetExists : { true, false })
    {
        SCOPED_TRACE (targetExists ? "over an existing file" : "a new file");
        aurelo::test::ScratchFolder scratch ("interrupt");
        if (targetExists)
        {
            ASSERT_TRUE ((scratch / "out.wav").replaceWithText ("keep"));
        }

        const pid_t child = ::fork();
        if (child == 0)
        {
            ::signal (SIGXFSZ, SIG_DFL);
            const rlimit limit { 4096, 4096 };
            ::setrlimit (RLIMIT_FSIZE, &limit);
            ::alarm (60);
            const auto written = aurelo::SafeFileWriter::write (scratch / "out.wav", juce::MemoryBlock (1 << 20, true));
            struct sigaction after {};
            ::sigaction (SIGXFSZ, nullptr, &after);
            if (after.sa_handler != SIG_DFL)
                ::_exit (4);
            ::_exit (written.failed() && written.getErrorMessage().contains ("File too large") ? 3 : 5);
        }
        int status = 0;
        ::waitpid (child, &status, 0);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 3) << "status " << status;
        if (targetExists)
        {
            EXPECT_EQ (scratch.names(), juce::StringArray ("out.wav"));
            EXPECT_EQ (aurelo::test::ScratchFolder::contentOf (scratch / "out.wav"), "keep");
        }
        else
        {
            EXPECT_TRUE (scratch.names().isEmpty()) << scratch.names().joinIntoString (", ");
        }
    }
}
