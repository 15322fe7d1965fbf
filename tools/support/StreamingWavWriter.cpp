/*
 * Implements the block-by-block WAV writer by giving libsndfile a virtual file whose reads and
 * writes go to the caller's descriptor at an offset kept in Target, not at the descriptor's own
 * offset. create checks the format and opens libsndfile on that Target; write interleaves one
 * block and hands it over; finish closes the handle so libsndfile completes the header. The errno
 * of the first failing write is kept in Target, and every message prefers it to libsndfile's own
 * text. Once finish has run, or the destructor has closed the handle, nothing more can be written.
 */
#include "tools/support/StreamingWavWriter.h"

#include "tools/support/VirtualFileCursor.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace aurelo
{
namespace
{
using Target = StreamingWavWriter::Target;

// Reads at the Target's position, where virtualFileSeek has put it, and advances it by what was
// actually read, which is fewer bytes at the end of the file.
sf_count_t readFrom (void* destination, sf_count_t count, void* user)
{
    auto& target = *static_cast<Target*> (user);
    const auto got = readFullyAt (target.descriptor, destination, count, target.position);
    target.position += got;
    return got;
}

// Loops until all bytes are written or one write fails. A zero-byte write counts as ENOSPC, and
// only the first error is kept. The short count returned tells libsndfile the write fell short.
sf_count_t writeTo (const void* source, sf_count_t count, void* user)
{
    auto& target = *static_cast<Target*> (user);
    sf_count_t done = 0;
    while (done < count)
    {
        const auto n = ::pwrite (target.descriptor, static_cast<const char*> (source) + done, static_cast<size_t> (count - done),
                                 static_cast<off_t> (target.position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (target.error == 0)
                target.error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    target.position += done;
    // Length only grows, so rewriting the header does not shrink it: after 100 bytes at 0, a seek
    // to 4 and 4 more bytes leave position 8 and length 100.
    target.length = std::max (target.length, target.position);
    return done;
}
} // namespace

std::unique_ptr<StreamingWavWriter> StreamingWavWriter::create (int descriptor, double sampleRate, int numChannels,
                                                                int bitsPerSample, juce::String& failure)
{
    std::unique_ptr<StreamingWavWriter> writer (new StreamingWavWriter());
    writer->target.descriptor = descriptor;
    writer->numChannels = numChannels;
    writer->bitsPerSample = bitsPerSample;

    SF_INFO info {};
    // A fractional rate such as 44100.5 truncates to 44100 and is then refused by the comparison
    // below.
    info.samplerate = static_cast<int> (sampleRate);
    info.channels = numChannels;
    // Any value other than 32 or 24 gives 16-bit PCM.
    info.format = SF_FORMAT_RF64
                  | (bitsPerSample == 32 ? SF_FORMAT_FLOAT : bitsPerSample == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);

    if (static_cast<double> (info.samplerate) != sampleRate || sf_format_check (&info) == SF_FALSE)
    {
        failure = "cannot make a WAV file of " + juce::String (numChannels) + " channels of " + juce::String (bitsPerSample)
                  + "-bit samples at " + juce::String (sampleRate) + " Hz";
        return {};
    }

    auto io = virtualFileIo<Target> (readFrom, writeTo);

    // The Target lives inside the heap-allocated writer, so the address libsndfile keeps stays
    // valid when the unique_ptr is returned.
    writer->file = sf_open_virtual (&io, SFM_WRITE, &info, &writer->target);
    if (writer->file == nullptr)
    {
        // An I/O errno from the header write is preferred; otherwise sf_error (nullptr) gives the
        // reason the open failed.
        failure = writer->target.error != 0 ? juce::String (std::strerror (writer->target.error))
                                            : juce::String (sf_error_number (sf_error (nullptr)));
        return {};
    }

    // Before any sample is written: a plain WAV header in the end unless the file
    // outgrows it.
    sf_command (writer->file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return writer;
}

StreamingWavWriter::~StreamingWavWriter()
{
    if (file != nullptr)
        sf_close (file);
}

juce::Result StreamingWavWriter::failure (const char* what) const
{
    return juce::Result::fail (juce::String (what) + ": "
                               + (target.error != 0 ? juce::String (std::strerror (target.error))
                                                    : juce::String (sf_strerror (file))));
}

juce::Result StreamingWavWriter::write (const float* const* channels, int frames)
{
    if (file == nullptr)
        return juce::Result::fail ("the file is already complete");

    const auto samples = static_cast<size_t> (frames * numChannels);
    sf_count_t written = 0;
    if (bitsPerSample == 32)
    {
        floats.resize (samples);
        // Interleaves the channels: sample i of channel c goes to i * numChannels + c, so with 2
        // channels the second channel's frame 3 lands at index 7. The buffers are kept between
        // calls and only resized.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < frames; ++i)
                floats[static_cast<size_t> (i * numChannels + c)] = channels[c][i];
        written = sf_writef_float (file, floats.data(), frames);
    }
    else
    {
        // As the framework's writer: full scale to the 32-bit range, rounded, of which
        // the file keeps the top bits.
        ints.resize (samples);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const double sample = channels[c][i];
                // Values at or beyond ±1 clip to the int extremes; 0.5 becomes 1073741824.
                ints[static_cast<size_t> (i * numChannels + c)] =
                    sample <= -1.0 ? std::numeric_limits<int>::min()
                    : sample >= 1.0 ? std::numeric_limits<int>::max()
                                    : juce::roundToInt (std::numeric_limits<int>::max() * sample);
            }
        written = sf_writef_int (file, ints.data(), frames);
    }

    // A short frame count means failure, reported with the stored errno or libsndfile's error.
    return written == frames ? juce::Result::ok() : failure ("writing the samples failed");
}

juce::Result StreamingWavWriter::finish()
{
    if (file == nullptr)
        return juce::Result::fail ("the file is already complete");

    // The handle is cleared even when closing fails, so later calls refuse and the destructor does
    // not close it again.
    const int closed = sf_close (file);
    file = nullptr;
    if (target.error != 0 || closed != 0)
        return juce::Result::fail ("completing the header failed: "
                                   + juce::String (target.error != 0 ? std::strerror (target.error) : sf_error_number (closed)));
    return juce::Result::ok();
}
} // namespace aurelo
