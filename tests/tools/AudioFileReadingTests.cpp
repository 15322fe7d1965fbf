// The render tool's reading and writing of audio files: metadata chunks built to
// break a reader (sizes that lie, counts that run past their chunk, nesting without
// end), files with no audio in them, the memory of a long render, and the samples of
// valid files in every format it reads. Each render runs in a bounded child.
#include "engine/PluginProcessor.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/BoundedProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/tools/RenderedFrames.h"
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"
#include "tools/support/WavFileBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
using aurelo::test::BoundedProcess;

struct Scratch : aurelo::test::ScratchFolder
{
    Scratch() : ScratchFolder ("audio-reading") {}

    BoundedProcess::Outcome render (const std::vector<std::string>& arguments, BoundedProcess::Bounds bounds = {}) const
    {
        return run (AURELO_RENDER_TOOL, arguments, bounds);
    }

    BoundedProcess::Outcome run (const char* tool, const std::vector<std::string>& arguments, BoundedProcess::Bounds bounds = {}) const
    {
        std::vector<std::string> command { tool };
        command.insert (command.end(), arguments.begin(), arguments.end());
        return BoundedProcess::run (command, folder.getFullPathName().toStdString(), bounds);
    }

    void write (const std::string& name, const juce::MemoryBlock& bytes) const
    {
        ASSERT_TRUE ((*this / name.c_str()).replaceWithData (bytes.getData(), bytes.getSize())) << name;
    }
};

// Bytes in either byte order, built field by field.
struct Bytes
{
    explicit Bytes (bool bigEndian = false) : big (bigEndian) {}

    Bytes& id (const char* fourCharacters) { out.write (fourCharacters, 4); return *this; }
    Bytes& u16 (int v) { big ? out.writeShortBigEndian (static_cast<short> (v)) : out.writeShort (static_cast<short> (v)); return *this; }
    Bytes& u32 (juce::uint32 v) { big ? out.writeIntBigEndian (static_cast<int> (v)) : out.writeInt (static_cast<int> (v)); return *this; }
    Bytes& raw (const juce::MemoryBlock& b) { out << b; return *this; }
    Bytes& raw (const std::string& b) { out.write (b.data(), b.size()); return *this; }
    Bytes& fill (int byte, size_t count) { out.writeRepeatedByte (static_cast<juce::uint8> (byte), count); return *this; }

    // A chunk: its id, its size (the body's unless given) and its body, padded to even.
    Bytes& chunk (const char* name, const juce::MemoryBlock& body, std::optional<juce::uint32> size = {})
    {
        id (name).u32 (size.value_or (static_cast<juce::uint32> (body.getSize()))).raw (body);
        return (body.getSize() & 1) != 0 ? fill (0, 1) : *this;
    }

    juce::MemoryBlock block() const { return out.getMemoryBlock(); }
    size_t size() const { return out.getDataSize(); }

    bool big;
    juce::MemoryOutputStream out;
};

constexpr int toneFrames = 9500;

// 16-bit mono samples of a soft tone.
juce::MemoryBlock tone (int frames = toneFrames, bool bigEndian = false)
{
    Bytes b (bigEndian);
    for (int i = 0; i < frames; ++i)
        b.u16 (static_cast<int> (3000.0 * std::sin (0.05 * i)));
    return b.block();
}

juce::MemoryBlock fmtBody (int channels = 1, juce::uint32 rate = 48000, int bits = 16, int tag = 1)
{
    const int blockAlign = channels * ((bits + 7) / 8);
    return Bytes().u16 (tag).u16 (channels).u32 (rate).u32 (rate * static_cast<juce::uint32> (blockAlign)).u16 (blockAlign).u16 (bits).block();
}

// A RIFF/WAVE file around `body`; its size field says `riffSize` when given.
juce::MemoryBlock wav (const Bytes& body, std::optional<juce::uint32> riffSize = {})
{
    return Bytes().id ("RIFF").u32 (riffSize.value_or (static_cast<juce::uint32> (4 + body.size()))).id ("WAVE").raw (body.block()).block();
}

juce::MemoryBlock wav (const std::function<void (Bytes&)>& chunks)
{
    Bytes body;
    chunks (body);
    return wav (body);
}

// 48 kHz as an 80-bit extended float.
const juce::MemoryBlock rate48k ("\x40\x0E\xBB\x80\0\0\0\0\0\0", 10);

