// The tools run as a user runs them: separate processes in a scratch folder, their
// exit codes and messages checked, and what they leave on disk.
#include "engine/PluginProcessor.h"
#include "tests/support/ProcessorState.h"
#include "tests/support/ScratchFolder.h"
#include "tests/tools/FifoReader.h"
#include "tools/support/WavFileBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Paths of the three built tools, taken from build macros.
const juce::String render (AURELO_RENDER_TOOL);
const juce::String testSignal (AURELO_TESTSIGNAL_TOOL);
const juce::String impulseResponse (AURELO_IMPULSE_RESPONSE_TOOL);

// exitCode stays -1 when the process could not be started.
struct Outcome
{
    int exitCode = -1;
    juce::String output;  // standard output and error together
};

struct Scratch : aurelo::test::ScratchFolder
{
    Scratch() : ScratchFolder ("tools") {}

    // Runs the tool in this folder; `prelude` is shell code run before it.
    Outcome run (const juce::String& tool, const juce::StringArray& arguments, const juce::String& prelude = {}) const
    {
        // The script runs the prelude, then cd into the folder. "sh" becomes $0 and the folder
        // becomes $1; shift then drops the folder, so "$@" is the tool and its arguments. exec
        // replaces the shell, so the exit code, and any signal that ends the tool, belong to the
        // tool.
        juce::StringArray command { "/bin/sh", "-c", prelude + "\ncd \"$1\" && shift && exec \"$@\"", "sh",
                                    folder.getFullPathName(), tool };
        command.addArray (arguments);

        juce::ChildProcess process;
        Outcome outcome;
        if (! process.start (command))
            return outcome;
        outcome.output = process.readAllProcessOutput();
        // Waits up to 60000 ms for the tool to finish before reading its exit code.
        process.waitForProcessToFinish (60000);
        outcome.exitCode = static_cast<int> (process.getExitCode());
        return outcome;
    }
};

const auto contentOf = aurelo::test::ScratchFolder::contentOf;

// A short input for the render tool, made by the test-signal tool.
void makeInput (const Scratch& scratch)
{
    // 0.1 s at 22050 Hz gives 2205 samples, which keeps every render in these tests short.
    ASSERT_EQ (scratch.run (testSignal, { "in.wav", "--seconds", "0.1", "--rate", "22050" }).exitCode, 0);
}
} // namespace

TEST (ToolCommandLine, HelpIsTheUsageAndWritesNothing)
{
    Scratch scratch;
    // Both help spellings on all three tools, six runs in total.
    for (const auto& tool : { render, testSignal, impulseResponse })
        for (const char* option : { "--help", "-h" })
        {
            const auto outcome = scratch.run (tool, { option });
            EXPECT_EQ (outcome.exitCode, 0) << tool << " " << option;
            // The usage names the tool by its file name only, without the build path.
            EXPECT_TRUE (outcome.output.startsWith ("usage: " + tool.fromLastOccurrenceOf ("/", false, false)))
                << outcome.output;
        }
    // No help run left a file behind.
    EXPECT_TRUE (scratch.names().isEmpty()) << scratch.names().joinIntoString (", ");

    // The render tool's usage lists every parameter with its range and default.
    const auto usage = scratch.run (render, { "--help" }).output;
    brumo::PluginProcessor processor;
    // Each parameter's line starts on a new line with two spaces, its ID and a space. Any
    // parameter added to the processor but missing a range or default in the usage fails here.
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        // Takes the rest of that one line, after the ID, for the range and default checks.
        const auto line = usage.fromFirstOccurrenceOf ("\n  " + id + " ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (line.contains (" to ") || line.contains (" or ")) << id << ": " << line;
        EXPECT_TRUE (line.contains ("default")) << id << ": " << line;
    }
    // Spot checks of two exact lines.
    EXPECT_TRUE (usage.contains ("  inputGain         0 to 4 (gain factor), default 1"));
    EXPECT_TRUE (usage.contains ("  delayTime         0 to 20"));
}

