#pragma once

#include "tests/support/PrivateHome.h"
#include "tests/support/SanitizerBuild.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace aurelo::test
{
// For checks whose failure is a hang or an allocation without end: the check runs as
// the statement of EXPECT_EXIT, in a child process of its own, under a time limit
// (alarm) and an address-space limit, so a fault ends the child, not the test run:
//
//     EXPECT_EXIT (runBounded (60, 1 << 30, [] { ...; return failure; }),
//                  ::testing::ExitedWithCode (0), "");
//
// The check returns an empty text when it passes, or what went wrong. The child is a
// fresh run of the test executable (the threadsafe death-test style: the framework has
// threads, and a plain fork would copy locks held by them).
inline void useFreshChildProcesses()
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
}

// Address space in use by this process, in bytes.
inline juce::int64 addressSpaceInUse()
{
    std::ifstream statm ("/proc/self/statm");
    juce::int64 pages = 0;
    statm >> pages;
    return pages * static_cast<juce::int64> (::sysconf (_SC_PAGESIZE));
}

// Sanitizers reserve terabytes of address space up front; their builds run without
// the address-space limit (the time limit still holds).
constexpr bool addressSpaceCanBeLimited()
{
#if defined(AURELO_TEST_SANITIZED)
    return false;
#else
    return true;
#endif
}

[[noreturn]] inline void runBounded (unsigned seconds, juce::int64 extraAddressSpace, const std::function<juce::String()>& check)
{
    ::alarm (seconds);

    if (addressSpaceCanBeLimited())
    {
        rlimit limit {};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t> (addressSpaceInUse() + extraAddressSpace);
        ::setrlimit (RLIMIT_AS, &limit);
    }

    juce::String failure;
    try
    {
        failure = check();
    }
    catch (const std::exception& e)
    {
        failure = juce::String ("exception: ") + e.what();
    }

    // The child's home is its own (see the test main): removed now rather than with
    // the parent's, what the check stored there does not pile up over the run.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (home.getFileName().startsWith (PrivateHome::namePrefix))
        home.deleteRecursively();

    if (failure.isNotEmpty())
        std::fprintf (stderr, "%s\n", failure.toRawUTF8());
    std::fflush (stderr);
    std::_Exit (failure.isEmpty() ? 0 : 1);
}
} // namespace aurelo::test
