#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace brumo
{
// Text form of 0..1 amounts: "70.0 %". Stateless; safe on any thread.
struct PercentTextConverter
{
    juce::String operator() (float value, int maximumLength) const;

    // The framework's lenient reading (typed text, VST2 hosts): the last two
    // characters are the unit whatever they are, and text without a number reads
    // as 0. Text that is not valid UTF-8 reads as empty text.
    float operator() (const juce::String& text) const;

    // The whole text as an amount: a number of percent, its unit optional; nothing
    // for text that holds anything else or is not valid UTF-8.
    static std::optional<float> readExact (const juce::String& text) noexcept;
};
} // namespace brumo
