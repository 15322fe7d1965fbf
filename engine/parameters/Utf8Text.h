#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace brumo
{
// Strict UTF-8 check for text from hosts and files. The framework's strings walk
// UTF-8 by lead bytes without looking for the end: a lead byte whose continuation
// bytes are missing ("1\xc3") makes them step past the terminator, and an overlong
// form of zero ("\xc0\x80") makes a copy count fewer bytes than it writes. So text
// is checked here before it becomes a juce::String or reaches the framework's
// string functions: every sequence complete, shortest form, no surrogates, nothing
// beyond U+10FFFF, and no zero byte inside the counted bytes.
struct Utf8Text
{
    static bool isValid (const char* bytes, std::size_t numBytes) noexcept;

    // The string's bytes up to its terminator.
    static bool isValid (const juce::String& text) noexcept;
};
} // namespace brumo
