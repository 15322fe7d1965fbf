#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// The framework's message manager and timers exist for the whole test run, as in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Every processor creates its user preset folder under the user's Documents, and
    // the framework asks GLib's settings for the desktop theme: the run gets a home of
    // its own, so the real one is never touched, whether ctest or a person runs it.
    // Test processes run in parallel: each has its own (see PrivateHome).
    const aurelo::test::PrivateHome home;

    // Without DISPLAY the framework falls back to ":0", which may be another process's
    // short-lived test server; tests that need a display start their own.
    if (const char* display = getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":-1", 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }
    return result;
}
