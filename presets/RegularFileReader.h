#pragma once

#include <juce_core/juce_core.h>

namespace brumo
{
// Opens and reads files that a user or another program may have put anywhere: a name
// can hold a link to a device (/dev/zero never ends), a named pipe (opening one blocks
// until a writer appears), a folder, or a file far larger than its kind should be,
// whatever size the file system reports. Only regular files are read (links are
// followed), anything else is refused before it is opened, the open never blocks, and
// a read stops one byte past its limit. Failures name the reason in a few words
// ("permission denied", "not a regular file (a named pipe)", ...), for callers that
// tell the user.
class RegularFileReader
{
public:
    struct Contents
    {
        juce::MemoryBlock data;
        juce::String failure;  // empty when the file was read

        bool ok() const { return failure.isEmpty(); }
    };

    // The whole file, refused with "larger than N bytes" when it holds more than
    // maximumBytes.
    static Contents read (const juce::File& file, juce::int64 maximumBytes);

    // As above for the entry `name` (bytes as the file system holds them, which need
    // not be UTF-8) of the folder open as `folderDescriptor`.
    static Contents read (int folderDescriptor, const char* name, juce::int64 maximumBytes);

    // An open, non-blocking descriptor of a regular file, positioned at its start, or
    // -1 with the reason in failure. The caller closes it.
    static int open (const juce::File& file, juce::String& failure);
    static int open (int folderDescriptor, const char* name, juce::String& failure);

private:
    static Contents readAndClose (int descriptor, juce::int64 maximumBytes);
};
} // namespace brumo
