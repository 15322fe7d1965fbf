// The setup script run as a normal user who cannot install through sudo (it is not
// installed, or it refuses): it must say what is missing and how to install it, not
// leave the user with only a failed command. The user, the package database and the
// commands on PATH are stand-ins in a scratch folder.
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

void addCommand (const juce::File& bin, const char* name, const juce::String& script)
{
    const auto file = bin.getChildFile (name);
    file.replaceWithText ("#!/bin/sh\n" + script + "\n", false, false, "\n");
    file.setExecutePermission (true);
}

// `sudo` is a stand-in script when given, and missing otherwise.
Run runSetup (const aurelo::test::ScratchFolder& folder, const char* packageSet, const juce::String& sudo = {})
{
    // Only these commands exist: `id` says uid 1000, `dpkg-query` knows no package,
    // `apt-get` writes down its arguments.
    const auto bin = folder / "bin";
    bin.deleteRecursively();
    bin.createDirectory();
    addCommand (bin, "id", "echo 1000");
    addCommand (bin, "dpkg-query", "exit 1");
    addCommand (bin, "apt-get", "echo \"$@\" >> \"" + (folder / "apt-get.log").getFullPathName() + "\"");
    if (sudo.isNotEmpty())
        addCommand (bin, "sudo", sudo);
    juce::File ("/bin/grep").createSymbolicLink (bin.getChildFile ("grep"), true);
    juce::File ("/usr/bin/env").createSymbolicLink (bin.getChildFile ("env"), true);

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

void expectTheMissingPackagesAndTheirInstallLine (const juce::String& output)
{
    EXPECT_FALSE (output.contains ("command not found")) << output;
    EXPECT_TRUE (output.contains ("missing packages:")) << output;
    EXPECT_TRUE (output.contains ("juce-modules-source")) << output;
    EXPECT_TRUE (output.contains ("apt-get update && apt-get install -y --no-install-recommends build-essential")) << output;
    EXPECT_TRUE (output.contains ("sudo")) << output;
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
        expectTheMissingPackagesAndTheirInstallLine (run.output);
        EXPECT_TRUE (run.output.contains ("sudo is not installed")) << run.output;
    }
}

// sudo is asked to run apt-get itself, so that it can ask for a password; when it
// refuses, its own message comes first, then what is missing and how to install it.
TEST (SetupScript, WhenSudoRefusesItsMessageIsFollowedByTheMissingPackagesAndHowToInstallThem)
{
    const aurelo::test::ScratchFolder folder ("setup");
    const auto sudoLog = folder / "sudo.log";
    const juce::String refusingSudo = "echo \"$@\" >> \"" + sudoLog.getFullPathName()
                                      + "\"\necho 'sudo: a password is required' >&2\nexit 1";

    for (const auto* packageSet : { "build", "test" })
    {
        SCOPED_TRACE (packageSet);
        sudoLog.deleteFile();
        const auto run = runSetup (folder, packageSet, refusingSudo);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        expectTheMissingPackagesAndTheirInstallLine (run.output);
        const auto refusal = run.output.indexOf ("sudo: a password is required");
        EXPECT_GE (refusal, 0) << run.output;
        EXPECT_GT (run.output.indexOf ("missing packages:"), refusal) << run.output;
        EXPECT_EQ (sudoLog.loadFileAsString(), "env DEBIAN_FRONTEND=noninteractive apt-get update\n");
        EXPECT_FALSE ((folder / "apt-get.log").exists());
    }
}

TEST (SetupScript, ThroughAWillingSudoAptGetInstallsWhatIsMissing)
{
    const aurelo::test::ScratchFolder folder ("setup");
    const auto run = runSetup (folder, "build", "exec \"$@\"");

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("missing packages:")) << run.output;
    const auto calls = juce::StringArray::fromLines ((folder / "apt-get.log").loadFileAsString().trim());
    ASSERT_EQ (calls.size(), 2) << calls.joinIntoString ("\n");
    EXPECT_EQ (calls[0], "update");
    EXPECT_TRUE (calls[1].startsWith ("install -y --no-install-recommends build-essential")) << calls[1];
    EXPECT_TRUE (calls[1].contains ("juce-modules-source")) << calls[1];
}
