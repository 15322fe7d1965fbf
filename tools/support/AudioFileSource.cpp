/*
 * Opens WAV, RF64 and AIFF audio through libsndfile's virtual I/O. Reads come either from a
 * descriptor by position or from a memory block, and both are bounded by the length taken at open.
 * The public open overloads fill a Bytes record and hand the source to the private open. That open
 * checks container, sample format, the header's bit depth and the channel count in that order, and
 * on the first refusal it fills failure and returns null. After open, read pulls interleaved
 * floats in blocks and splits them into two outputs, while the helpers read header chunks through
 * libsndfile's chunk iterator to learn what the header itself declares.
 */
#include "tools/support/AudioFileSource.h"

#include "tools/support/VirtualFileCursor.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace aurelo
{
namespace
{
using Bytes = AudioFileSource::Bytes;

// libsndfile's read callback. It never reads past length, so a header that names more data than
// the bytes hold makes libsndfile meet end of file.
sf_count_t readFrom (void* destination, sf_count_t count, void* user)
{
    auto& bytes = *static_cast<Bytes*> (user);
    if (count <= 0 || bytes.position >= bytes.length)
        return 0;

    const auto wanted = std::min<sf_count_t> (count, bytes.length - bytes.position);
    auto* out = static_cast<char*> (destination);
    // A negative descriptor marks the memory source.
    if (bytes.descriptor < 0)
    {
        std::memcpy (out, bytes.memory + bytes.position, static_cast<size_t> (wanted));
        bytes.position += wanted;
        return wanted;
    }

    // A file that shrank or an error ends the read early.
    const auto got = readFullyAt (bytes.descriptor, out, wanted, bytes.position);
    bytes.position += got;
    return got;
}

// The source is opened read-only, so a write is refused by reporting zero bytes written.
sf_count_t refuseWrite (const void*, sf_count_t, void*) { return 0; }

// Gives the byte size of the subformats this reader takes, and 0 for every other, which open
// refuses. Both 8-bit kinds are 1 byte; 32-bit integer and float are both 4.
int bytesPerSample (int subformat)
{
    switch (subformat)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        default: return 0;
    }
}

// Looks up libsndfile's readable name for a container or subformat code, for failure messages; a
// failed lookup or a missing name gives "unknown".
juce::String nameOf (int format)
{
    SF_FORMAT_INFO info {};
    info.format = format;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) != 0 || info.name == nullptr)
        return "unknown";
    return info.name;
}

// The first chunk of this id that libsndfile found in the header, with its length in
// `chunk`; null when there is none.
SF_CHUNK_ITERATOR* findChunk (SNDFILE* file, const char* id, SF_CHUNK_INFO& chunk)
{
    chunk = {};
    // chunk was zeroed just above, and one byte is kept back, so the id stays terminated.
    std::strncpy (chunk.id, id, sizeof (chunk.id) - 1);
    // Chunk ids are four characters, including the trailing space of "fmt ".
    chunk.id_size = 4;
    auto* iterator = sf_get_chunk_iterator (file, &chunk);
    // The iterator is returned only when the chunk's size could be read too, so callers can rely
    // on chunk.datalen.
    return iterator != nullptr && sf_get_chunk_size (iterator, &chunk) == SF_ERR_NO_ERROR ? iterator : nullptr;
}

// A chunk libsndfile found in the header, read whole when it is small.
juce::MemoryBlock smallChunk (SNDFILE* file, const char* id)
{
    SF_CHUNK_INFO chunk;
    auto* iterator = findChunk (file, id, chunk);
    // Larger chunks are not read at all: callers need only a few header bytes, and this keeps a
    // header's size claim from sizing an allocation.
    if (iterator == nullptr || chunk.datalen > 1024)
        return {};

    // The block is zero-filled first; libsndfile then copies the chunk's bytes into it.
    juce::MemoryBlock data (chunk.datalen, true);
    chunk.data = data.getData();
    if (sf_get_chunk_data (iterator, &chunk) != SF_ERR_NO_ERROR)
        return {};
    return data;
}

// The sample size the header states, or -1 when it cannot be read.
int declaredBits (SNDFILE* file, int container)
{
    const bool aiff = container == SF_FORMAT_AIFF;
    const auto format = smallChunk (file, aiff ? "COMM" : "fmt ");
    const auto* bytes = static_cast<const char*> (format.getData());
    // Short chunks give -1. AIFF's COMM holds the sample size as a big-endian 16-bit value at
    // offset 6; WAV's fmt chunk holds the bits per sample as a little-endian one at offset 14.
    if (format.getSize() < (aiff ? 8u : 16u))
        return -1;
    return aiff ? static_cast<juce::uint16> (juce::ByteOrder::bigEndianShort (bytes + 6))
                : static_cast<juce::uint16> (juce::ByteOrder::littleEndianShort (bytes + 14));
}

juce::int64 chunkLength (SNDFILE* file, const char* id)
{
    SF_CHUNK_INFO chunk;
    return findChunk (file, id, chunk) != nullptr ? static_cast<juce::int64> (chunk.datalen) : -1;
}
} // namespace

std::unique_ptr<AudioFileSource> AudioFileSource::open (int descriptor, juce::String& failure)
{
    std::unique_ptr<AudioFileSource> source (new AudioFileSource());
    source->bytes.descriptor = descriptor;
    // The file's size is its end offset. An lseek failure (-1) clamps to 0, and every read then
    // returns nothing.
    source->bytes.length = juce::jmax<juce::int64> (0, ::lseek (descriptor, 0, SEEK_END));
    return open (std::move (source), failure);
}

