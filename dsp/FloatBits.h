#pragma once

#include <cstdint>
#include <cstring>

namespace rilk
{
// Exact bit patterns, for shortcuts that must give the same bits as the long way:
// +0 and -0 differ here, and a NaN equals itself.
inline std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// +0 exactly: what a cleared state holds, unlike -0 or anything flushed later.
inline bool isPositiveZero (float value) noexcept { return bitsOf (value) == 0; }

template <typename T>
bool sameBits (const T& a, const T& b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}
} // namespace rilk
