// A test process keeps to a home of its own: whatever home it is started with, by
// ctest or by hand, stays as it was.
#include "engine/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "tests/support/BoundedProcess.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What a test process does to its home: a processor, whose preset manager makes the
// user preset folder under Documents, saves a preset there, and the framework's
// desktop asks GLib's settings for the theme, which keeps a file in the cache or
// runtime folder. All of it lands in the process's private home.
TEST (PrivateHome, ProcessorPresetsAndDesktopStayInTheProcessHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (home.getFileName().startsWith (aurelo::test::PrivateHome::namePrefix)) << home.getFullPathName();
    ASSERT_TRUE (home.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory))) << home.getFullPathName();

    {
        brumo::PluginProcessor processor;
        const auto folder = brumo::PresetManager::getPresetFolder();
        EXPECT_TRUE (folder.isAChildOf (home)) << folder.getFullPathName();
        processor.presetManager.savePreset (folder.getChildFile ("Kept Here.aurelo_preset"));
        EXPECT_TRUE (folder.getChildFile ("Kept Here.aurelo_preset").existsAsFile());
    }
    juce::ignoreUnused (juce::Desktop::getInstance().isDarkModeActive());

    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR" })
        EXPECT_TRUE (juce::File (juce::SystemStats::getEnvironmentVariable (variable, {})).isAChildOf (home)) << variable;
}

// The test above run as a fresh process of this executable, started with a home and
// XDG folders in an empty folder: the folder is still empty when it ends.
TEST (PrivateHome, ARunLeavesTheHomeItWasStartedWithUntouched)
{
    const aurelo::test::ScratchFolder given ("aurelo-given-home");
    const auto in = [&given] (const char* name) { return (given / name).getFullPathName().toStdString(); };
    const std::vector<std::string> environment { "HOME=" + given.folder.getFullPathName().toStdString(),
                                                 "XDG_CONFIG_HOME=" + in (".config"),
                                                 "XDG_CACHE_HOME=" + in (".cache"),
                                                 "XDG_DATA_HOME=" + in (".local/share"),
                                                 "XDG_STATE_HOME=" + in (".local/state"),
                                                 "XDG_RUNTIME_DIR=" + in ("runtime") };

    const auto outcome = aurelo::test::BoundedProcess::run (
        { "/proc/self/exe", "--gtest_filter=PrivateHome.ProcessorPresetsAndDesktopStayInTheProcessHome" }, {},
        { rlim_t (2) << 30, 120 }, environment);
    EXPECT_TRUE (outcome.exited (0)) << outcome.describe();
    EXPECT_NE (outcome.output.find ("[  PASSED  ] 1 test"), std::string::npos) << outcome.output;
    EXPECT_EQ (given.names(), juce::StringArray()) << given.names().joinIntoString (", ");
}
