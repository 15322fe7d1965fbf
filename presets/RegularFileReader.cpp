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
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer.
    // The kind is then taken from the descriptor, so a name swapped between a check
    // and the open cannot slip a device past it.
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        failure = "no file named";
        return -1;
    }

    int descriptor;
    do
        descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
    {
        failure = reasonFor (errno);
        return -1;
    }

    struct stat status {};
    const bool described = ::fstat (descriptor, &status) == 0;
    if (! described || ! S_ISREG (status.st_mode))
    {
        failure = described ? kindOf (status.st_mode) : reasonFor (errno);
        ::close (descriptor);
        return -1;
    }

    // Reads of a regular file never wait; blocking mode is restored all the same for
    // callers that hand the descriptor on.
    const int flags = ::fcntl (descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl (descriptor, F_SETFL, flags & ~O_NONBLOCK);

    failure = {};
    return descriptor;
}

RegularFileReader::Contents RegularFileReader::read (const juce::File& file, juce::int64 maximumBytes)
{
    Contents result;
    const int descriptor = open (file, result.failure);
    if (descriptor < 0)
        return result;

    // The reported size is a hint for the first allocation only: a file can grow
    // while it is read, and some file systems report 0.
    struct stat status {};
    const auto limit = static_cast<size_t> (juce::jmax<juce::int64> (0, maximumBytes)) + 1;
    size_t capacity = 4096;
    if (::fstat (descriptor, &status) == 0 && status.st_size > 0)
        capacity = static_cast<size_t> (juce::jmin<juce::int64> (status.st_size + 1, static_cast<juce::int64> (limit)));

    result.data.setSize (capacity);
    size_t filled = 0;

    while (filled < limit)
    {
        if (filled == result.data.getSize())
            result.data.setSize (juce::jmin (limit, filled * 2));

        const auto wanted = juce::jmin (result.data.getSize(), limit) - filled;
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

    if (result.ok() && filled > static_cast<size_t> (juce::jmax<juce::int64> (0, maximumBytes)))
        result.failure = "larger than " + juce::String (maximumBytes) + " bytes";

    if (result.ok())
        result.data.setSize (filled);
    else
        result.data.reset();

    return result;
}
} // namespace brumo
