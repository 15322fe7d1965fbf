#pragma once

#include <juce_core/juce_core.h>

namespace aurelo
{
// The framework's WAV and AIFF readers size memory from the chunk sizes in a file's
// header (a broadcast-extension, sampler, instrument or cue chunk gets a block of
// the size it claims, up to 4 GiB, which then fails or is written through a null
// pointer). This walks the chunk list first, as those readers do, and finds a chunk
// other than the sample data that claims more bytes than follow it in the file.
// Sample data that runs past the end is a file cut short, which the caller handles.
class ChunkSizeCheck
{
public:
    // Why the file cannot be read safely, or nothing. Leaves the stream at its start.
    // Files that are neither WAV (RIFF, RF64) nor AIFF pass: the readers refuse them.
    static juce::String findOversizedChunk (juce::InputStream& stream);
};
} // namespace aurelo
