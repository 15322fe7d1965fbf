#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace brumo
{
// Text form of linear gain factors in decibels: "0.0 dB", "-100.0 dB" for silence.
// Stateless; safe on any thread.
struct GainTextConverter
{
    juce::String operator() (float value, int maximumLength) const;

    // The framework's lenient reading (typed text, VST2 hosts): the last three
    // characters are the unit whatever they are, and text without a number reads
    // as 0 dB. Text that is not valid UTF-8 reads as empty text.
    float operator() (const juce::String& text) const;

    // The whole text as a gain: a number of decibels, its unit optional; nothing
    // for text that holds anything else or is not valid UTF-8.
    static std::optional<float> readExact (const juce::String& text) noexcept;

private:
    static float gainForDecibels (float decibels) noexcept;
};
} // namespace brumo
