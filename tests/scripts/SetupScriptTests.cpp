// The setup script run as a normal user on a machine without sudo: it must say what
// is missing and how to install it, not fail on the missing sudo command. The user,
// the package database and the commands on PATH are stand-ins in a scratch folder.
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runSetup (const aurelo::test::ScratchFolder& folder, const char* packageSet)
{
    // Only these commands exist: `id` says uid 1000, `dpkg-query` knows no package.
    const auto bin = folder / "bin";
    bin.createDirectory();
    bin.getChildFile ("id").replaceWithText ("#!/bin/sh\necho 1000\n", false, false, "\n");
    bin.getChildFile ("dpkg-query").replaceWithText ("#!/bin/sh\nexit 1\n", false, false, "\n");
    bin.getChildFile ("id").setExecutePermission (true);
    bin.getChildFile ("dpkg-query").setExecutePermission (true);
    juce::File ("/bin/grep").createSymbolicLink (bin.getChildFile ("grep"), true);

    juce::ChildProcess process;
    const juce::StringArray command { "/usr/bin/env", "-i", "PATH=" + bin.getFullPathName(), "/bin/bash",
                                      AURELO_SETUP_SCRIPT, packageSet };
    Run run;
    if (process.start (command))
    {
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = static_cast<int> (process.getExitCode());
    }
    return run;
}
} // namespace

TEST (SetupScript, WithoutSudoNamesTheMissingPackagesAndHowToInstallThem)
{
    const aurelo::test::ScratchFolder folder ("setup");

    for (const auto* packageSet : { "build", "test" })
    {
        const auto run = runSetup (folder, packageSet);
        SCOPED_TRACE (packageSet);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_FALSE (run.output.contains ("command not found")) << run.output;
        EXPECT_TRUE (run.output.contains ("missing packages:")) << run.output;
        EXPECT_TRUE (run.output.contains ("juce-modules-source")) << run.output;
        EXPECT_TRUE (run.output.contains ("apt-get install")) << run.output;
        EXPECT_TRUE (run.output.contains ("sudo")) << run.output;
    }
}