// Usage errors exit with 2 and say what is wrong; nothing is written.
TEST (ToolCommandLine, RefusesBadArguments)
{
    Scratch scratch;
    makeInput (scratch);

    struct Case
    {
        juce::String tool;
        juce::StringArray arguments;
        const char* message;
    };
    const Case cases[] = {
        { render, { "in.wav", "out.wav", "--bogus" }, "unknown option --bogus" },
        { testSignal, { "out.wav", "--bogus", "1" }, "unknown option --bogus" },
        { impulseResponse, { "out.wav", "-x" }, "unknown option -x" },
        { render, { "in.wav", "out.wav", "--block" }, "--block needs a value" },
        { render, { "in.wav", "out.wav", "--tail", "--block", "64" }, "--tail needs a value" },
        { testSignal, { "out.wav", "--rate" }, "--rate needs a value" },
        { testSignal, { "out.wav", "--seconds=" }, "--seconds needs a value" },
        { render, { "in.wav" }, "expects IN.wav and OUT.wav" },
        { impulseResponse, {}, "expects one output file name" },
        { render, { "in.wav", "out.wav", "main=abc" }, "main takes 0 to 1 (amount), default 0.7" },
        { render, { "in.wav", "out.wav", "main=5" }, "main takes 0 to 1" },
        { render, { "in.wav", "out.wav", "main=" }, "main takes 0 to 1" },
        { render, { "in.wav", "out.wav", "inputGain=-3" }, "inputGain takes 0 to 4 (gain factor), default 1" },
        { render, { "in.wav", "out.wav", "delayTime=99" }, "delayTime takes 0 to 20" },
        { render, { "in.wav", "out.wav", "delayTime=2.5" }, "delayTime takes 0 to 20" },
        { render, { "in.wav", "out.wav", "eqSection=0.5" }, "eqSection takes 0 or 1" },
        { render, { "in.wav", "out.wav", "band2Gain=0.94e46706771850586" }, "band2Gain takes 0.177828 to" },
        { render, { "in.wav", "out.wav", "bogus=1" }, "unknown parameter \"bogus\"" },
        { render, { "in.wav", "out.wav", "--tail", "abc" }, "--tail takes a number from 0 to 60" },
        { render, { "in.wav", "out.wav", "--tail", "-1" }, "--tail takes a number from 0 to 60" },
        { render, { "in.wav", "out.wav", "--tail=61" }, "--tail takes a number from 0 to 60" },
        { render, { "in.wav", "out.wav", "--block", "0" }, "--block takes a whole number from 1 to 65536" },
        { render, { "in.wav", "out.wav", "--block", "-5" }, "--block takes a whole number from 1 to 65536" },
        { render, { "in.wav", "out.wav", "--block", "100000" }, "--block takes a whole number from 1 to 65536" },
        { render, { "in.wav", "out.wav", "--block", "1.5" }, "--block takes a whole number from 1 to 65536" },
        { render, { "in.wav", "out.wav", "--block", "64abc" }, "--block takes a whole number from 1 to 65536" },
        { testSignal, { "out.wav", "--rate", "1e999" }, "--rate takes a number from 8000 to 384000" },
        { testSignal, { "out.wav", "--seconds", "0" }, "gives no samples" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = scratch.run (c.tool, c.arguments);
        EXPECT_EQ (outcome.exitCode, 2) << c.arguments.joinIntoString (" ") << "\n" << outcome.output;
        EXPECT_TRUE (outcome.output.contains (c.message)) << c.arguments.joinIntoString (" ") << "\n" << outcome.output;
    }
    // Only the input made above remains, so no refused run wrote anything.
    EXPECT_EQ (scratch.names(), juce::StringArray ("in.wav"));

    // Long numbers in settings read safely, and a zero is a zero however it is written.
    EXPECT_EQ (scratch.run (render, { "in.wav", "out.wav", "main=0e6000000238418579", "--tail=0.1", "--block=64" }).exitCode, 0);
}

// Input that cannot be used is refused with the reason and a non-zero exit.
TEST (ToolCommandLine, RefusesUnusableInput)
{
    Scratch scratch;
    makeInput (scratch);

    brumo::PluginProcessor processor;
    // A genuine saved state from a default processor, the one input among these that must be
    // accepted.
    const auto state = aurelo::test::stateOf (processor);
    ASSERT_TRUE ((scratch / "good.state").replaceWithData (state.getData(), state.getSize()));
    ASSERT_TRUE ((scratch / "empty.state").replaceWithText (""));
    // Dropping the last 7 bytes leaves a state that starts correctly but is incomplete.
    ASSERT_TRUE ((scratch / "truncated.state").replaceWithData (state.getData(), state.getSize() - 7));
    juce::MemoryBlock random (3000);
    // The fixed seed 5 makes the same 3000 random bytes on every run.
    juce::Random (5).fillBitsRandomly (random.getData(), random.getSize());
    ASSERT_TRUE ((scratch / "random.state").replaceWithData (random.getData(), random.getSize()));
    // The parameter tree saved as XML text, which is the preset form rather than a host state.
    ASSERT_TRUE ((scratch / "preset.state").replaceWithText (processor.valueTreeState.copyState().toXmlString()));
    // A well-formed tree whose type is not Aurelo's.
    juce::ValueTree other ("SomethingElse");
    juce::MemoryOutputStream otherBytes;
    other.writeToStream (otherBytes);
    ASSERT_TRUE ((scratch / "other.state").replaceWithData (otherBytes.getData(), otherBytes.getDataSize()));

    // A 64-bit float WAV: a header the reader understands, with a sample size it does not read.
    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    // The RIFF size is 52 bytes: 4 for "WAVE", 8 + 16 for the fmt chunk, and 8 + 16 for the data
    // chunk.
    wav.writeInt (36 + 16);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    // Format 3, one channel, 48000 Hz, and 384000 bytes per second, which is 48000 frames of 8
    // bytes each.
    wav.writeShort (3);  // IEEE float
    wav.writeShort (1);
    wav.writeInt (48000);
    wav.writeInt (48000 * 8);
    // An 8-byte frame of one 64-bit sample.
    wav.writeShort (8);
    wav.writeShort (64);
    wav.write ("data", 4);
    // The data chunk holds two doubles, 16 bytes.
    wav.writeInt (16);
    wav.writeDouble (0.5);
    wav.writeDouble (-0.5);
    ASSERT_TRUE ((scratch / "double.wav").replaceWithData (wav.getData(), wav.getDataSize()));

    // A readable file at a rate below the lowest the processor runs at.
    {
        // 400 samples at 4000 Hz is 0.1 s, a valid 16-bit file whose only fault is its rate.
        juce::AudioBuffer<float> tone (1, 400);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin (0.3f * static_cast<float> (i)));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (aurelo::WavFileBytes::make (tone, 4000.0, 16, bytes).wasOk());
        ASSERT_TRUE ((scratch / "slow.wav").replaceWithData (bytes.getData(), bytes.getSize()));
    }

    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };
    const Case cases[] = {
        { { "in.wav", "out.wav", "--state", "missing.state" }, "no such file" },
        { { "in.wav", "out.wav", "--state", "empty.state" }, "the file is empty" },
        { { "in.wav", "out.wav", "--state", "truncated.state" }, "not a complete saved host state" },
        { { "in.wav", "out.wav", "--state", "random.state" }, "not a complete saved host state" },
        { { "in.wav", "out.wav", "--state", "preset.state" }, "a preset file goes to --preset" },
        { { "in.wav", "out.wav", "--state", "other.state" }, "SomethingElse state, not Aurelo's" },
        { { "in.wav", "out.wav", "--preset", "random.state" }, "not a well-formed preset file" },
        { { "double.wav", "out.wav" }, "8, 16, 24 or 32-bit integer or 32-bit float" },
        { { "missing.wav", "out.wav" }, "no such file" },
        { { "slow.wav", "out.wav" }, "is at 4000 Hz; Aurelo processes 8000 Hz and above" },
    };
    for (const auto& c : cases)
    {
        const auto outcome = scratch.run (render, c.arguments);
        // Exit code 1 marks input that was read and refused, where bad arguments exit with 2.
        EXPECT_EQ (outcome.exitCode, 1) << c.arguments.joinIntoString (" ") << "\n" << outcome.output;
        EXPECT_TRUE (outcome.output.contains (c.message)) << c.arguments.joinIntoString (" ") << "\n" << outcome.output;
    }
    // No refused run created the output.
    EXPECT_FALSE ((scratch / "out.wav").exists());

    // The good state is accepted, which shows the refusals above come from the files and not from
    // --state itself.
    EXPECT_EQ (scratch.run (render, { "in.wav", "out.wav", "--state", "good.state" }).exitCode, 0);
    EXPECT_TRUE ((scratch / "out.wav").existsAsFile());
}