juce::MemoryBlock commBody (juce::uint32 frames = toneFrames)
{
    return Bytes (true).u16 (1).u32 (frames).u16 (16).raw (rate48k).block();
}

juce::MemoryBlock ssndBody (juce::uint32 offset = 0, int frames = toneFrames)
{
    return Bytes (true).u32 (offset).u32 (0).raw (tone (frames, true)).block();
}

juce::MemoryBlock aiff (const Bytes& body, std::optional<juce::uint32> formSize = {})
{
    return Bytes (true).id ("FORM").u32 (formSize.value_or (static_cast<juce::uint32> (4 + body.size()))).id ("AIFF").raw (body.block()).block();
}

juce::MemoryBlock aiff (const std::function<void (Bytes&)>& chunks)
{
    Bytes body (true);
    chunks (body);
    return aiff (body);
}

// The last chunk's header sits one byte inside the outer size, its size field past it.
juce::MemoryBlock straddling (bool isAiff, const char* lastChunk, juce::uint32 lastSize, const juce::MemoryBlock& lastBody)
{
    Bytes body (isAiff);
    if (isAiff)
        body.chunk ("COMM", commBody()).chunk ("SSND", ssndBody());
    else
        body.chunk ("fmt ", fmtBody()).chunk ("data", tone());
    const auto outerSize = static_cast<juce::uint32> (4 + body.size() + 1);
    body.id (lastChunk).u32 (lastSize).raw (lastBody).fill (0, 64);
    return isAiff ? aiff (body, outerSize) : wav (body, outerSize);
}

juce::MemoryBlock smplBody (juce::uint32 loops, size_t loopBytes)
{
    return Bytes().u32 (0).u32 (0).u32 (0).u32 (0).u32 (0).u32 (0).u32 (0).u32 (loops).u32 (0).fill (0, loopBytes).block();
}

juce::MemoryBlock cueBody (juce::uint32 points, size_t pointBytes)
{
    return Bytes().u32 (points).fill (0, pointBytes).block();
}

std::string nested (int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

// A WAV file's samples, read by the framework's reader; empty when it cannot be read.
juce::AudioBuffer<float> samplesOf (const juce::MemoryBlock& bytes)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> samples (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}
} // namespace

using aurelo::test::framesIn;

