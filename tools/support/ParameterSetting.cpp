/*
 * Parses command-line settings of the form id=value and applies them to JUCE ranged parameters.
 * apply reads the value text and refuses it when it is not a number, lies outside the parameter's
 * plain range, or is fractional for a switch or choice. Otherwise it sets the parameter through
 * its normalised value. Every refusal names the setting and uses describe to say what the
 * parameter takes.
 */
#include "tools/support/ParameterSetting.h"

#include "engine/parameters/NumberReader.h"

#include <cmath>

namespace aurelo
{
namespace
{
juce::String number (float value)
{
    return juce::String (static_cast<double> (value));
}
} // namespace

juce::String ParameterSetting::idOf (const juce::String& setting)
{
    // A setting without "=" is all id.
    return setting.upToFirstOccurrenceOf ("=", false, false).trim();
}

juce::String ParameterSetting::describe (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto defaultValue = range.convertFrom0to1 (parameter.getDefaultValue());

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "0 or 1 (switch), default " + number (defaultValue);

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return "0 to " + juce::String (choice->choices.size() - 1) + " (note index, " + choice->choices[0] + " to "
               + choice->choices[choice->choices.size() - 1] + "), default " + number (defaultValue) + " ("
               + choice->choices[juce::roundToInt (defaultValue)] + ")";

    // A parameter whose text at its default ends in "dB" is called a gain factor; all others are
    // amounts.
    const bool isGain = parameter.getText (parameter.getDefaultValue(), 100).endsWith ("dB");
    return number (range.start) + " to " + number (range.end) + (isGain ? " (gain factor)" : " (amount)") + ", default "
           + number (defaultValue);
}

juce::Result ParameterSetting::apply (juce::RangedAudioParameter& parameter, const juce::String& setting)
{
    const auto valueText = setting.fromFirstOccurrenceOf ("=", false, false).trim();
    const auto refuse = [&] (const juce::String& why) {
        return juce::Result::fail (setting + ": " + why + "; " + idOf (setting) + " takes " + describe (parameter));
    };

    const auto value = brumo::NumberReader::readWhole (valueText);
    if (! value.has_value())
        return refuse ("\"" + valueText + "\" is not a number");

    const auto& range = parameter.getNormalisableRange();
    const auto plain = static_cast<float> (*value);
    // 2.5 is not whole, since its floor is 2, so it is refused for a switch or choice; 1.0 passes.
    const bool whole = *value == std::floor (*value);
    const bool discrete = dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr
                          || dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr;

    if (plain < range.start || plain > range.end || (discrete && ! whole))
        return refuse ("out of range");

    // The plain value is mapped to 0..1 before setting, since setValueNotifyingHost takes a
    // normalised value.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
    return juce::Result::ok();
}
} // namespace aurelo