std::unique_ptr<AudioFileSource> AudioFileSource::open (const void* data, std::size_t size, juce::String& failure)
{
    std::unique_ptr<AudioFileSource> source (new AudioFileSource());
    source->bytes.memory = static_cast<const char*> (data);
    source->bytes.length = static_cast<juce::int64> (size);
    return open (std::move (source), failure);
}

std::unique_ptr<AudioFileSource> AudioFileSource::open (std::unique_ptr<AudioFileSource> source, juce::String& failure)
{
    const juce::String formats (describeFormats());

    // The callbacks receive &source->bytes as their user pointer. The source sits on the heap, so
    // moving the unique_ptr leaves that address unchanged while libsndfile holds it.
    auto io = virtualFileIo<Bytes> (readFrom, refuseWrite);

    SF_INFO info {};
    source->file = sf_open_virtual (&io, SFM_READ, &info, &source->bytes);
    if (source->file == nullptr)
    {
        // sf_error (nullptr) reports why the last open failed; trimEnd drops trailing whitespace
        // from libsndfile's message.
        failure = "it is not one of the " + formats + ", or it holds no sample data (libsndfile: "
                  + juce::String (sf_error_number (sf_error (nullptr))).trimEnd() + ")";
        return {};
    }

    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int subformat = info.format & SF_FORMAT_SUBMASK;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64
        && container != SF_FORMAT_AIFF)
    {
        failure = "it is a " + nameOf (container) + " file, not one of the " + formats;
        return {};
    }
    if (bytesPerSample (subformat) == 0)
    {
        failure = "its samples are " + nameOf (subformat) + "; it is not one of the " + formats;
        return {};
    }
    // libsndfile reads samples of other sizes in the next larger container (12-bit as
    // 16, 4-bit as 8); the render takes only the sizes it names.
    if (const int bits = declaredBits (source->file, container); bits >= 0 && bits != 8 * bytesPerSample (subformat))
    {
        failure = "its header declares " + juce::String (bits) + "-bit samples; it is not one of the " + formats;
        return {};
    }
    if (info.channels < 1 || info.channels > 2)
    {
        failure = "only mono and stereo input files are supported; it has " + juce::String (info.channels) + " channels";
        return {};
    }

    source->sampleRate = info.samplerate;
    source->numChannels = info.channels;
    // A negative frame count from libsndfile clamps to 0.
    source->lengthInFrames = std::max<sf_count_t> (0, info.frames);
    // Bytes per frame are channels times sample size: stereo 24-bit gives 2 * 3 = 6, so a
    // 600000-byte data chunk declares 100000 frames.
    source->declaredFrames = source->readDeclaredFrames (info.format, info.channels * bytesPerSample (subformat));
    return source;
}

// The count as the header states it: the sample data chunk's size (in RF64 its
// 64-bit size), or in AIFF the common chunk's frame count.
juce::int64 AudioFileSource::readDeclaredFrames (int format, int bytesPerFrame) const
{
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF)
    {
        const auto common = smallChunk (file, "COMM");
        if (common.getSize() < 6)
            return -1;
        // The frame count is the unsigned 32-bit big-endian value at offset 2 of COMM, so it never
        // reads as negative.
        return static_cast<juce::uint32> (juce::ByteOrder::bigEndianInt (static_cast<const char*> (common.getData()) + 2));
    }

    auto dataBytes = chunkLength (file, "data");
    // In RF64 a 32-bit data size of 0xFFFFFFFF means the real size is in the ds64 chunk, held as
    // the 64-bit little-endian value at offset 8.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && dataBytes == 0xFFFFFFFF)
    {
        const auto sizes = smallChunk (file, "ds64");
        dataBytes = sizes.getSize() >= 16 ? static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (
                                                static_cast<const char*> (sizes.getData()) + 8))
                                          : -1;
    }
    // A missing chunk or a short ds64 chunk keeps -1. The integer division drops a partial
    // trailing frame.
    return dataBytes >= 0 ? dataBytes / bytesPerFrame : -1;
}

AudioFileSource::~AudioFileSource()
{
    if (file != nullptr)
        sf_close (file);
}

int AudioFileSource::read (float* left, float* right, int frames)
{
    constexpr int framesPerRead = 4096;
    // Sized for one block of the file's channels; once it has grown, resize keeps the allocation.
    interleaved.resize (static_cast<size_t> (framesPerRead * numChannels));

    int done = 0;
    while (done < frames)
    {
        const int wanted = std::min (framesPerRead, frames - done);
        const auto got = static_cast<int> (sf_readf_float (file, interleaved.data(), wanted));
        // Zero or an error ends the read with what was gathered so far.
        if (got <= 0)
            break;

        const float* in = interleaved.data();
        // A mono file's samples go to both outputs unchanged.
        if (numChannels == 1)
        {
            std::copy (in, in + got, left + done);
            std::copy (in, in + got, right + done);
        }
        else
        {
            for (int i = 0; i < got; ++i)
            {
                left[done + i] = in[2 * i];
                right[done + i] = in[2 * i + 1];
            }
        }
        done += got;
        // A short read means the file's data has ended, so no further call is made.
        if (got < wanted)
            break;
    }
    return done;
}
} // namespace aurelo
