// The render tool against input a user or another program may hand it: headers
// that lie about their sizes or rates, files cut short, pipes and devices in place
// of files, and an output that names an input. Each ends with a message and an exit
// code, never with a signal, a hang or an allocation without bound: the tool runs
// with a time and an address-space limit.
#include "engine/PluginProcessor.h"
#include "tests/support/BoundedProcess.h"
#include "tests/support/ProcessorState.h"
#include "tests/support/ScratchFolder.h"
#include "tests/tools/RenderedFrames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using aurelo::test::BoundedProcess;

struct Scratch : aurelo::test::ScratchFolder
{
    Scratch() : ScratchFolder ("hostile-audio") {}

    BoundedProcess::Outcome render (const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command { AURELO_RENDER_TOOL };
        command.insert (command.end(), arguments.begin(), arguments.end());
        return BoundedProcess::run (command, folder.getFullPathName().toStdString(), {});
    }

    void write (const char* name, const juce::MemoryBlock& bytes) const
    {
        ASSERT_TRUE (bytes.isEmpty() ? (*this / name).replaceWithText ({})
                                     : (*this / name).replaceWithData (bytes.getData(), bytes.getSize()));
    }
};

// A WAV file's bytes, field by field, so each case changes only what it lies about.
struct Wav
{
    juce::uint16 format = 1;  // integer PCM; 3 is float
    juce::uint16 channels = 1;
    juce::uint32 rate = 48000;
    juce::uint16 bits = 16;
    juce::uint16 blockAlign = 2;
    std::optional<juce::int64> declaredDataBytes;  // when not the bytes that follow
    int dataBytes = 19000;
    bool rf64 = false;
    const char* extraChunk = nullptr;  // a chunk before the data, claiming extraChunkBytes
    juce::uint32 extraChunkBytes = 0;

    juce::MemoryBlock bytes() const
    {
        const auto declared = declaredDataBytes.value_or (dataBytes);
        juce::MemoryOutputStream out;
        out.write (rf64 ? "RF64" : "RIFF", 4);
        out.writeInt (-1);  // a streaming writer's "unknown"; the readers read to the end
        out.write ("WAVE", 4);
        if (rf64)
        {
            out.write ("ds64", 4);
            out.writeInt (28);
            out.writeInt64 (juce::int64 (1) << 40);  // RIFF size: past the end, read to it
            out.writeInt64 (declared);
            out.writeInt64 (0);
            out.writeInt (0);
        }
        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort (static_cast<short> (format));
        out.writeShort (static_cast<short> (channels));
        out.writeInt (static_cast<int> (rate));
        out.writeInt (static_cast<int> (rate * blockAlign));
        out.writeShort (static_cast<short> (blockAlign));
        out.writeShort (static_cast<short> (bits));
        if (extraChunk != nullptr)
        {
            out.write (extraChunk, 4);
            out.writeInt (static_cast<int> (extraChunkBytes));
            out.writeRepeatedByte (0, 64);
        }
        out.write ("data", 4);
        out.writeInt (rf64 ? -1 : static_cast<int> (static_cast<juce::uint32> (declared)));
        // A soft tone, so that the render has something to process.
        for (int i = 0; i < dataBytes / 2; ++i)
            out.writeShort (static_cast<short> (3000.0 * std::sin (0.05 * i)));
        return out.getMemoryBlock();
    }
};

// An AIFF file's bytes: mono 16-bit big-endian samples at 48 kHz (or `rateBytes`),
// the sample data chunk declaring as many bytes as the frame count.
juce::MemoryBlock aiff (juce::uint32 declaredFrames, int dataBytes, juce::uint16 bits = 16,
                        const char* rateBytes = "\x40\x0E\xBB\x80\0\0\0\0\0\0")
{
    juce::MemoryOutputStream comm, out;
    comm.writeShortBigEndian (1);
    comm.writeIntBigEndian (static_cast<int> (declaredFrames));
    comm.writeShortBigEndian (static_cast<short> (bits));
    comm.write (rateBytes, 10);
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 8 + 18 + 8 + 8 + dataBytes);
    out.write ("AIFF", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian (18);
    out << comm.getMemoryBlock();
    out.write ("SSND", 4);
    out.writeIntBigEndian (static_cast<int> (8 + 2 * declaredFrames));
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out.writeRepeatedByte (0x11, static_cast<size_t> (dataBytes));
    return out.getMemoryBlock();
}