// Chunks that made the framework's readers crash, run for minutes or allocate
// gigabytes: each file now gives a message and exit code 1, or a render of its
// audio, quickly and within a small address space.
TEST (HostileAudioFile, MalformedChunksGiveAMessageOrACorrectRender)
{
    Scratch scratch;
    const std::string deep = nested (100000);
    constexpr size_t honest = 16 << 20;
    const struct
    {
        std::string name;
        juce::MemoryBlock bytes;
    } cases[] = {
        // 65-bit samples at a rate of 2^32 - 1, with a byte rate whose division by it overflows.
        { "bits-65.wav", wav (Bytes().chunk ("fmt ", Bytes().u16 (1).u16 (1).u32 (0xFFFFFFFF).u32 (0x80000000).u16 (9).u16 (65).block())
                                 .chunk ("data", juce::MemoryBlock (100, true))) },
        { "straddling-bext.wav", straddling (false, "bext", 0xFFFFFFF0, {}) },
        { "straddling-smpl.wav", straddling (false, "smpl", 0x7FFFFFF0, smplBody (0x0AAAAAAA, 0)) },
        { "straddling-cue.wav", straddling (false, "cue ", 0x7FFFFFF0, cueBody (0x05555555, 0)) },
        { "straddling-INST.aiff", straddling (true, "INST", 0xFFFFFFF0, {}) },
        // Counts of 65535 entries in chunks of two bytes.
        { "MARK.aiff", aiff ([] (Bytes& b) { b.chunk ("COMM", commBody()).chunk ("MARK", Bytes (true).u16 (0xFFFF).block()).chunk ("SSND", ssndBody()); }) },
        { "COMT.aiff", aiff ([] (Bytes& b) { b.chunk ("COMM", commBody()).chunk ("COMT", Bytes (true).u16 (0xFFFF).block()).chunk ("SSND", ssndBody()); }) },
        { "MARK-last.aiff", aiff ([] (Bytes& b) { b.chunk ("COMM", commBody()).chunk ("SSND", ssndBody()).chunk ("MARK", Bytes (true).u16 (0xFFFF).block()); }) },
        // Associated-data entries shorter than their own fields, a million of them.
        { "adtl.wav", wav ([] (Bytes& b) {
              Bytes list;
              list.id ("adtl");
              for (int i = 0; i < 1 << 20; ++i)
                  list.id ("labl").u32 (0);
              b.chunk ("fmt ", fmtBody()).chunk ("data", tone()).chunk ("LIST", list.block());
          }) },
        // Honest sampler and cue chunks of 16 MiB.
        { "smpl-16MiB.wav", wav ([&] (Bytes& b) { b.chunk ("fmt ", fmtBody()).chunk ("smpl", smplBody ((honest - 36) / 24, (honest - 36) / 24 * 24)).chunk ("data", tone()); }) },
        { "cue-16MiB.wav", wav ([&] (Bytes& b) { b.chunk ("fmt ", fmtBody()).chunk ("cue ", cueBody ((honest - 4) / 24, (honest - 4) / 24 * 24)).chunk ("data", tone()); }) },
        // XML nested 100,000 deep.
        { "iXML.wav", wav ([&] (Bytes& b) { b.chunk ("fmt ", fmtBody()).chunk ("iXML", Bytes().raw (deep).block()).chunk ("data", tone()); }) },
        { "axml.wav", wav ([&] (Bytes& b) { b.chunk ("fmt ", fmtBody()).chunk ("axml", Bytes().raw (deep).block()).chunk ("data", tone()); }) },
        // An outer size that ends before the sample data, which is there all the same.
        { "FORM-short.aiff", aiff (Bytes (true).chunk ("COMM", commBody()).chunk ("SSND", ssndBody()), 4 + 26) },
    };

    for (const auto& c : cases)
    {
        scratch.write (c.name, c.bytes);
        const auto outcome = scratch.render ({ c.name, "out.wav" }, { juce::uint64 (1) << 30, 30 });
        if (outcome.exited (1))
        {
            EXPECT_NE (outcome.output.find ("cannot read " + (scratch / c.name.c_str()).getFullPathName().toStdString() + ": "),
                       std::string::npos) << c.name << ": " << outcome.output;
            EXPECT_FALSE ((scratch / "out.wav").exists()) << c.name;
        }
        else if (outcome.exited (0))
        {
            EXPECT_EQ (framesIn (scratch / "out.wav"), toneFrames) << c.name << ": " << outcome.output;
        }
        else
        {
            ADD_FAILURE() << c.name << ": " << outcome.describe().substr (0, 300);
        }
        (scratch / "out.wav").deleteFile();
    }
}

// A file without audio is refused with the reason, never rendered as an empty file or
// as its own header bytes.
TEST (HostileAudioFile, FilesWithNoAudioAreRefusedWithTheReason)
{
    Scratch scratch;
    const auto cutBeforeSampleData = [] {
        auto whole = aiff ([] (Bytes& b) { b.chunk ("COMM", commBody()).chunk ("SSND", ssndBody()); });
        whole.setSize (12 + 8 + 18 + 4);
        return whole;
    }();
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    } cases[] = {
        { "no-data.wav", wav ([] (Bytes& b) { b.chunk ("fmt ", fmtBody()); }), "No 'data' chunk" },
        { "fmt-after-data.wav", wav ([] (Bytes& b) { b.chunk ("data", tone()).chunk ("fmt ", fmtBody()); }), "No 'data' chunk" },
        { "empty-data.wav", wav ([] (Bytes& b) { b.chunk ("fmt ", fmtBody()).chunk ("data", {}); }), "it holds no audio (its sample data is empty)" },
        { "no-SSND.aiff", aiff ([] (Bytes& b) { b.chunk ("COMM", commBody()); }), "or it holds no sample data" },
        { "negative-offset.aiff", aiff ([] (Bytes& b) { b.chunk ("COMM", commBody()).chunk ("SSND", ssndBody (0x80000000)); }),
          "it holds no audio (its header declares 9500 sample frames, none of which the file holds)" },
        { "cut-before-SSND.aiff", cutBeforeSampleData, "or it holds no sample data" },
        { "no-frames.aiff", aiff ([] (Bytes& b) { b.chunk ("COMM", commBody (0)).chunk ("SSND", ssndBody (0, 0)); }), "it holds no audio" },
    };

    for (const auto& c : cases)
    {
        scratch.write (c.name, c.bytes);
        const auto outcome = scratch.render ({ c.name, "out.wav", "--tail", "1" });
        EXPECT_TRUE (outcome.exited (1)) << c.name << ": " << outcome.describe();
        EXPECT_NE (outcome.output.find (c.reason), std::string::npos) << c.name << ": " << outcome.output;
        EXPECT_FALSE ((scratch / "out.wav").exists()) << c.name;
    }
}

