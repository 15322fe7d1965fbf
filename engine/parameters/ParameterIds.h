/*
 * Declares the ids as extern constants, so every translation unit shares the one String per id
 * defined in ParameterIds.cpp instead of holding its own copy.
 */
#pragma once

#include <juce_core/juce_core.h>

// The 30 parameter ids: the text every subsystem uses to address a parameter
// (attachments, preset entries, host state).
namespace brumo::ParameterIds
{
// The order here is neither the layout's nor the host's; createParameterLayout alone fixes the
// host order, so reordering these declarations changes nothing a host sees.
extern const juce::String inputGain;
extern const juce::String outputGain;
extern const juce::String main;
extern const juce::String eqSection;
extern const juce::String band1Gain;
extern const juce::String band2Gain;
extern const juce::String band3Gain;
extern const juce::String fxSection;
extern const juce::String deesserThreshold;
extern const juce::String drive;
extern const juce::String telephone;
extern const juce::String chorus;
extern const juce::String delaySection;
extern const juce::String delayMix;
extern const juce::String delayTime;
extern const juce::String delayFeedback;
extern const juce::String delayPingPong;
extern const juce::String delayFilter;
extern const juce::String reverbSection;
extern const juce::String reverbEnableShort;
extern const juce::String reverbEnableSmall;
extern const juce::String reverbEnableBig;
extern const juce::String reverbEnableLush;
extern const juce::String reverbGainShort;
extern const juce::String reverbGainSmall;
extern const juce::String reverbGainBig;
extern const juce::String reverbGainLush;
extern const juce::String airEqIntensity;
extern const juce::String doublerIntensity;
extern const juce::String bypass;
} // namespace brumo::ParameterIds