Wav withRate (juce::uint32 rate) { Wav w; w.rate = rate; return w; }
Wav withChannels (juce::uint16 channels, juce::uint16 blockAlign) { Wav w; w.channels = channels; w.blockAlign = blockAlign; return w; }
Wav withBits (juce::uint16 bits, juce::uint16 format = 1) { Wav w; w.bits = bits; w.format = format; return w; }
Wav declaring (juce::int64 dataBytes, bool rf64 = false) { Wav w; w.declaredDataBytes = dataBytes; w.rf64 = rf64; return w; }
Wav withChunk (const char* id, juce::uint32 claimed) { Wav w; w.extraChunk = id; w.extraChunkBytes = claimed; return w; }
} // namespace

using aurelo::test::framesIn;

// Headers that declare impossible or unsupported things, or no audio, are refused
// with the reason.
TEST (HostileAudioFile, MalformedHeadersAreRefusedWithAReason)
{
    Scratch scratch;
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* message;
    } cases[] = {
        // Its sample data chunk's size wraps to just its own fields.
        { "frames-80000000.aiff", aiff (0x80000000u, 19000), "it holds no audio" },
        { "no-data.wav", [] { auto w = Wav(); w.dataBytes = 0; return w.bytes(); }(), "it holds no audio" },
        { "2GHz.wav", withRate (2000000000u).bytes(), "is at 2000000000 Hz; Aurelo processes 384000 Hz and below" },
        { "256MHz.wav", withRate (256000000u).bytes(), "is at 256000000 Hz; Aurelo processes 384000 Hz and below" },
        { "64MHz.wav", withRate (64000000u).bytes(), "Aurelo processes 384000 Hz and below" },
        { "384001Hz.wav", withRate (384001u).bytes(), "Aurelo processes 384000 Hz and below" },
        { "536MHz.aiff", aiff (9500, 19000, 16, "\x40\x1C\x80\0\0\0\0\0\0\0"), "Aurelo processes 384000 Hz and below" },
        { "no-channels.wav", withChannels (0, 2).bytes(), "it is not one of the WAV or AIFF files" },
        { "1000-channels.wav", withChannels (1000, 2000).bytes(), "only mono and stereo input files are supported" },
        { "65535-channels.wav", withChannels (65535, 2).bytes(), "it is not one of the WAV or AIFF files" },
        { "12-bit.wav", withBits (12).bytes(), "12-bit samples" },
        { "4-bit-stereo.wav", [] { auto w = withChannels (2, 1); w.bits = 4; return w.bytes(); }(), "4-bit samples" },
        { "16-bit-float.wav", withBits (16, 3).bytes(), "it is not one of the WAV or AIFF files" },
        { "0-bit.aiff", aiff (9500, 19000, 0), "it is not one of the WAV or AIFF files" },
        // A chunk claiming more than the file holds hides the sample data behind it.
        { "bext-4GiB.wav", withChunk ("bext", 0xFFFFFFF0u).bytes(), "or it holds no sample data" },
        { "smpl-2GiB.wav", withChunk ("smpl", 0x80000001u).bytes(), "or it holds no sample data" },
        { "cue-1MiB.wav", withChunk ("cue ", 1u << 20).bytes(), "or it holds no sample data" },
        { "fmt-only.wav", juce::MemoryBlock ("RIFF\x04\0\0\0WAVEfmt ", 16), "it is not one of the WAV or AIFF files" },
        { "empty.wav", juce::MemoryBlock(), "it is not one of the WAV or AIFF files" },
    };

    for (const auto& c : cases)
    {
        scratch.write (c.name, c.bytes);
        const auto outcome = scratch.render ({ c.name, "out.wav" });
        EXPECT_TRUE (outcome.exited (1)) << c.name << ": " << outcome.describe();
        EXPECT_NE (outcome.output.find (c.message), std::string::npos) << c.name << ": " << outcome.output;
        EXPECT_FALSE ((scratch / "out.wav").exists()) << c.name;
    }
}

