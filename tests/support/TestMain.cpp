#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <unistd.h>

// The framework's message manager and timers exist for the whole test run, as in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Every processor creates its user preset folder under the user's Documents:
    // give the run a home of its own so the real one is never touched.
    // Test processes run in parallel: the folder name must be unique to this one.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("aurelo-tests-home-" + juce::String (static_cast<int> (getpid())) + "-"
                                         + juce::String::toHexString (juce::Random().nextInt64()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // Without DISPLAY the framework falls back to ":0", which may be another process's
    // short-lived test server; tests that need a display start their own.
    if (const char* display = getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":-1", 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
