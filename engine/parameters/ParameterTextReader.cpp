/*
 * Turns host text into parameter values. Every reader first rejects text that is not valid UTF-8.
 * switchFromText and choiceIndexFromText keep the framework's lenient rules, while readExact is
 * strict and dispatches on the parameter's dynamic type: switch, then choice, then float, whose
 * unit reader is picked by usesGainText.
 */
#include "engine/parameters/ParameterTextReader.h"

#include "engine/parameters/GainTextConverter.h"
#include "engine/parameters/NumberReader.h"
#include "engine/parameters/ParameterLayout.h"
#include "engine/parameters/PercentTextConverter.h"
#include "engine/parameters/Utf8Text.h"

#include <cmath>

namespace brumo
{
namespace
{
// Matched only against the whole text, in any case.
const char* const onLabels[] = { "on", "yes", "true" };
const char* const offLabels[] = { "off", "no", "false" };

std::optional<bool> switchLabel (const juce::String& text)
{
    for (const auto* label : onLabels)
        if (text.equalsIgnoreCase (label))
            return true;

    for (const auto* label : offLabels)
        if (text.equalsIgnoreCase (label))
            return false;

    return std::nullopt;
}

// Whole numbers only, as an index or a switch state; the framework's int reader
// would overflow on long digit runs, so the number is read as a double.
std::optional<double> wholeNumber (const juce::String& text)
{
    // readWhole already rejects non-finite numbers, and the trunc test rejects fractions. So "2.0"
    // and "1e3" pass as 2 and 1000, while "0.5" fails.
    const auto number = NumberReader::readWhole (text);
    if (! number.has_value() || std::trunc (*number) != *number)
        return std::nullopt;
    return number;
}
} // namespace

bool ParameterTextReader::switchFromText (const juce::String& text)
{
    if (! Utf8Text::isValid (text))
        return false;

    if (const auto state = switchLabel (text))
        return *state;

    // Labels were matched on the untrimmed text, but readLeading skips leading blanks. "2abc" is
    // on, "0.5" truncates to 0 and is off, and infinity is off.
    const auto number = NumberReader::readLeading (text);
    return std::isfinite (number) && std::trunc (number) != 0.0;
}

int ParameterTextReader::choiceIndexFromText (const juce::StringArray& labels, const juce::String& text)
{
    // indexOf here compares case-sensitively.
    return Utf8Text::isValid (text) ? labels.indexOf (text) : -1;
}

std::optional<float> ParameterTextReader::readExact (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    if (! Utf8Text::isValid (text))
        return std::nullopt;

    const auto trimmed = text.trim();

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (const auto state = switchLabel (trimmed))
            return *state ? 1.0f : 0.0f;
        // Any nonzero whole number is on, so "-3" is on, while "0.5" is not read at all.
        if (const auto number = wholeNumber (trimmed))
            return *number != 0.0 ? 1.0f : 0.0f;
        return std::nullopt;
    }

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // The case-insensitive match lets "1/4t" find "1/4T". Only when no label matches is the
        // text taken as an index, so "10" gives index 10.
        auto index = choice->choices.indexOf (trimmed, true);
        if (index < 0)
        {
            const auto number = wholeNumber (trimmed);
            if (! number.has_value() || *number < 0.0 || *number >= choice->choices.size())
                return std::nullopt;
            index = static_cast<int> (*number);
        }
        return choice->convertTo0to1 (static_cast<float> (index));
    }

    // Example: "70" on a percent parameter reads as plain 0.7, which unitRange maps to 0.7.
    const auto plain = usesGainText (parameter.getParameterID()) ? GainTextConverter::readExact (trimmed)
                                                                 : PercentTextConverter::readExact (trimmed);
    if (! plain.has_value())
        return std::nullopt;

    return parameter.convertTo0to1 (*plain);
}
} // namespace brumo
