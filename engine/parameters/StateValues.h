#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace brumo
{
// True when every child's "value" property, where there is one, reads as a finite
// single-precision number. The value tree state turns a value into a float and
// hands it to the parameter unchecked, so a NaN (from a double or from the text
// "nan") would end up as a NaN parameter value and a NaN gain on the audio thread.
bool holdsOnlyFiniteValues (const juce::ValueTree& state);
} // namespace brumo
