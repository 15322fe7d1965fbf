/*
 * Parses a leading decimal number with the same steps as juce's readDoubleValue and also flags
 * whether that routine, with its int counters, would get the same value. read gathers sign, up to
 * 18 significant digits, a point and an exponent into a small ASCII buffer and passes it to
 * strtod_l in the C locale; nan, inf and exponents beyond double range return early. read leaves
 * the caller's pointer after what it consumed, or at the end of leading whitespace when it finds
 * no number. readWhole rejects trailing text other than an optional unit and whitespace, and also
 * rejects non-finite values.
 */
#include "engine/parameters/NumberReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <locale.h>

namespace brumo
{
namespace
{
// The framework keeps 17 significant digits and one more for rounding.
constexpr int maxSignificantDigits = 18;
// Exponents are only compared against about ±330 below; beyond this they saturate.
constexpr std::int64_t exponentCeiling = std::int64_t (1) << 40;

// E.g. 308 becomes '3', '0', '8'; no terminator is written, so the buffer's zero fill ends the
// text.
void writeExponentDigits (std::int64_t exponent, char* destination) noexcept
{
    // Three digits: callers pass 0..999.
    destination[0] = static_cast<char> ('0' + exponent / 100);
    destination[1] = static_cast<char> ('0' + (exponent / 10) % 10);
    destination[2] = static_cast<char> ('0' + exponent % 10);
}

double parseCanonical (const char* text) noexcept
{
    // Created once on first use; with it, '.' is the decimal point whatever the current locale.
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    return strtod_l (text, nullptr, cLocale);
}
} // namespace

// Follows juce::CharacterFunctions::readDoubleValue step by step (same digit
// buffer, same handing to strtod in the C locale), with 64-bit saturating counts
// where the framework uses int.
NumberReader::Reading NumberReader::read (juce::String::CharPointerType& text) noexcept
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    // For IEEE doubles these are -308 and 309.
    constexpr auto minExponent = std::numeric_limits<double>::min_exponent10 - 1;
    constexpr auto maxExponent = std::numeric_limits<double>::max_exponent10 + 1;

    Reading reading;
    bool isNegative = false;
    // Sign, 18 digits, point, 'e', exponent sign and three digits, terminator.
    char buffer[32] = {};
    char* writePtr = buffer;

    // The failure paths rewind to here, past any leading whitespace.
    const auto endOfWhitespace = text.findEndOfWhitespace();
    text = endOfWhitespace;

    auto c = *text;
    switch (c)
    {
        case '-':
            isNegative = true;
            *writePtr++ = '-';
            [[fallthrough]];
        case '+':
            c = *++text;
            break;
        default:
            break;
    }

    // Only "nan" in any case counts, and a minus sign before it is ignored; "na" alone consumes
    // nothing.
    if (c == 'n' || c == 'N')
    {
        if ((text[1] == 'a' || text[1] == 'A') && (text[2] == 'n' || text[2] == 'N'))
        {
            text += 3;
            reading.value = std::numeric_limits<double>::quiet_NaN();
            return reading;
        }
        text = endOfWhitespace;
        return reading;
    }

    if (c == 'i' || c == 'I')
    {
        if ((text[1] == 'n' || text[1] == 'N') && (text[2] == 'f' || text[2] == 'F'))
        {
            text += 3;
            // E.g. "-INF" gives -inf; "infinity" stops after its first three letters.
            reading.value = isNegative ? -inf : inf;
            return reading;
        }
        text = endOfWhitespace;
        return reading;
    }

    int numSigFigs = 0;
    std::int64_t extraExponent = 0;
    bool decimalPointFound = false, leadingZeros = false, nonZeroDigit = false;

    for (;;)
    {
        if (text.isDigit())
        {
            const auto digit = static_cast<int> (text.getAndAdvance() - '0');

            if (decimalPointFound)
            {
                if (numSigFigs >= maxSignificantDigits)
                    continue;
            }
            else
            {
                // Integer digits past the 18 kept still scale the value, so each adds one to
                // extraExponent; e.g. 20 integer digits give 2.
                if (numSigFigs >= maxSignificantDigits)
                {
                    extraExponent = std::min (extraExponent + 1, exponentCeiling);
                    continue;
                }

                // Integer leading zeros are skipped but remembered, so "000" still counts as a
                // number; zeros after the point are written and counted.
                if (numSigFigs == 0 && digit == 0)
                {
                    leadingZeros = true;
                    continue;
                }
            }

            *writePtr++ = static_cast<char> ('0' + digit);
            nonZeroDigit = nonZeroDigit || digit != 0;
            ++numSigFigs;
        }
        else if (! decimalPointFound && *text == '.')
        {
            // Only the first point is taken; "1.2.3" reads 1.2.
            ++text;
            *writePtr++ = '.';
            decimalPointFound = true;
        }
        else
        {
            break;
        }
    }

