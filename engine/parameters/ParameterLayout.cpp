#include "engine/parameters/ParameterLayout.h"

#include "engine/parameters/GainTextConverter.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parameters/ParameterTextReader.h"
#include "engine/parameters/PercentTextConverter.h"

#include <cmath>

namespace brumo
{
namespace
{
constexpr int versionHint = 1;

// Skew that puts `centre` at normalised position 0.5, in single precision.
juce::NormalisableRange<float> centredRange (float start, float end, float centre)
{
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return { start, end, 0.0f, skew, false };
}

template <typename Converter>
juce::AudioParameterFloatAttributes attributesFor (Converter converter)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([converter] (float v, int maximumLength) { return converter (v, maximumLength); })
        .withValueFromStringFunction ([converter] (const juce::String& text) { return converter (text); });
}
} // namespace

juce::NormalisableRange<float> levelGainRange() { return centredRange (0.0f, 4.0f, 1.0f); }

juce::NormalisableRange<float> eqGainRange()
{
    return centredRange (std::pow (10.0f, -0.75f), std::pow (10.0f, 0.75f), 1.0f);
}

juce::NormalisableRange<float> unitRange() { return { 0.0f, 1.0f, 0.0f, 1.0f, false }; }
juce::NormalisableRange<float> feedbackRange() { return { 0.0f, 0.95f, 0.0f, 1.0f, false }; }

const juce::StringArray& delayTimeLabels()
{
    static const juce::StringArray labels { "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T",
                                            "1/8",   "1/8D", "1/4T",  "1/4",   "1/4D", "1/2T",  "1/2",
                                            "1/2D",  "1/1T", "1/1",   "1/1D",  "2/1T", "2/1",   "2/1D" };
    return labels;
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue,
                                                               const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name, range,
                                                        defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id,
                                                             const juce::String& name,
                                                             bool defaultValue)
{
    // The framework's own text, read through a reader that checks the encoding first.
    const auto attributes = juce::AudioParameterBoolAttributes().withValueFromStringFunction (
        [] (const juce::String& text) { return ParameterTextReader::switchFromText (text); });
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, versionHint }, name, defaultValue,
                                                       attributes);
}

std::unique_ptr<juce::AudioParameterChoice> makeDelayTimeParameter (const juce::StringArray& labels)
{
    const auto attributes = juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
        [labels] (const juce::String& text) { return ParameterTextReader::choiceIndexFromText (labels, text); });
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParameterIds::delayTime, versionHint },
                                                         "Delay Time", labels, 10, attributes);
}

bool usesGainText (const juce::String& id)
{
    namespace ids = ParameterIds;
    return id == ids::inputGain || id == ids::outputGain || id == ids::band1Gain || id == ids::band2Gain
           || id == ids::band3Gain || id == ids::airEqIntensity;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIds;

    const auto gain = attributesFor (GainTextConverter {});
    const auto percent = attributesFor (PercentTextConverter {});

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter (id::inputGain, "In Gain", levelGainRange(), 1.0f, gain),
                makeFloatParameter (id::main, "Comp", unitRange(), 0.7f, percent),
                makeBoolParameter (id::eqSection, "EQ", true),
                makeFloatParameter (id::band1Gain, "EQ-Low", eqGainRange(), 1.0f, gain),
                makeFloatParameter (id::band2Gain, "EQ-Mid", eqGainRange(), 1.0f, gain),
                makeFloatParameter (id::band3Gain, "EQ-Hi", eqGainRange(), 1.0f, gain),
                makeFloatParameter (id::airEqIntensity, "EQ-Air", eqGainRange(), 1.0f, gain),
                makeBoolParameter (id::fxSection, "FX", true),
                makeFloatParameter (id::deesserThreshold, "De-ess", unitRange(), 0.0f, percent),
                makeFloatParameter (id::drive, "Drive", unitRange(), 0.0f, percent),
                makeFloatParameter (id::telephone, "Phone", unitRange(), 0.0f, percent),
                makeFloatParameter (id::chorus, "Chorus", unitRange(), 0.0f, percent),
                makeFloatParameter (id::doublerIntensity, "Doubler", unitRange(), 0.0f, percent),
                makeBoolParameter (id::delaySection, "Delay", true),
                makeBoolParameter (id::delayPingPong, "Delay Ping-Pong", true),
                makeDelayTimeParameter (delayTimeLabels()),
                makeFloatParameter (id::delayFeedback, "Delay Feedback", feedbackRange(), 0.0f, percent),
                makeFloatParameter (id::delayFilter, "Delay Filter", unitRange(), 0.0f, percent),
                makeFloatParameter (id::delayMix, "Delay Mix", unitRange(), 0.0f, percent),
                makeBoolParameter (id::reverbSection, "Reverb Section", true),
                makeBoolParameter (id::reverbEnableShort, "Short Enable", true),
                makeFloatParameter (id::reverbGainShort, "Short Level", unitRange(), 0.0f, percent),
                makeBoolParameter (id::reverbEnableSmall, "Small Enable", true),
                makeFloatParameter (id::reverbGainSmall, "Small Level", unitRange(), 0.0f, percent),
                makeBoolParameter (id::reverbEnableBig, "Big Enable", true),
                makeFloatParameter (id::reverbGainBig, "Big Level", unitRange(), 0.0f, percent),
                makeBoolParameter (id::reverbEnableLush, "Lush Enable", true),
                makeFloatParameter (id::reverbGainLush, "Lush Level", unitRange(), 0.0f, percent),
                makeFloatParameter (id::outputGain, "Out Gain", levelGainRange(), 1.0f, gain),
                makeBoolParameter (id::bypass, "Bypass", false));
    return layout;
}
} // namespace brumo
