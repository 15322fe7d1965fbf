#include "engine/parameters/PercentTextConverter.h"

#include "engine/parameters/NumberReader.h"
#include "engine/parameters/Utf8Text.h"

#include <cmath>

namespace brumo
{
juce::String PercentTextConverter::operator() (float value, int /*maximumLength*/) const
{
    return juce::String (value * 100.0f, 1) + " %";
}

float PercentTextConverter::operator() (const juce::String& text) const
{
    if (! Utf8Text::isValid (text))
        return 0.0f;

    // The last two characters are the unit (" %") and are dropped whatever they are.
    const auto number = text.dropLastCharacters (2);
    const auto value = static_cast<float> (NumberReader::readLeading (number)) / 100.0f;

    // A "nan" typed by the user must not reach the parameter's range conversion.
    return std::isnan (value) ? 0.0f : value;
}

std::optional<float> PercentTextConverter::readExact (const juce::String& text) noexcept
{
    if (! Utf8Text::isValid (text))
        return std::nullopt;

    const auto percent = NumberReader::readWhole (text, "%");
    if (! percent.has_value())
        return std::nullopt;

    return static_cast<float> (*percent) / 100.0f;
}
} // namespace brumo
