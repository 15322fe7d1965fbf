#pragma once

#include "engine/parameters/StateTreeNames.h"

#include <juce_core/juce_core.h>

namespace brumo
{
// The names in a preset tree: the root's description; its PARAM children are named as
// in a host state.
inline const juce::Identifier nameProperty ("name");
inline const juce::Identifier artistProperty ("artist");
inline const juce::Identifier categoryProperty ("category");
} // namespace brumo
