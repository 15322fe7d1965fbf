/*
 * Walks the chunk list of a RIFF, RF64 or AIFF file and returns a message naming the first chunk,
 * other than the sample data, whose declared size runs past the end of the file.
 * findOversizedChunk remembers the stream position, lets the walk read the 12-byte form header and
 * then each 8-byte chunk header in turn, and restores the position afterwards, so the same stream
 * can go to a reader next. The walk ends without a message at the declared end of the outer chunk,
 * at a short read, or at sample data cut short.
 */
#include "tools/aurelo-render/ChunkSizeCheck.h"

#include <cstring>
#include <limits>

namespace aurelo
{
namespace
{
// Compares exactly four bytes, so both pointers must reach at least four characters.
bool isId (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

// Each byte outside printable ASCII becomes "?", so a damaged id can go into a message as it
// stands.
juce::String printable (const char* id)
{
    juce::String name;
    for (int i = 0; i < 4; ++i)
        name << (id[i] >= 0x20 && id[i] < 0x7f ? juce::String::charToString (id[i]) : juce::String ("?"));
    return name;
}

juce::String walk (juce::InputStream& stream)
{
    char header[12];
    if (stream.read (header, 12) != 12)
        return {};

    const bool riff = isId (header, "RIFF") && isId (header + 8, "WAVE");
    const bool rf64 = isId (header, "RF64") && isId (header + 8, "WAVE");
    const bool aiff = isId (header, "FORM") && (isId (header + 8, "AIFF") || isId (header + 8, "AIFC"));
    if (! riff && ! rf64 && ! aiff)
        return {};

    const auto fileLength = stream.getTotalLength();
    const auto declared = aiff ? static_cast<juce::int64> (juce::ByteOrder::bigEndianInt (header + 4))
                               : static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (header + 4));
    // The readers stop at the end the outer chunk declares (an RF64 file declares it
    // in its ds64 chunk).
    auto end = rf64 ? fileLength : juce::jmin (fileLength, 8 + (aiff ? static_cast<juce::int64> (static_cast<juce::int32> (declared)) : declared));
    juce::int64 rf64DataSize = 0;

    // A chunk is only read when its whole 8-byte header (id and size) lies before end.
    for (juce::int64 position = 12; position + 8 <= end;)
    {
        char id[4];
        stream.setPosition (position);
        if (stream.read (id, 4) != 4)
            break;
        const auto size = static_cast<juce::int64> (aiff ? static_cast<juce::uint32> (stream.readIntBigEndian())
                                                         : static_cast<juce::uint32> (stream.readInt()));
        const auto body = position + 8;
        const bool sampleData = isId (id, aiff ? "SSND" : "data");

        if (sampleData)
        {
            // For RF64, the 64-bit size read from ds64 takes the place of the data chunk's own
            // 32-bit size field whenever it is positive.
            const auto dataSize = rf64 && rf64DataSize > 0 ? rf64DataSize : size;
            if (dataSize > fileLength - body)
                break;  // cut short: nothing after the sample data is there to read
            // Skips the sample data and its pad byte: a 1001-byte data chunk whose body starts at
            // 44 moves position to 44 + 1001 + 1 = 1046.
            position = body + dataSize + (dataSize & 1);
            continue;
        }

        if (size > fileLength - body)
            return "its \"" + printable (id) + "\" chunk claims " + juce::String (size) + " bytes but only "
                   + juce::String (fileLength - body) + " follow in the file";

        // The ds64 body starts with the 64-bit RIFF size and then the data size, read straight
        // after the chunk header. The end is taken from the RIFF size only when adding 8 to it
        // cannot overflow.
        if (rf64 && isId (id, "ds64") && size >= 16)
        {
            const auto riffSize = stream.readInt64();
            rf64DataSize = stream.readInt64();
            if (riffSize >= 0 && riffSize < std::numeric_limits<juce::int64>::max() - 8)
                end = juce::jmin (fileLength, 8 + riffSize);
        }

        position = body + size;
        // AIFF pads to an even file position, RIFF by the parity of the chunk size; both keep each
        // chunk header on an even offset.
        position += aiff ? (position & 1) : (size & 1);
    }
    return {};
}
} // namespace

juce::String ChunkSizeCheck::findOversizedChunk (juce::InputStream& stream)
{
    // The position is restored even when walk stops part way through, so callers can rely on the
    // stream starting where it was.
    const auto start = stream.getPosition();
    const auto failure = walk (stream);
    stream.setPosition (start);
    return failure;
}
} // namespace aurelo
