#pragma once

#include <sndfile.h>

#include <cstdio>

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
} // namespace aurelo
