#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The README's picture comes from aurelo-snapshot: it must keep drawing the whole
// editor at the size of the scale asked for, and refuse what it cannot do.

namespace
{
struct SnapshotRun
{
    int exitCode = -1;
    juce::String output;
};

SnapshotRun runSnapshot (const juce::StringArray& arguments)
{
    juce::StringArray command { juce::String (AURELO_SNAPSHOT_TOOL) };
    command.addArray (arguments);
    juce::ChildProcess process;
    SnapshotRun run;
    if (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = process.readAllProcessOutput();
        if (process.waitForProcessToFinish (120000))
            run.exitCode = (int) process.getExitCode();
    }
    return run;
}
} // namespace

TEST (SnapshotTool, DrawsTheEditorAtTheScaledSizeWithItsBackground)
{
    // Under the run's own home: test processes run in parallel and share /tmp.
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("aurelo-snapshot", ".png");
    const auto run = runSnapshot ({ file.getFullPathName(), "--scale", "0.66", "main=1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto picture = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 596);
    EXPECT_EQ (picture.getHeight(), 349);

    // The ground is the deep burgundy of the artwork, not the framework's default
    // grey: red well above green and blue at a spot no control covers.
    const auto ground = picture.getPixelAt (juce::roundToInt (420 * 0.66), juce::roundToInt (30 * 0.66));
    EXPECT_GT (ground.getRed(), ground.getGreen() + 10) << ground.toDisplayString (true);
    EXPECT_GT (ground.getRed(), ground.getBlue() + 10) << ground.toDisplayString (true);
}

TEST (SnapshotTool, RefusesBadArgumentsWithAReason)
{
    const struct
    {
        juce::StringArray arguments;
        const char* reason;
    } bad[] = { { {}, "no output file" },
                { { "a.png", "b.png" }, "more than one output file" },
                { { "a.png", "--scale", "3" }, "the scale must lie between 0.5 and 2" },
                { { "a.png", "--bogus" }, "unknown option --bogus" },
                { { "a.png", "noSuchParameter=1" }, "unknown parameter setting noSuchParameter=1" } };
    for (const auto& item : bad)
    {
        const auto run = runSnapshot (item.arguments);
        EXPECT_EQ (run.exitCode, 2) << item.arguments.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (item.reason)) << run.output;
    }
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("a.png").exists());

    const auto help = runSnapshot ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("usage: aurelo-snapshot")) << help.output;
}