// The render reads, processes and writes a block at a time: a render of a minute
// needs no more memory than one of a tenth of a second, where holding the audio
// would take tens of megabytes more.
TEST (AudioFileReading, MemoryOfARenderDoesNotGrowWithItsLength)
{
    Scratch scratch;
    const auto stereoTone = [] (int frames) {
        Bytes samples;
        for (int i = 0; i < frames; ++i)
            samples.u16 (static_cast<int> (3000.0 * std::sin (0.05 * i))).u16 (static_cast<int> (2000.0 * std::cos (0.03 * i)));
        return wav ([&] (Bytes& b) { b.chunk ("fmt ", fmtBody (2)).chunk ("data", samples.block()); });
    };
    scratch.write ("short.wav", stereoTone (4800));
    scratch.write ("long.wav", stereoTone (60 * 48000));

    const auto shortRender = scratch.render ({ "short.wav", "short-out.wav" });
    const auto longRender = scratch.render ({ "long.wav", "long-out.wav" });
    ASSERT_TRUE (shortRender.exited (0)) << shortRender.describe();
    ASSERT_TRUE (longRender.exited (0)) << longRender.describe();
    ASSERT_EQ (framesIn (scratch / "long-out.wav"), 60 * 48000);

    // The long output alone is 22 MiB.
    EXPECT_LT (longRender.peakResidentKilobytes - shortRender.peakResidentKilobytes, 4 * 1024)
        << "short: " << shortRender.peakResidentKilobytes << " KiB, long: " << longRender.peakResidentKilobytes << " KiB";

    // So does the test signal, whose minute is 16 MiB.
    const auto shortSignal = scratch.run (AURELO_TESTSIGNAL_TOOL, { "short-signal.wav", "--seconds", "0.1" });
    const auto longSignal = scratch.run (AURELO_TESTSIGNAL_TOOL, { "long-signal.wav", "--seconds", "60" });
    ASSERT_TRUE (shortSignal.exited (0)) << shortSignal.describe();
    ASSERT_TRUE (longSignal.exited (0)) << longSignal.describe();
    ASSERT_EQ (framesIn (scratch / "long-signal.wav"), 60 * 48000);
    EXPECT_LT (longSignal.peakResidentKilobytes - shortSignal.peakResidentKilobytes, 4 * 1024)
        << "short: " << shortSignal.peakResidentKilobytes << " KiB, long: " << longSignal.peakResidentKilobytes << " KiB";
}

// The test signal, made and written a block at a time, holds the samples of the whole
// signal made in memory and written by the framework's writer.
TEST (AudioFileReading, TestSignalWrittenInBlocksMatchesTheWholeSignal)
{
    Scratch scratch;
    const auto outcome = scratch.run (AURELO_TESTSIGNAL_TOOL, { "signal.wav", "--rate", "44100", "--seconds", "3.3" });
    ASSERT_TRUE (outcome.exited (0)) << outcome.describe();

    juce::MemoryBlock whole, streamed;
    ASSERT_TRUE (aurelo::WavFileBytes::make (aurelo::makeVoiceLikeSignal (44100.0, 145530, 2), 44100.0, 24, whole).wasOk());
    ASSERT_TRUE ((scratch / "signal.wav").loadFileAsData (streamed));
    EXPECT_TRUE (aurelo::test::bitIdentical (samplesOf (streamed), samplesOf (whole)));
}

