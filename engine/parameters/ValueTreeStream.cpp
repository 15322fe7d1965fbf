/*
 * Checks a serialized value tree without building it. A Reader moves a cursor forward only and
 * compares each count with the bytes that remain before looping on it. tree() reads a type name,
 * the properties (a name and a var each) and then recurses into the children. var() bounds each
 * length-prefixed payload with a sub-Reader, checks its size by marker, and recurses through
 * array() for nested arrays. The element counter lives in the outer Reader, so it counts trees
 * across the whole recursion.
 */
#include "engine/parameters/ValueTreeStream.h"

#include "engine/parameters/StateTreeLimits.h"
#include "engine/parameters/Utf8Text.h"

#include <cstdint>

namespace brumo
{
namespace
{
// Markers of juce::var's stream format.
enum : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
};

namespace limits = StateTreeLimits;

// Nesting of arrays inside a property, and of trees below the root.
constexpr int maximumDepth = limits::maximumStateLevels - 1;

class Reader
{
public:
    Reader (const std::uint8_t* bytes, std::size_t size) : cursor (bytes), end (bytes + size) {}

    std::size_t remaining() const { return static_cast<std::size_t> (end - cursor); }

    // Fails without moving the cursor when fewer than n bytes remain.
    bool skip (std::size_t n)
    {
        if (n > remaining())
            return false;
        cursor += n;
        return true;
    }

    bool readByte (std::uint8_t& out)
    {
        if (remaining() < 1)
            return false;
        out = *cursor++;
        return true;
    }

    // A zero-terminated string of UTF-8 text; `length` excludes the terminator.
    bool readString (std::size_t& length)
    {
        // Fails when no terminator lies before end. The text is checked before the cursor moves,
        // so a failure leaves the cursor at the string's start.
        for (const auto* p = cursor; p < end; ++p)
            if (*p == 0)
            {
                length = static_cast<std::size_t> (p - cursor);
                if (! Utf8Text::isValid (reinterpret_cast<const char*> (cursor), length))
                    return false;
                cursor = p + 1;
                return true;
            }
        return false;
    }

    // The rest as a string value: UTF-8 text up to its terminator.
    bool holdsText() const
    {
        // Stops at the first zero or at end, so text without a terminator is checked over all
        // remaining bytes.
        const auto* p = cursor;
        while (p < end && *p != 0)
            ++p;
        return Utf8Text::isValid (reinterpret_cast<const char*> (cursor), static_cast<std::size_t> (p - cursor));
    }

    // juce::OutputStream::writeCompressedInt: a size byte (low 7 bits: byte count,
    // top bit: negative) followed by that many little-endian bytes.
    bool readCount (std::size_t& out)
    {
        std::uint8_t sizeByte = 0;
        if (! readByte (sizeByte))
            return false;

        const int numBytes = sizeByte & 0x7f;
        // Counts wider than four bytes cannot fit in 32 bits. For example, size byte 0x02 followed
        // by 0x10 0x27 gives 0x2710, which is 10000.
        if (numBytes > 4 || static_cast<std::size_t> (numBytes) > remaining())
            return false;

        std::uint32_t value = 0;
        for (int i = 0; i < numBytes; ++i)
            value |= static_cast<std::uint32_t> (cursor[i]) << (8 * i);
        cursor += numBytes;

        // A negative flag with value zero reads as zero and is accepted.
        if ((sizeByte & 0x80) != 0 && value != 0)
            return false;  // negative counts are corrupt
        // Values of 2^31 and above fail, so out never exceeds 0x7fffffff.
        if (value > 0x7fffffffu)
            return false;

        out = value;
        return true;
    }

    bool var (int depth)
    {
        std::size_t numBytes = 0;
        if (! readCount (numBytes))
            return false;
        // A zero-length var has no marker and counts as an empty value.
        if (numBytes == 0)
            return true;
        if (numBytes > remaining())
            return false;

        // The payload is bounded by its own Reader, so it cannot consume the next property's
        // bytes. The outer cursor skips the payload whatever its contents.
        Reader body (cursor, numBytes);
        cursor += numBytes;

        std::uint8_t marker = 0;
        // Cannot fail, because numBytes is at least 1 here.
        body.readByte (marker);

        switch (marker)
        {
            // Fixed-size payloads must fill the body exactly. For example, an int var has numBytes
            // 5: the marker plus 4 bytes.
            case markerInt:       return body.remaining() == 4;
            case markerInt64:     return body.remaining() == 8;
            case markerDouble:    return body.remaining() == 8;
            case markerBoolTrue:
            case markerBoolFalse: return body.remaining() == 0;
            // Array depth continues from the owning tree's depth, so trees and arrays share one
            // nesting maximum.
            case markerArray:     return depth < maximumDepth && body.array (depth + 1);
            // The framework keeps a string's bytes as they are, and its string
            // functions step past the end of text that is not UTF-8.
            case markerString:    return body.holdsText();
            default:              return true;  // binary and unknown payloads are skipped whole
        }
    }

    bool array (int depth)
    {
        std::size_t count = 0;
        // Every element takes at least its count byte, so a count above the remaining bytes cannot
        // be backed and fails before the loop.
        if (! readCount (count) || count > remaining())
            return false;

        for (std::size_t i = 0; i < count; ++i)
            if (! var (depth))
                return false;

        // The elements must use up exactly the var's body.
        return remaining() == 0;
    }

    bool tree (int depth)
    {
        // The counter is incremented before the limit test, so the root counts as the first
        // element.
        if (depth > maximumDepth || ++elements > limits::maximumElements)
            return false;

        std::size_t typeLength = 0;
        // Empty, unterminated or non-UTF-8 type names fail.
        if (! readString (typeLength) || typeLength == 0)
            return false;

        std::size_t numProperties = 0;
        // Each property needs at least its name and a count byte, so a count above the remaining
        // bytes fails early.
        if (! readCount (numProperties) || numProperties > remaining()
            || numProperties > static_cast<std::size_t> (limits::maximumPropertiesPerElement))
            return false;

        for (std::size_t i = 0; i < numProperties; ++i)
        {
            std::size_t nameLength = 0;
            if (! readString (nameLength) || nameLength == 0 || ! var (depth))
                return false;
        }

        std::size_t numChildren = 0;
        // Each child needs at least a type name, so the same remaining-bytes test applies.
        if (! readCount (numChildren) || numChildren > remaining()
            || numChildren > static_cast<std::size_t> (limits::maximumChildrenPerElement))
            return false;

        for (std::size_t i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;

        // Bytes after the root tree are not examined.
        return true;
    }

private:
    const std::uint8_t* cursor;
    const std::uint8_t* end;
    int elements = 0;  // trees begun so far
};
} // namespace

bool isReadableValueTreeStream (const void* data, std::size_t size)
{
    // The size cap bounds the work before any parsing starts.
    if (data == nullptr || size == 0 || size > limits::maximumStateSize)
        return false;

    Reader reader (static_cast<const std::uint8_t*> (data), size);
    return reader.tree (0);
}
} // namespace brumo
