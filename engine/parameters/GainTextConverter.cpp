#include "engine/parameters/GainTextConverter.h"

#include "engine/parameters/NumberReader.h"
#include "engine/parameters/Utf8Text.h"

#include <cmath>

namespace brumo
{
juce::String GainTextConverter::operator() (float value, int /*maximumLength*/) const
{
    float decibels = -100.0f;

    if (value > 0.0f)
        decibels = juce::jmax (-100.0f, 20.0f * std::log10 (value));

    return juce::String (decibels, 1) + " dB";
}

float GainTextConverter::operator() (const juce::String& text) const
{
    if (! Utf8Text::isValid (text))
        return gainForDecibels (0.0f);

    // The last three characters are the unit (" dB") and are dropped whatever they are.
    return gainForDecibels (static_cast<float> (NumberReader::readLeading (text.dropLastCharacters (3))));
}

std::optional<float> GainTextConverter::readExact (const juce::String& text) noexcept
{
    if (! Utf8Text::isValid (text))
        return std::nullopt;

    const auto decibels = NumberReader::readWhole (text, "dB");
    if (! decibels.has_value())
        return std::nullopt;

    return gainForDecibels (static_cast<float> (*decibels));
}

float GainTextConverter::gainForDecibels (float decibels) noexcept
{
    // A NaN fails the comparison and reads as silence, like -100 dB.
    return decibels > -100.0f ? std::pow (10.0f, 0.05f * decibels) : 0.0f;
}
} // namespace brumo