// What the output path names is written as the user means it, and never destroyed.
TEST (ToolCommandLine, OutputPathsAreWrittenSafely)
{
    Scratch scratch;
    makeInput (scratch);
    // The reference file comes from the impulse-response tool; it is compared below with what the
    // pipe receives and with the final rewrite.
    ASSERT_EQ (scratch.run (impulseResponse, { "reference.wav" }).exitCode, 0);
    const auto reference = contentOf (scratch / "reference.wav");
    // Over 100000 bytes, so it is certain to exceed the 16-block file size limit used below.
    ASSERT_GT (reference.size(), 100000u);

    // A folder, empty or not, is refused and kept.
    ASSERT_TRUE ((scratch / "folder").createDirectory());
    for (const auto& tool : { render, testSignal, impulseResponse })
    {
        // The render tool takes its input and then the output; the other two tools take only the
        // output.
        const auto arguments = tool == render ? juce::StringArray { "in.wav", "folder" } : juce::StringArray { "folder" };
        const auto outcome = scratch.run (tool, arguments);
        EXPECT_EQ (outcome.exitCode, 1) << tool << "\n" << outcome.output;
        EXPECT_TRUE (outcome.output.contains ("is a folder")) << outcome.output;
        EXPECT_TRUE ((scratch / "folder").isDirectory());
    }

    // A link to the null device is written through; the link and the device stay.
    ASSERT_TRUE (juce::File::createSymbolicLink (scratch / "null", "/dev/null", false));
    // Both the render and test-signal tools write through the link to the null device and exit 0.
    EXPECT_EQ (scratch.run (render, { "in.wav", "null" }).exitCode, 0);
    EXPECT_EQ (scratch.run (testSignal, { "null", "--seconds", "0.1" }).exitCode, 0);
    EXPECT_TRUE ((scratch / "null").isSymbolicLink());
    struct stat info {};
    ASSERT_EQ (::stat ("/dev/null", &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));

    // A named pipe gets the whole file.
    const auto pipe = scratch / "pipe";
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // The reader is set up before the tool runs, since the tool's open of the pipe for writing
    // waits for a reader.
    aurelo::test::FifoReader reader (pipe);
    EXPECT_EQ (scratch.run (impulseResponse, { "pipe" }).exitCode, 0);
    EXPECT_EQ (reader.finish(), reference);

    // A write that fails half-way (the file size limit) leaves the old file as it was,
    // whether SIGXFSZ comes with its default action (which would end the tool) or
    // ignored: the tool says why and exits 1.
    ASSERT_TRUE ((scratch / "keep.wav").replaceWithText ("keep"));
    // The first prelude leaves SIGXFSZ at its default action; the second ignores it, and an
    // ignored signal stays ignored across exec, so the tool starts with it ignored. Both must end
    // in a reported failure with exit 1.
    for (const auto* prelude : { "ulimit -f 16", "trap '' XFSZ; ulimit -f 16" })
        for (const auto& tool : { render, testSignal, impulseResponse })
        {
            const auto arguments = tool == render ? juce::StringArray { "in.wav", "keep.wav" } : juce::StringArray { "keep.wav" };
            const auto outcome = scratch.run (tool, arguments, prelude);
            EXPECT_EQ (outcome.exitCode, 1) << tool << " after " << prelude << "\n" << outcome.output;
            EXPECT_TRUE (outcome.output.contains ("keep.wav failed: ") && outcome.output.contains ("File too large"))
                << outcome.output;
            // After every failed run, the old content is intact.
            EXPECT_EQ (contentOf (scratch / "keep.wav"), "keep");
        }

    // And a regular file is replaced once complete.
    EXPECT_EQ (scratch.run (impulseResponse, { "keep.wav" }).exitCode, 0);
    EXPECT_EQ (contentOf (scratch / "keep.wav"), reference);
    // Only the names the test made remain, so no run, failed or not, left a temporary file.
    EXPECT_EQ (scratch.names(), juce::StringArray ({ "folder", "in.wav", "keep.wav", "null", "pipe", "reference.wav" }));
}
