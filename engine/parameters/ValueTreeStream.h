#pragma once

#include <cstddef>

namespace brumo
{
// True when the bytes hold a complete value tree in the framework's binary stream
// format whose every count fits in the bytes that remain, whose names and string
// values are UTF-8 text, and whose size, nesting, elements, properties and children
// per element stay within StateTreeLimits. Such a stream can be handed to
// juce::ValueTree::readFromData without the reader allocating for counts the data
// cannot back, and the reading costs time in proportion to the bytes.
bool isReadableValueTreeStream (const void* data, std::size_t size);
} // namespace brumo
