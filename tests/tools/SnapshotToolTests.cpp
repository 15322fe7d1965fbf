/*
 * Runs the built aurelo-snapshot executable as a separate process and checks what it draws and
 * what it refuses. runSnapshot starts it with juce::ChildProcess in the current working directory,
 * collecting standard output and error together. snapshotIn starts it through BoundedProcess, with
 * a scratch folder as working directory and resource limits that can include a file size limit.
 * Tests check the picture's size and background colour, exit code 2 with a reason for bad
 * arguments, and, for outputs, that links, pipes and folders are left as they were and that a
 * failed write keeps the old picture.
 */
#include "tests/support/BoundedProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/tools/FifoReader.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include <sys/stat.h>

// The README's picture comes from aurelo-snapshot: it must keep drawing the whole
// editor at the size of the scale asked for, and refuse what it cannot do.

namespace
{
// exitCode stays -1 when the process could not start or did not finish within the wait.
struct SnapshotRun
{
    int exitCode = -1;
    juce::String output;
};

SnapshotRun runSnapshot (const juce::StringArray& arguments)
{
    // The executable's path comes from the build, as a macro.
    juce::StringArray command { juce::String (AURELO_SNAPSHOT_TOOL) };
    command.addArray (arguments);
    juce::ChildProcess process;
    SnapshotRun run;
    if (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        // Reads until the child closes its output, then waits up to 120000 ms for it to exit.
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
    // The file is deleted as soon as it is loaded, before any assertion can return early.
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
        // Exit code 2 marks a usage error.
        EXPECT_EQ (run.exitCode, 2) << item.arguments.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (item.reason)) << run.output;
    }
    // No case created a.png, even though most of them name it.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("a.png").exists());

    // Help is not an error: it exits 0 and prints the usage.
    const auto help = runSnapshot ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("usage: aurelo-snapshot")) << help.output;
}

namespace
{
// The limits passed are 1 << 30 (1073741824), 120, and the file size limit, which defaults to
// unlimited so only the test that passes a value is constrained.
aurelo::test::BoundedProcess::Outcome snapshotIn (const juce::File& folder, const std::vector<std::string>& arguments,
                                                  rlim_t fileSizeLimit = RLIM_INFINITY)
{
    std::vector<std::string> command { AURELO_SNAPSHOT_TOOL };
    command.insert (command.end(), arguments.begin(), arguments.end());
    return aurelo::test::BoundedProcess::run (command, folder.getFullPathName().toStdString(),
                                              { rlim_t (1) << 30, 120, fileSizeLimit });
}
} // namespace

// Settings and options are checked as the other tools check theirs.
TEST (SnapshotTool, RefusesBadSettingsAndMissingValues)
{
    aurelo::test::ScratchFolder scratch ("snapshot");
    const struct
    {
        std::vector<std::string> arguments;
        const char* reason;
    } bad[] = {
        { { "a.png", "main=abc" }, "main=abc: \"abc\" is not a number; main takes 0 to 1 (amount)" },
        { { "a.png", "main=5" }, "main=5: out of range; main takes 0 to 1" },
        { { "a.png", "delayTime=2.5" }, "delayTime takes 0 to 20" },
        { { "a.png", "--voice", "abc" }, "--voice takes a number from 0 to 30" },
        { { "a.png", "--voice", "31" }, "--voice takes a number from 0 to 30" },
        { { "a.png", "--scale" }, "missing value: --scale needs a value" },
        { { "a.png", "--scale", "abc" }, "the scale must lie between 0.5 and 2" },
        { { "a.png", "--voice=" }, "missing value: --voice needs a value" },
    };
    for (const auto& item : bad)
    {
        const auto run = snapshotIn (scratch.folder, item.arguments);
        // On failure, the last argument identifies which case went wrong.
        EXPECT_TRUE (run.exited (2)) << item.arguments.back() << ": " << run.describe();
        EXPECT_NE (run.output.find (item.reason), std::string::npos) << run.output;
    }
    // No refused run left a file in the scratch folder.
    EXPECT_TRUE (scratch.names().isEmpty()) << scratch.names().joinIntoString (", ");
}

// What the output path names is written as the user means it and never deleted
// first: a link stays a link, a named pipe stays a pipe and gets the picture.
TEST (SnapshotTool, OutputPathsAreWrittenSafely)
{
    aurelo::test::ScratchFolder scratch ("snapshot");
    ASSERT_TRUE ((scratch / "picture.png").replaceWithText ("old"));
    // link.png names picture.png, so a write through the link must land in picture.png and leave
    // link.png a link.
    ASSERT_TRUE (juce::File::createSymbolicLink (scratch / "link.png", (scratch / "picture.png").getFullPathName(), false));
    ASSERT_TRUE ((scratch / "folder").createDirectory());
    const auto pipe = scratch / "pipe";
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const auto viaLink = snapshotIn (scratch.folder, { "link.png", "--scale", "0.5" });
    EXPECT_TRUE (viaLink.exited (0)) << viaLink.describe();
    EXPECT_TRUE ((scratch / "link.png").isSymbolicLink());
    const auto picture = juce::ImageFileFormat::loadFrom (scratch / "picture.png");
    // 452 pixels wide at scale 0.5, read from the file the link points at.
    EXPECT_EQ (picture.getWidth(), 452);

    {
        // The braces end the reader's scope before the pipe is inspected with lstat.
        aurelo::test::FifoReader reader (pipe);
        const auto viaPipe = snapshotIn (scratch.folder, { "pipe", "--scale", "0.5" });
        EXPECT_TRUE (viaPipe.exited (0)) << viaPipe.describe();
        const auto& received = reader.finish();
        EXPECT_EQ (juce::ImageFileFormat::loadFrom (received.data(), received.size()).getWidth(), 452);
    }
    struct stat info {};
    ASSERT_EQ (::lstat (pipe.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    // A write the file size limit stops is reported, and the picture stays as it was.
    const auto previous = aurelo::test::ScratchFolder::contentOf (scratch / "picture.png");
    // An 8192-byte file size limit is too small for the picture, so the write fails part-way
    // through.
    const auto limited = snapshotIn (scratch.folder, { "picture.png", "--scale", "0.5" }, 8192);
    // Exit code 1 here, unlike the 2 for bad arguments: the arguments were valid and the write
    // failed.
    EXPECT_TRUE (limited.exited (1)) << limited.describe();
    EXPECT_NE (limited.output.find ("picture.png failed: File too large"), std::string::npos) << limited.output;
    // Compared with == so a mismatch does not print the picture's bytes.
    EXPECT_TRUE (aurelo::test::ScratchFolder::contentOf (scratch / "picture.png") == previous);

    const auto intoFolder = snapshotIn (scratch.folder, { "folder", "--scale", "0.5" });
    EXPECT_TRUE (intoFolder.exited (1)) << intoFolder.describe();
    EXPECT_NE (intoFolder.output.find ("is a folder"), std::string::npos) << intoFolder.output;
    EXPECT_TRUE ((scratch / "folder").isDirectory());
    // Only the entries made by the test remain: no temporary file, and no file created inside the
    // folder.
    EXPECT_EQ (scratch.names(), juce::StringArray ({ "folder", "link.png", "picture.png", "pipe" }));
}