// A header that declares more audio than the file holds (a recording cut short,
// or a streaming writer's placeholder size) renders what is there and says how much
// is missing; one that declares less renders what it declares.
TEST (HostileAudioFile, FilesCutShortRenderWhatTheyHoldWithAWarning)
{
    Scratch scratch;
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::int64 frames;
        const char* warning;  // nullptr: none
    } cases[] = {
        { "256MiB.wav", declaring (256 << 20).bytes(), 9500, "its header declares 134217728 sample frames" },
        { "4GiB.wav", declaring (0xFFFFFFFFu).bytes(), 9500, "its header declares 2147483647 sample frames" },
        { "4GiB.rf64", declaring (juce::int64 (1) << 32, true).bytes(), 9500, "its header declares 2147483648 sample frames" },
        { "odd-byte.wav", declaring (19001).bytes(), 9500, nullptr },  // half a frame is no frame
        // The common chunk's count is the one declared; the sample data is read as far as it goes.
        { "frames-ffffffff.aiff", aiff (0xFFFFFFFFu, 19000), 9500, "its header declares 4294967295 sample frames" },
        // A 64-bit size that makes no sense is no declared count: the data is read to the end.
        { "negative-data.rf64", declaring (-256, true).bytes(), 9500, nullptr },
        { "most-negative-data.rf64", declaring (std::numeric_limits<juce::int64>::min(), true).bytes(), 9500, nullptr },
        { "cut.aiff", aiff (100000, 19000), 9500, "its header declares 100000 sample frames (2.1 s), the file holds 9500" },
        { "whole.wav", Wav().bytes(), 9500, nullptr },
        { "block-align-0.wav", withChannels (1, 0).bytes(), 9500, nullptr },
    };

    for (const auto& c : cases)
    {
        scratch.write (c.name, c.bytes);
        const auto outcome = scratch.render ({ c.name, "out.wav" });
        EXPECT_TRUE (outcome.exited (0)) << c.name << ": " << outcome.describe();
        EXPECT_EQ (framesIn (scratch / "out.wav"), c.frames) << c.name;
        if (c.warning != nullptr)
        {
            EXPECT_NE (outcome.output.find (juce::String (c.name).toStdString() + " is cut short"), std::string::npos)
                << c.name << ": " << outcome.output;
            EXPECT_NE (outcome.output.find (c.warning), std::string::npos) << c.name << ": " << outcome.output;
            EXPECT_NE (outcome.output.find ("missing"), std::string::npos) << c.name << ": " << outcome.output;
        }
        else
        {
            EXPECT_EQ (outcome.output, "") << c.name;
        }
        (scratch / "out.wav").deleteFile();
    }

    // A tail is added to what the file holds, not to what it declares.
    const auto outcome = scratch.render ({ "256MiB.wav", "out.wav", "--tail", "0.5" });
    EXPECT_TRUE (outcome.exited (0)) << outcome.describe();
    EXPECT_EQ (framesIn (scratch / "out.wav"), 9500 + 24000);
}

