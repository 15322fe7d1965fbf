#include "engine/parameters/PercentTextConverter.h"

#include "engine/parameters/NumberReader.h"

#include <cmath>

namespace brumo
{
juce::String PercentTextConverter::operator() (float value, int /*maximumLength*/) const
{
    return juce::String (value * 100.0f, 1) + " %";
}

float PercentTextConverter::operator() (const juce::String& text) const
{
    // The last two characters are the unit (" %") and are dropped whatever they are.
    const auto number = text.dropLastCharacters (2);
    const auto value = static_cast<float> (NumberReader::readLeading (number)) / 100.0f;

    // A "nan" typed by the user must not reach the parameter's range conversion.
    return std::isnan (value) ? 0.0f : value;
}
} // namespace brumo
