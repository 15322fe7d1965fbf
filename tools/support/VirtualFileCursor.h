#pragma once

#include <sndfile.h>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace aurelo
{
// libsndfile's virtual I/O asks its caller for the length, the position and seeks;
// these answer for any `Place` that keeps a `length` and a `position` in bytes. A
// seek may go past the end (reads there give nothing, a write there extends the
// file) but never before the start, nor overflow.
template <typename Place>
sf_count_t virtualFileLength (void* user)
{
    return static_cast<Place*> (user)->length;
}

template <typename Place>
sf_count_t virtualFilePosition (void* user)
{
    return static_cast<Place*> (user)->position;
}

template <typename Place>
sf_count_t virtualFileSeek (sf_count_t offset, int whence, void* user)
{
    auto& place = *static_cast<Place*> (user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? place.position : place.length;
    sf_count_t target = 0;
    if (__builtin_add_overflow (base, offset, &target) || target < 0)
        return -1;
    place.position = target;
    return target;
}

// The callbacks for a `Place`, with its own read and write.
template <typename Place>
SF_VIRTUAL_IO virtualFileIo (sf_vio_read read, sf_vio_write write)
{
    SF_VIRTUAL_IO io {};
    io.get_filelen = virtualFileLength<Place>;
    io.seek = virtualFileSeek<Place>;
    io.read = read;
    io.write = write;
    io.tell = virtualFilePosition<Place>;
    return io;
}

// Up to `count` bytes of a descriptor from `position` on: fewer only at its end or on
// an error, where what was read is all there is.
inline sf_count_t readFullyAt (int descriptor, void* destination, sf_count_t count, sf_count_t position)
{
    sf_count_t got = 0;
    while (got < count)
    {
        const auto n = ::pread (descriptor, static_cast<char*> (destination) + got, static_cast<size_t> (count - got),
                                static_cast<off_t> (position + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}
} // namespace aurelo
