#pragma once

#include <juce_core/juce_core.h>

namespace brumo
{
// The names in the processor's state tree: its own type, and the framework's entry
// for a parameter, a PARAM child with the parameter's "id" and its "value". Host
// states and preset files are both such trees.
inline const juce::Identifier stateType ("AureloValueTree");
inline const juce::Identifier paramType ("PARAM");
inline const juce::Identifier idProperty ("id");
inline const juce::Identifier valueProperty ("value");
} // namespace brumo
