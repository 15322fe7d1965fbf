#include "tools/support/DescriptorInputStream.h"

#include <cerrno>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace aurelo
{
DescriptorInputStream::DescriptorInputStream (int fd) : descriptor (fd)
{
    struct stat status {};
    if (descriptor >= 0 && ::fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode))
        length = static_cast<juce::int64> (status.st_size);
}

DescriptorInputStream::~DescriptorInputStream()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

int DescriptorInputStream::read (void* destination, int maximumBytes)
{
    // Readers pass sizes from headers: a negative one (a length above 2 GiB cast to
    // int) reads nothing.
    const auto wanted = juce::jmin<juce::int64> (juce::jmax (0, maximumBytes), length - position);
    auto* out = static_cast<char*> (destination);
    juce::int64 got = 0;

    while (got < wanted)
    {
        const auto n = ::pread (descriptor, out + got, static_cast<size_t> (wanted - got), static_cast<off_t> (position + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // an error or a file that shrank: what was read is all there is
        got += n;
    }

    position += got;
    delivered += got;
    return static_cast<int> (got);
}

bool DescriptorInputStream::setPosition (juce::int64 newPosition)
{
    // Positions past the end (a chunk size running beyond the file) stay there, so
    // the stream reads as exhausted.
    position = juce::jmax<juce::int64> (0, newPosition);
    return newPosition >= 0;
}
} // namespace aurelo
