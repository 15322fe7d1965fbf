#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace brumo
{
// Reading parameter values from text that hosts send. Every reader checks that the
// text is valid UTF-8 before any string function walks it (see Utf8Text).
struct ParameterTextReader
{
    // The switches' reading, as the framework's own: "on", "yes", "true" (any case)
    // are on, "off", "no", "false" off, anything else by its leading whole number.
    // Text that is not valid UTF-8 is off.
    static bool switchFromText (const juce::String& text);

    // The note value's reading, as the framework's own: the index of the label the
    // text equals, -1 when none does or the text is not valid UTF-8.
    static int choiceIndexFromText (const juce::StringArray& labels, const juce::String& text);

    // The whole text as a value of this parameter, normalised, or nothing when the
    // text is not one. Floats take a number with or without their unit ("6 dB",
    // "6", "70.0 %", "70") and are clamped to the range; switches take the labels
    // above or a whole number (0 is off); the note value takes a label in any case
    // or its index. Blanks around the text are allowed.
    static std::optional<float> readExact (const juce::RangedAudioParameter& parameter, const juce::String& text);
};
} // namespace brumo
