/*
 * Defines the 30 id constants that ParameterIds.h declares, each holding text equal to its own
 * name. They are namespace-scope Strings built by dynamic initialisation, so code in another
 * translation unit that runs during static initialisation cannot rely on them being constructed
 * yet.
 */
#include "engine/parameters/ParameterIds.h"

namespace brumo::ParameterIds
{
// The text, not the variable name, becomes the parameter's ParameterID in the layout, so editing
// any text here gives that parameter a different identity in saved host states and presets.
const juce::String inputGain { "inputGain" };
const juce::String outputGain { "outputGain" };
const juce::String main { "main" };
const juce::String eqSection { "eqSection" };
const juce::String band1Gain { "band1Gain" };
const juce::String band2Gain { "band2Gain" };
const juce::String band3Gain { "band3Gain" };
const juce::String fxSection { "fxSection" };
const juce::String deesserThreshold { "deesserThreshold" };
const juce::String drive { "drive" };
const juce::String telephone { "telephone" };
const juce::String chorus { "chorus" };
const juce::String delaySection { "delaySection" };
const juce::String delayMix { "delayMix" };
const juce::String delayTime { "delayTime" };
const juce::String delayFeedback { "delayFeedback" };
const juce::String delayPingPong { "delayPingPong" };
const juce::String delayFilter { "delayFilter" };
const juce::String reverbSection { "reverbSection" };
const juce::String reverbEnableShort { "reverbEnableShort" };
const juce::String reverbEnableSmall { "reverbEnableSmall" };
const juce::String reverbEnableBig { "reverbEnableBig" };
const juce::String reverbEnableLush { "reverbEnableLush" };
const juce::String reverbGainShort { "reverbGainShort" };
const juce::String reverbGainSmall { "reverbGainSmall" };
const juce::String reverbGainBig { "reverbGainBig" };
const juce::String reverbGainLush { "reverbGainLush" };
const juce::String airEqIntensity { "airEqIntensity" };
const juce::String doublerIntensity { "doublerIntensity" };
const juce::String bypass { "bypass" };
} // namespace brumo::ParameterIds
