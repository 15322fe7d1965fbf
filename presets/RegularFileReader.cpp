#include "presets/RegularFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brumo
{
namespace
{
juce::String reasonFor (int error)
{
    switch (error)
    {
        case ENOENT: return "no such file";
        case EACCES:
        case EPERM: return "permission denied";
        case ELOOP: return "too many levels of links";
        case ENAMETOOLONG: return "name too long";
        case ENOTDIR: return "a folder in its path is not a folder";
        case EISDIR: return "not a regular file (a folder)";
        case EAGAIN: return "not an ordinary file (it waits for data to arrive)";
        default: return juce::String (std::strerror (error)).toLowerCase();
    }
}

juce::String kindOf (mode_t mode)
{
    if (S_ISDIR (mode))
        return "not a regular file (a folder)";
    if (S_ISFIFO (mode))
        return "not a regular file (a named pipe)";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "not a regular file (a device)";
    if (S_ISSOCK (mode))
        return "not a regular file (a socket)";
    return "not a regular file";
}
} // namespace

int RegularFileReader::open (const juce::File& file, juce::String& failure)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        failure = "no file named";
        return -1;
    }

    return open (AT_FDCWD, path.toRawUTF8(), failure);
}

int RegularFileReader::open (int folderDescriptor, const char* name, juce::String& failure)
{
    // Opening some devices is an action in itself (a tape rewinds, a watchdog arms),
    // so the kind is looked at before the open.
    struct stat status {};
    if (::fstatat (folderDescriptor, name, &status, 0) != 0)
    {
        failure = reasonFor (errno);
        return -1;
    }

    if (! S_ISREG (status.st_mode))
    {
        failure = kindOf (status.st_mode);
        return -1;
    }

    // O_NONBLOCK: should the name be swapped for a named pipe after the check above,
    // opening it for reading would otherwise wait for a writer. The kind is taken again
    // from the descriptor, so such a swap cannot slip a device or pipe past the check.
    int descriptor;
    do
        descriptor = ::openat (folderDescriptor, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
    {
        failure = reasonFor (errno);
        return -1;
    }

    const bool described = ::fstat (descriptor, &status) == 0;
    if (! described || ! S_ISREG (status.st_mode))
    {
        failure = described ? kindOf (status.st_mode) : reasonFor (errno);
        ::close (descriptor);
        return -1;
    }

    // The descriptor stays non-blocking: a file on disk reads the same either way, but
    // some files that call themselves regular only hand out data as it arrives
    // (/proc/kmsg), and a read of one must not wait for ever.
    failure = {};
    return descriptor;
}

RegularFileReader::Contents RegularFileReader::read (const juce::File& file, juce::int64 maximumBytes)
{
    juce::String failure;
    const int descriptor = open (file, failure);
    return descriptor < 0 ? Contents { {}, failure } : readAndClose (descriptor, maximumBytes);
}

RegularFileReader::Contents RegularFileReader::read (int folderDescriptor, const char* name, juce::int64 maximumBytes)
{
    juce::String failure;
    const int descriptor = open (folderDescriptor, name, failure);
    return descriptor < 0 ? Contents { {}, failure } : readAndClose (descriptor, maximumBytes);
}

RegularFileReader::Contents RegularFileReader::readAndClose (int descriptor, juce::int64 maximumBytes)
{
    Contents result;

    // The reported size is a hint for the first allocation only: a file can grow
    // while it is read, and some file systems report 0.
    struct stat status {};
    const auto maximum = static_cast<size_t> (juce::jmax<juce::int64> (0, maximumBytes));
    const auto limit = maximum + 1;
    size_t capacity = juce::jmin (limit, size_t { 4096 });
    if (::fstat (descriptor, &status) == 0 && status.st_size > 0)
        capacity = juce::jmin (limit, static_cast<size_t> (status.st_size) + 1);

    result.data.setSize (capacity);
    size_t filled = 0;

    while (filled < limit)
    {
        if (filled == result.data.getSize())
            result.data.setSize (juce::jmin (limit, filled * 2));

        const auto wanted = result.data.getSize() - filled;
        const auto got = ::read (descriptor, static_cast<char*> (result.data.getData()) + filled, wanted);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            result.failure = reasonFor (errno);
            break;
        }

        if (got == 0)
            break;

        filled += static_cast<size_t> (got);
    }

    ::close (descriptor);

    if (result.ok() && filled > maximum)
        result.failure = "larger than " + juce::String (maximumBytes) + " bytes";

    if (result.ok())
        result.data.setSize (filled);
    else
        result.data.reset();

    return result;
}
} // namespace brumo
