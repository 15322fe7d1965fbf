#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace brumo
{
// Reads numbers from text the way juce::String::getDoubleValue does, with the same
// value and the same end of the number for every text the framework reads well, but
// without the framework's undefined behaviour: its reader accumulates exponent
// digits in an int, which overflows on an exponent of ten or more digits (a preset
// value of "0e6000000238418579"). Here the exponent saturates, so a huge exponent
// reads as infinity, or as zero when it is negative or the digits before it are all
// zeros. Every place where outside text becomes a number goes through this reader.
struct NumberReader
{
    struct Reading
    {
        double value = 0.0;
        // False when the framework's own reader would overflow on this text or give
        // another value; such a text must not reach the framework.
        bool frameworkReadsAlike = true;
    };

    // Reads the number at the start of the text (leading blanks skipped) and moves
    // the pointer past it; with no number there, reads 0 and leaves the pointer at
    // the start.
    static Reading read (juce::String::CharPointerType& text) noexcept;

    // As getDoubleValue: as many characters as form a number, 0 when none do.
    static double readLeading (const juce::String& text) noexcept;

    // The whole text (blanks around it allowed) as one finite number, or nothing.
    static std::optional<double> readWhole (const juce::String& text) noexcept;

    // As readWhole, with the unit allowed after the number (blanks between them
    // allowed, letters in any case): "6 dB", "6dB", "6".
    static std::optional<double> readWhole (const juce::String& text, const char* unit) noexcept;

    static bool frameworkReadsAlike (const juce::String& text) noexcept;
};
} // namespace brumo
