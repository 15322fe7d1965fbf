#pragma once

#include <emmintrin.h>

namespace rilk
{
// Lane by lane: whenSet where the mask's bits are set, otherwise elsewhere (masks from
// the compare instructions: all bits or none per lane).
inline __attribute__ ((always_inline)) __m128 select (__m128 mask, __m128 whenSet, __m128 otherwise) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, whenSet), _mm_andnot_ps (mask, otherwise));
}

inline __attribute__ ((always_inline)) __m128i select (__m128i mask, __m128i whenSet, __m128i otherwise) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (mask, whenSet), _mm_andnot_si128 (mask, otherwise));
}
} // namespace rilk
