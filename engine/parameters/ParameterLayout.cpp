/*
 * Builds the plugin's host parameters. Each float gets decibel or percent text chosen by its id,
 * and switches and the delay note value get text readers that check UTF-8 first. Every parameter
 * carries the same version hint. The gain ranges are skewed so unity gain sits at the knob's
 * middle. The order of the layout.add call is the host's order.
 */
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
// Shared by every ParameterID made in this file.
constexpr int versionHint = 1;

// Skew that puts `centre` at normalised position 0.5, in single precision.
juce::NormalisableRange<float> centredRange (float start, float end, float centre)
{
    // The range maps a value to pow((v - start) / (end - start), skew), so solving pow(p, skew) =
    // 0.5 for the centre's proportion p gives this skew. For levelGainRange p = 0.25 and skew =
    // 0.5. The centre must lie strictly between start and end, otherwise the logarithm's argument
    // is 0, 1 or out of range and the skew is not finite.
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    // Interval 0 makes the range continuous, and false selects the one-sided skew that the formula
    // above assumes.
    return { start, end, 0.0f, skew, false };
}

// Each lambda holds its own copy of the converter. The Converter needs both call operators:
// (float, int) gives text and (String) gives the plain value.
template <typename Converter>
juce::AudioParameterFloatAttributes attributesFor (Converter converter)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([converter] (float v, int maximumLength) { return converter (v, maximumLength); })
        .withValueFromStringFunction ([converter] (const juce::String& text) { return converter (text); });
}
} // namespace

// Linear gain from 0 to 4 with unity at the middle (skew 0.5).
juce::NormalisableRange<float> levelGainRange() { return centredRange (0.0f, 4.0f, 1.0f); }

juce::NormalisableRange<float> eqGainRange()
{
    // The ends are reciprocals, about 0.178 and 5.62. Unity has proportion about 0.151, so the
    // skew is about 0.367.
    return centredRange (std::pow (10.0f, -0.75f), std::pow (10.0f, 0.75f), 1.0f);
}

juce::NormalisableRange<float> unitRange() { return { 0.0f, 1.0f, 0.0f, 1.0f, false }; }
// Linear, ending at 0.95 rather than 1.
juce::NormalisableRange<float> feedbackRange() { return { 0.0f, 0.95f, 0.0f, 1.0f, false }; }

const juce::StringArray& delayTimeLabels()
{
    // A label's position is the parameter's index, so inserting or reordering labels changes what
    // stored indices mean. Index 10 is "1/4", the default given in makeDelayTimeParameter. The
    // function-local static is built once, on first call.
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
    // The labels are captured by value, so the reader keeps its own copy whatever happens to the
    // caller's array.
    const auto attributes = juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
        [labels] (const juce::String& text) { return ParameterTextReader::choiceIndexFromText (labels, text); });
    // Default index 10, the "1/4" label.
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParameterIds::delayTime, versionHint },
                                                         "Delay Time", labels, 10, attributes);
}

// Any other id, including switch ids and unknown ids, gets false and so percent text.
// ParameterTextReader::readExact uses this same test to pick its reader, so the display and the
// strict reading stay in step.
bool usesGainText (const juce::String& id)
{
    namespace ids = ParameterIds;
    return id == ids::inputGain || id == ids::outputGain || id == ids::band1Gain || id == ids::band2Gain
           || id == ids::band3Gain || id == ids::airEqIntensity;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIds;

    // Gains show decibels, every other float percent; usesGainText says which is which.
    const auto gain = attributesFor (GainTextConverter {});
    const auto percent = attributesFor (PercentTextConverter {});
    // The lambda captures gain and percent by reference. That holds because it is called only
    // inside this function.
    const auto floatParameter = [&] (const juce::String& parameterId, const juce::String& name,
                                     juce::NormalisableRange<float> range, float defaultValue) {
        return makeFloatParameter (parameterId, name, range, defaultValue, usesGainText (parameterId) ? gain : percent);
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The argument order is the host order, so moving an entry changes host parameter indices.
    // Bypass is the only switch whose default is off.
    layout.add (floatParameter (id::inputGain, "In Gain", levelGainRange(), 1.0f),
                floatParameter (id::main, "Comp", unitRange(), 0.7f),
                makeBoolParameter (id::eqSection, "EQ", true),
                floatParameter (id::band1Gain, "EQ-Low", eqGainRange(), 1.0f),
                floatParameter (id::band2Gain, "EQ-Mid", eqGainRange(), 1.0f),
                floatParameter (id::band3Gain, "EQ-Hi", eqGainRange(), 1.0f),
                floatParameter (id::airEqIntensity, "EQ-Air", eqGainRange(), 1.0f),
                makeBoolParameter (id::fxSection, "FX", true),
                floatParameter (id::deesserThreshold, "De-ess", unitRange(), 0.0f),
                floatParameter (id::drive, "Drive", unitRange(), 0.0f),
                floatParameter (id::telephone, "Phone", unitRange(), 0.0f),
                floatParameter (id::chorus, "Chorus", unitRange(), 0.0f),
                floatParameter (id::doublerIntensity, "Doubler", unitRange(), 0.0f),
                makeBoolParameter (id::delaySection, "Delay", true),
                makeBoolParameter (id::delayPingPong, "Delay Ping-Pong", true),
                makeDelayTimeParameter (delayTimeLabels()),
                floatParameter (id::delayFeedback, "Delay Feedback", feedbackRange(), 0.0f),
                floatParameter (id::delayFilter, "Delay Filter", unitRange(), 0.0f),
                floatParameter (id::delayMix, "Delay Mix", unitRange(), 0.0f),
                makeBoolParameter (id::reverbSection, "Reverb Section", true),
                makeBoolParameter (id::reverbEnableShort, "Short Enable", true),
                floatParameter (id::reverbGainShort, "Short Level", unitRange(), 0.0f),
                makeBoolParameter (id::reverbEnableSmall, "Small Enable", true),
                floatParameter (id::reverbGainSmall, "Small Level", unitRange(), 0.0f),
                makeBoolParameter (id::reverbEnableBig, "Big Enable", true),
                floatParameter (id::reverbGainBig, "Big Level", unitRange(), 0.0f),
                makeBoolParameter (id::reverbEnableLush, "Lush Enable", true),
                floatParameter (id::reverbGainLush, "Lush Level", unitRange(), 0.0f),
                floatParameter (id::outputGain, "Out Gain", levelGainRange(), 1.0f),
                makeBoolParameter (id::bypass, "Bypass", false));
    return layout;
}
} // namespace brumo
