#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace brumo
{
// The 30 host parameters in the host's order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue,
                                                               const juce::AudioParameterFloatAttributes& attributes);

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id,
                                                             const juce::String& name,
                                                             bool defaultValue);

std::unique_ptr<juce::AudioParameterChoice> makeDelayTimeParameter (const juce::StringArray& labels);

// Whether a float parameter shows its value in decibels (the others show percent).
bool usesGainText (const juce::String& id);

// The 21 note values of the delay time, triplet, straight and dotted for each.
const juce::StringArray& delayTimeLabels();

// Ranges shared by several parameters.
juce::NormalisableRange<float> levelGainRange();
juce::NormalisableRange<float> eqGainRange();
juce::NormalisableRange<float> unitRange();
juce::NormalisableRange<float> feedbackRange();
} // namespace brumo
