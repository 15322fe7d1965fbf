#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace aurelo
{
// Writes a tool's output to the path the user named without ever losing what was
// there when the write fails:
// - a regular file (or a new name in an existing folder) is replaced only by a
//   complete file: the bytes go to a temporary file in the same folder, which is
//   flushed to disk and then renamed over the target; an existing file keeps its
//   permissions;
// - a character device or a named pipe (/dev/null, /dev/stdout, a FIFO) is written
//   through, as a shell redirection would;
// - a symbolic link is followed to what it finally names and that is written as
//   above: the link stays, a linked file gets the new content, a linked device is
//   written through; a link to nothing is refused rather than guessed at;
// - a folder, a block device, a socket or a path whose folder is missing is refused.
// On failure the target is left as it was and no temporary file remains.
class SafeFileWriter
{
public:
    static juce::Result write (const juce::File& target, const void* data, size_t size);
    static juce::Result write (const juce::File& target, const juce::MemoryBlock& bytes)
    {
        return write (target, bytes.getData(), bytes.getSize());
    }

    // For output made piece by piece, so that it never has to be held in memory whole:
    // `produce` writes the complete content to the descriptor it is given, a new empty
    // regular file open for reading and writing (it may seek back to complete a
    // header), and returns why it could not. The result then replaces the target as
    // above, or is copied through to a device or pipe.
    using Producer = std::function<juce::Result (int descriptor)>;
    static juce::Result write (const juce::File& target, const Producer& produce);
};
} // namespace aurelo
