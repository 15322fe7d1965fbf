#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace aurelo
{
// A parameter setting on a tool's command line, id=value with a plain value (a gain
// factor, a 0..1 amount, a 0/1 switch, the delay note index), as the render and
// snapshot tools take them.
class ParameterSetting
{
public:
    static juce::String idOf (const juce::String& setting);

    // What a setting of this parameter takes, for the usage and for refusals.
    static juce::String describe (const juce::RangedAudioParameter& parameter);

    // Sets the parameter (the one idOf names) to the setting's value; or, when the
    // value is not a number within its range, says why and leaves it.
    static juce::Result apply (juce::RangedAudioParameter& parameter, const juce::String& setting);
};
} // namespace aurelo