// Every sample format and container the tool reads, mono and stereo, renders exactly
// as the processor renders the samples the file holds, decoded here from the values
// written: integers scaled by 2^-(bits - 1), floats as they are.
TEST (AudioFileReading, EveryFormatRendersItsExactSamples)
{
    Scratch scratch;
    constexpr int frames = 3000, blockSize = 256;
    std::mt19937 random (29);

    for (const bool isAiff : { false, true })
        for (const int bits : { 8, 16, 24, 32, -32 })  // -32: float
            for (const int channels : { 1, 2 })
            {
                const bool isFloat = bits < 0;
                const int bytes = std::abs (bits) / 8;
                const auto name = juce::String (isAiff ? "aiff-" : "wav-") + (isFloat ? "float" : juce::String (bits)) + "-"
                                  + juce::String (channels) + ".file";
                SCOPED_TRACE (name);

                // The samples: every extreme, then values spread over the whole range.
                juce::AudioBuffer<float> expected (channels, frames);
                Bytes data (isAiff);
                for (int i = 0; i < frames; ++i)
                    for (int c = 0; c < channels; ++c)
                    {
                        if (isFloat)
                        {
                            const float v = i < 4 ? std::array<float, 4> { 1.0f, -1.0f, 0.0f, -0.0f }[size_t (i)]
                                                  : std::uniform_real_distribution<float> (-1.5f, 1.5f) (random);
                            expected.setSample (c, i, v);
                            juce::uint32 pattern = 0;
                            std::memcpy (&pattern, &v, sizeof (pattern));
                            data.u32 (pattern);
                            continue;
                        }
                        const juce::int64 low = -(juce::int64 (1) << (8 * bytes - 1)), high = -low - 1;
                        const auto v = i < 4 ? std::array<juce::int64, 4> { low, high, 0, -1 }[size_t (i)]
                                             : std::uniform_int_distribution<juce::int64> (low, high) (random);
                        expected.setSample (c, i, static_cast<float> (static_cast<double> (v) / static_cast<double> (-low)));
                        // WAV keeps 8-bit samples unsigned, AIFF signed.
                        const auto stored = static_cast<juce::uint32> (bits == 8 && ! isAiff ? v + 128 : v);
                        for (int k = 0; k < bytes; ++k)
                        {
                            const int shift = 8 * (isAiff ? bytes - 1 - k : k);
                            data.fill (static_cast<int> ((stored >> shift) & 0xFF), 1);
                        }
                    }

                juce::MemoryBlock file;
                if (isAiff)
                {
                    Bytes comm (true);
                    comm.u16 (channels).u32 (frames).u16 (std::abs (bits)).raw (rate48k);
                    if (isFloat)
                        comm.id ("fl32").fill (0, 2);  // compression type and an empty name
                    Bytes body (true);
                    if (isFloat)
                        body.chunk ("FVER", Bytes (true).u32 (0xA2805140).block());
                    body.chunk ("COMM", comm.block()).chunk ("SSND", Bytes (true).u32 (0).u32 (0).raw (data.block()).block());
                    file = Bytes (true).id ("FORM").u32 (static_cast<juce::uint32> (4 + body.size())).id (isFloat ? "AIFC" : "AIFF")
                               .raw (body.block()).block();
                }
                else
                {
                    file = wav ([&] (Bytes& b) {
                        b.chunk ("fmt ", fmtBody (channels, 48000, std::abs (bits), isFloat ? 3 : 1)).chunk ("data", data.block());
                    });
                }
                scratch.write (name.toStdString(), file);

                const auto outcome = scratch.render ({ name.toStdString(), "out.wav", "--block", std::to_string (blockSize) });
                ASSERT_TRUE (outcome.exited (0)) << outcome.describe();

                // The processor's render of the expected samples, block by block as the tool runs it.
                brumo::PluginProcessor processor;
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
                layout.outputBuses.add (juce::AudioChannelSet::stereo());
                ASSERT_TRUE (processor.setBusesLayout (layout));
                processor.setRateAndBufferSizeDetails (48000.0, blockSize);
                processor.prepareToPlay (48000.0, blockSize);
                juce::AudioBuffer<float> reference (2, frames);
                for (int c = 0; c < 2; ++c)
                    reference.copyFrom (c, 0, expected, std::min (c, channels - 1), 0, frames);
                juce::MidiBuffer midi;
                for (int start = 0; start < frames; start += blockSize)
                {
                    juce::AudioBuffer<float> block (reference.getArrayOfWritePointers(), 2, start, std::min (blockSize, frames - start));
                    processor.processBlock (block, midi);
                }

                juce::WavAudioFormat wavFormat;
                std::unique_ptr<juce::AudioFormatReader> reader (
                    wavFormat.createReaderFor ((scratch / "out.wav").createInputStream().release(), true));
                ASSERT_NE (reader, nullptr);
                ASSERT_EQ (reader->lengthInSamples, frames);
                juce::AudioBuffer<float> rendered (2, frames);
                reader->read (&rendered, 0, frames, 0, true, true);
                EXPECT_TRUE (aurelo::test::bitIdentical (rendered, reference));
                (scratch / "out.wav").deleteFile();
            }
}
