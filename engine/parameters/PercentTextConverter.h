#pragma once

#include <juce_core/juce_core.h>

namespace brumo
{
// Text form of 0..1 amounts: "70.0 %". Stateless; safe on any thread.
struct PercentTextConverter
{
    juce::String operator() (float value, int maximumLength) const;
    float operator() (const juce::String& text) const;
};
} // namespace brumo