// Inputs are read only when they are regular files (links followed); a pipe or a
// device is refused without waiting or reading without end.
TEST (HostileAudioFile, InputsThatAreNotRegularFilesAreRefused)
{
    Scratch scratch;
    scratch.write ("in.wav", Wav().bytes());

    for (const char* name : { "pipe.wav", "pipe.state", "pipe.aurelo_preset" })
        ASSERT_EQ (::mkfifo ((scratch / name).getFullPathName().toRawUTF8(), 0600), 0);
    for (const char* name : { "zero.wav", "zero.state", "zero.aurelo_preset" })
        ASSERT_TRUE (juce::File::createSymbolicLink (scratch / name, "/dev/zero", false));
    ASSERT_TRUE ((scratch / "folder.wav").createDirectory());

    const struct
    {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        { { "pipe.wav", "out.wav" }, "not a regular file (a named pipe)" },
        { { "zero.wav", "out.wav" }, "not a regular file (a device)" },
        { { "folder.wav", "out.wav" }, "not a regular file (a folder)" },
        { { "in.wav", "out.wav", "--state", "pipe.state" }, "cannot read state" },
        { { "in.wav", "out.wav", "--state", "pipe.state" }, "not a regular file (a named pipe)" },
        { { "in.wav", "out.wav", "--state", "zero.state" }, "not a regular file (a device)" },
        { { "in.wav", "out.wav", "--preset", "pipe.aurelo_preset" }, "not a regular file (a named pipe)" },
        { { "in.wav", "out.wav", "--preset", "zero.aurelo_preset" }, "not a regular file (a device)" },
        { { "in.wav", "out.wav", "--preset", "missing.aurelo_preset" }, "no such file" },
    };
    for (const auto& c : cases)
    {
        const auto outcome = scratch.render (c.arguments);
        EXPECT_TRUE (outcome.exited (1)) << c.arguments[0] << " " << c.arguments.back() << ": " << outcome.describe();
        EXPECT_NE (outcome.output.find (c.message), std::string::npos) << outcome.output;
    }
    EXPECT_FALSE ((scratch / "out.wav").exists());

    // A state far larger than any saved state is refused, not read whole.
    juce::MemoryBlock large ((1 << 20) + 1, true);
    scratch.write ("large.state", large);
    const auto outcome = scratch.render ({ "in.wav", "out.wav", "--state", "large.state" });
    EXPECT_TRUE (outcome.exited (1)) << outcome.describe();
    EXPECT_NE (outcome.output.find ("larger than 1048576 bytes"), std::string::npos) << outcome.output;
}

// The output never replaces a file the render reads, by whatever name it is given.
TEST (HostileAudioFile, OutputThatIsAnInputIsRefused)
{
    Scratch scratch;
    const auto input = Wav().bytes();
    scratch.write ("in.wav", input);
    brumo::PluginProcessor processor;
    scratch.write ("good.state", aurelo::test::stateOf (processor));
    ASSERT_TRUE (juce::File::createSymbolicLink (scratch / "link.wav", (scratch / "in.wav").getFullPathName(), false));
    ASSERT_EQ (::link ((scratch / "in.wav").getFullPathName().toRawUTF8(), (scratch / "hard.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE ((scratch / "sub").createDirectory());

    const std::vector<std::string> cases[] = {
        { "in.wav", "in.wav" },
        { "in.wav", "./sub/../in.wav" },
        { "in.wav", "link.wav" },
        { "link.wav", "in.wav" },
        { "in.wav", "hard.wav" },
        { "in.wav", "good.state", "--state", "good.state" },
    };
    for (const auto& arguments : cases)
    {
        const auto outcome = scratch.render (arguments);
        EXPECT_TRUE (outcome.exited (1)) << arguments[0] << " " << arguments[1] << ": " << outcome.describe();
        EXPECT_NE (outcome.output.find ("which the render reads; give another output file"), std::string::npos)
            << outcome.output;
    }
    EXPECT_EQ (aurelo::test::ScratchFolder::contentOf (scratch / "in.wav"),
               std::string (static_cast<const char*> (input.getData()), input.getSize()));
    EXPECT_TRUE ((scratch / "link.wav").isSymbolicLink());
    EXPECT_EQ (scratch.names(), juce::StringArray ({ "good.state", "hard.wav", "in.wav", "link.wav", "sub" }));
}
