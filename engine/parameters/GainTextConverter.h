#pragma once

#include <juce_core/juce_core.h>

namespace brumo
{
// Text form of linear gain factors in decibels: "0.0 dB", "-100.0 dB" for silence.
// Stateless; safe on any thread.
struct GainTextConverter
{
    juce::String operator() (float value, int maximumLength) const;
    float operator() (const juce::String& text) const;
};
} // namespace brumo