    // Text without a digit, such as "." or "+", consumes nothing.
    if (! leadingZeros && numSigFigs == 0)
    {
        text = endOfWhitespace;
        return reading;
    }

    // The framework's int arithmetic holds only while every count stays in range.
    if (extraExponent > INT_MAX)
        reading.frameworkReadsAlike = false;

    c = *text;

    if (c == 'e' || c == 'E')
    {
        const auto startOfExponent = text;
        *writePtr++ = 'e';
        bool parsedExponentIsPositive = true;

        switch (*++text)
        {
            case '-':
                parsedExponentIsPositive = false;
                [[fallthrough]];
            case '+':
                ++text;
                break;
            default:
                break;
        }

        std::int64_t exponent = 0;
        const auto startOfExponentDigits = text;

        while (text.isDigit())
        {
            const auto digit = static_cast<int> (text.getAndAdvance() - '0');

            // Saturation keeps a long run of exponent digits from overflowing.
            if (digit != 0 || exponent != 0)
                exponent = std::min (exponent * 10 + digit, exponentCeiling);
        }

        // With no exponent digits the 'e' is not consumed; "5e" still builds "5e000" and reads 5.
        if (text == startOfExponentDigits)
            text = startOfExponent;

        // The framework's int overflows while it accumulates the digits, or when it
        // adds the integer digits beyond the 18 it keeps.
        if (exponent > INT_MAX)
            reading.frameworkReadsAlike = false;

        // E.g. 20 integer digits followed by "e-5" give 2 - 5 = -3.
        exponent = extraExponent + (parsedExponentIsPositive ? exponent : -exponent);

        if (exponent > INT_MAX || exponent < INT_MIN)
            reading.frameworkReadsAlike = false;

        if (exponent < 0)
        {
            if (exponent < minExponent)
            {
                // Below -308 the result is a zero with the input's sign, found without strtod;
                // e.g. "-5e-400" gives -0.0.
                reading.value = isNegative ? -0.0 : 0.0;
                return reading;
            }

            *writePtr++ = '-';
            // The '-' is already written, so the three digits receive 1..308.
            exponent = -exponent;
        }
        else if (exponent > maxExponent)
        {
            // The framework reads a zero with a huge exponent as infinity; zero it is.
            if (! nonZeroDigit)
            {
                reading.frameworkReadsAlike = false;
                // Capped at 309, so strtod reads the zero digits as zero.
                exponent = maxExponent;
            }
            else
            {
                reading.value = isNegative ? -inf : inf;
                return reading;
            }
        }

        writeExponentDigits (exponent, writePtr);
    }
    else if (extraExponent > 0)
    {
        // The framework writes only three exponent digits here; more integer digits
        // than that make it misread the number, which is infinite in any case.
        if (extraExponent > maxExponent)
        {
            // E.g. an extraExponent of 400 keeps the flag as it was; 1000 clears it.
            reading.frameworkReadsAlike = reading.frameworkReadsAlike && extraExponent <= 999;
            reading.value = isNegative ? -inf : inf;
            return reading;
        }

        *writePtr++ = 'e';
        writeExponentDigits (extraExponent, writePtr);
    }

    // E.g. "  -1.50x" builds "-1.50", gives -1.5 and leaves text at 'x'.
    reading.value = parseCanonical (buffer);
    return reading;
}

double NumberReader::readLeading (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    return read (p).value;
}

std::optional<double> NumberReader::readWhole (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    const auto start = p.findEndOfWhitespace();
    const auto reading = read (p);

    // An empty or whitespace-only text fails the p == start check; " 12 " passes, while "12x" and
    // "inf" are rejected.
    if (p == start || ! p.findEndOfWhitespace().isEmpty() || ! std::isfinite (reading.value))
        return std::nullopt;

    return reading.value;
}

std::optional<double> NumberReader::readWhole (const juce::String& text, const char* unit) noexcept
{
    auto p = text.getCharPointer();
    const auto start = p.findEndOfWhitespace();
    const auto reading = read (p);

    if (p == start || ! std::isfinite (reading.value))
        return std::nullopt;

    p = p.findEndOfWhitespace();
    // The unit is optional and matched in any case, after optional whitespace; "-6 db", "-6dB" and
    // "-6" all give -6.
    if (unit != nullptr && p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (unit), static_cast<int> (std::strlen (unit))) == 0)
        p += static_cast<int> (std::strlen (unit));

    if (! p.findEndOfWhitespace().isEmpty())
        return std::nullopt;

    return reading.value;
}

bool NumberReader::frameworkReadsAlike (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    return read (p).frameworkReadsAlike;
}
} // namespace brumo
