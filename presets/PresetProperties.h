#pragma once

#include <juce_core/juce_core.h>

namespace brumo
{
// The names in a preset tree: the root's description and its PARAM children.
inline const juce::Identifier nameProperty ("name");
inline const juce::Identifier artistProperty ("artist");
inline const juce::Identifier categoryProperty ("category");
inline const juce::Identifier paramType ("PARAM");
inline const juce::Identifier idProperty ("id");
inline const juce::Identifier valueProperty ("value");
} // namespace brumo
