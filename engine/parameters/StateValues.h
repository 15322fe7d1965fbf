#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace brumo
{
// True when every child's "value" property, where there is one, reads as a finite
// single-precision number. The value tree state turns a value into a float and
// hands it to the parameter unchecked, so a NaN (from a double or from the text
// "nan") would end up as a NaN parameter value and a NaN gain on the audio thread.
bool holdsOnlyFiniteValues (const juce::ValueTree& state);

// A "value" property read as a number; text goes through NumberReader.
double numberOf (const juce::var& value);

// True when some "value" text in the tree, at any depth, is one that the framework's
// number reader must not see (see NumberReader).
bool holdsTextTheFrameworkMisreads (const juce::ValueTree& tree);

// Replaces each such text by the number it reads as, so the value tree state, which
// reads every "value" it is given with the framework's reader, never sees it. Other
// values keep their text.
void replaceTextTheFrameworkMisreads (juce::ValueTree& tree);

// What a restored state keeps of a tree read from a host: the root's type and
// properties, and its PARAM children with their "id" and "value", in order; the value
// tree state reads nothing else. A state Aurelo wrote holds nothing else either. Names
// stay in the framework's pool for as long as a tree uses them, and every new name
// costs a search of the pool, so an instance keeps none that a wide state brought.
juce::ValueTree parameterEntriesOf (const juce::ValueTree& state);
} // namespace brumo
