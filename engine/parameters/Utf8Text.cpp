/*
 * Walks the bytes one code point at a time. Each lead byte picks the number of continuation bytes
 * and the allowed range of the second byte, and the continuation bytes are then checked against
 * that. The juce::String overload runs the same check on the string's bytes up to its terminator.
 */
#include "engine/parameters/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace brumo
{
bool Utf8Text::isValid (const char* bytes, std::size_t numBytes) noexcept
{
    // A null pointer passes only as empty input.
    if (bytes == nullptr)
        return numBytes == 0;

    const auto* p = reinterpret_cast<const std::uint8_t*> (bytes);
    const auto* const end = p + numBytes;

    while (p < end)
    {
        const auto lead = *p++;
        // A zero byte fails even though it is valid UTF-8.
        if (lead == 0)
            return false;
        if (lead < 0x80)
            continue;

        // Continuation count and the range of the second byte (RFC 3629's table),
        // which rules out overlong forms, surrogates and values past U+10FFFF.
        int continuations = 0;
        std::uint8_t low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            continuations = 1;
        else if (lead == 0xe0)
            continuations = 2, low = 0xa0;
        else if (lead == 0xed)
            continuations = 2, high = 0x9f;
        else if (lead >= 0xe1 && lead <= 0xef)
            continuations = 2;
        else if (lead == 0xf0)
            continuations = 3, low = 0x90;
        else if (lead >= 0xf1 && lead <= 0xf3)
            continuations = 3;
        else if (lead == 0xf4)
            continuations = 3, high = 0x8f;
        else
            return false;

        // Runs before any continuation byte is read. For example, a lone 0xe2 as the last byte
        // needs two more bytes, but none remain.
        if (end - p < continuations)
            return false;

        // For example, 0xe0 0x80 0x80 is an overlong form, and it fails here because 0x80 is below
        // 0xa0.
        if (*p < low || *p > high)
            return false;

        // This also re-checks the second byte's top bits; the later bytes only need the 10xxxxxx
        // pattern.
        for (int i = 0; i < continuations; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;

        p += continuations;
    }

    return true;
}

bool Utf8Text::isValid (const juce::String& text) noexcept
{
    const char* raw = text.toRawUTF8();
    // strlen stops at the first zero, so the zero-byte test in the other overload never fails
    // here.
    return isValid (raw, std::strlen (raw));
}
} // namespace brumo
