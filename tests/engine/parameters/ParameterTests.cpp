/*
 * Checks the processor's parameters as a host sees them: thirty parameters in a fixed order with
 * their IDs, names and version hint, then float ranges, skews, defaults and centres from a table,
 * switch defaults, the delay-time choices, and the text each parameter shows and reads back. Every
 * test gets a fresh processor from the fixture. The fixture's helpers look parameters up by ID and
 * convert between plain values, normalised values and text. The last test feeds odd strings to
 * every parameter and requires a finite normalised result in 0..1.
 */
#include "engine/parameters/ParameterIds.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One float parameter's expected shape: its ID, its host name, its plain range, its plain default
// and the plain value that maps to normalised 0.5.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, defaultValue, centre;  // plain values; centre sits at normalised 0.5
};

// The float parameters in host order, with their ranges and defaults.
const ParameterRow floatRows[] = {
    { "inputGain", "In Gain", 0.0f, 4.0f, 1.0f, 1.0f },
    { "main", "Comp", 0.0f, 1.0f, 0.7f, 0.5f },
    { "band1Gain", "EQ-Low", 0.17782794f, 5.6234131f, 1.0f, 1.0f },
    { "band2Gain", "EQ-Mid", 0.17782794f, 5.6234131f, 1.0f, 1.0f },
    { "band3Gain", "EQ-Hi", 0.17782794f, 5.6234131f, 1.0f, 1.0f },
    { "airEqIntensity", "EQ-Air", 0.17782794f, 5.6234131f, 1.0f, 1.0f },
    { "deesserThreshold", "De-ess", 0.0f, 1.0f, 0.0f, 0.5f },
    { "drive", "Drive", 0.0f, 1.0f, 0.0f, 0.5f },
    { "telephone", "Phone", 0.0f, 1.0f, 0.0f, 0.5f },
    { "chorus", "Chorus", 0.0f, 1.0f, 0.0f, 0.5f },
    { "doublerIntensity", "Doubler", 0.0f, 1.0f, 0.0f, 0.5f },
    { "delayFeedback", "Delay Feedback", 0.0f, 0.95f, 0.0f, 0.475f },
    { "delayFilter", "Delay Filter", 0.0f, 1.0f, 0.0f, 0.5f },
    { "delayMix", "Delay Mix", 0.0f, 1.0f, 0.0f, 0.5f },
    { "reverbGainShort", "Short Level", 0.0f, 1.0f, 0.0f, 0.5f },
    { "reverbGainSmall", "Small Level", 0.0f, 1.0f, 0.0f, 0.5f },
    { "reverbGainBig", "Big Level", 0.0f, 1.0f, 0.0f, 0.5f },
    { "reverbGainLush", "Lush Level", 0.0f, 1.0f, 0.0f, 0.5f },
    { "outputGain", "Out Gain", 0.0f, 4.0f, 1.0f, 1.0f },
};

class ParameterTest : public ::testing::Test
{
protected:
    // Looks the parameter up by ID through the value tree state, not by host index; a missing ID
    // is reported with the ID in the failure message.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    juce::String textFor (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        // getText takes a normalised value, so the plain value is converted first; 1024 is the
        // length limit, so no text is cut short. For example, inputGain 4.0 maps to normalised 1
        // and shows "12.0 dB".
        return p.getText (p.convertTo0to1 (plainValue), 1024);
    }

    float plainFromText (const juce::String& id, const juce::String& text)
    {
        auto& p = parameter (id);
        // The reverse path: text to normalised, then back to plain, so clamping by the range shows
        // up as the range's end value.
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    brumo::PluginProcessor processor;
};
} // namespace

// Thirty is the nineteen float rows, the ten switches and delayTime; section switches sit just
// before the parameters they govern.
TEST_F (ParameterTest, HostSeesThirtyParametersInLayoutOrder)
{
    const char* expected[][2] = {
        { "inputGain", "In Gain" },
        { "main", "Comp" },
        { "eqSection", "EQ" },
        { "band1Gain", "EQ-Low" },
        { "band2Gain", "EQ-Mid" },
        { "band3Gain", "EQ-Hi" },
        { "airEqIntensity", "EQ-Air" },
        { "fxSection", "FX" },
        { "deesserThreshold", "De-ess" },
        { "drive", "Drive" },
        { "telephone", "Phone" },
        { "chorus", "Chorus" },
        { "doublerIntensity", "Doubler" },
        { "delaySection", "Delay" },
        { "delayPingPong", "Delay Ping-Pong" },
        { "delayTime", "Delay Time" },
        { "delayFeedback", "Delay Feedback" },
        { "delayFilter", "Delay Filter" },
        { "delayMix", "Delay Mix" },
        { "reverbSection", "Reverb Section" },
        { "reverbEnableShort", "Short Enable" },
        { "reverbGainShort", "Short Level" },
        { "reverbEnableSmall", "Small Enable" },
        { "reverbGainSmall", "Small Level" },
        { "reverbEnableBig", "Big Enable" },
        { "reverbGainBig", "Big Level" },
        { "reverbEnableLush", "Lush Enable" },
        { "reverbGainLush", "Lush Level" },
        { "outputGain", "Out Gain" },
        { "bypass", "Bypass" },
    };

    const auto& params = processor.getParameters();
    // ASSERT ends the test before params[i] is read when the count differs.
    ASSERT_EQ (params.size(), 30);
    for (int i = 0; i < 30; ++i)
    {
        // getParameters returns base pointers; the cast is null for a parameter without an ID, and
        // the ASSERT stops there.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), expected[i][0]) << i;
        EXPECT_EQ (withId->getName (100), expected[i][1]) << i;
        // Every parameter carries version hint 1.
        EXPECT_EQ (withId->getVersionHint(), 1) << i;
    }
    // The bypass the host sees must be the processor's own bypass member.
    EXPECT_EQ (processor.getBypassParameter(), processor.bypass);
}

TEST_F (ParameterTest, FloatRangesDefaultsAndCentres)
{
    for (const auto& row : floatRows)
    {
        SCOPED_TRACE (row.id);
        // Null when the ID exists but is not a float parameter; the ASSERT then ends the test.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&parameter (row.id));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->name, row.name);
        EXPECT_NEAR (p->range.start, row.start, 1e-6);
        EXPECT_NEAR (p->range.end, row.end, 1e-6);
        // Interval 0 means the range is continuous, with no snapping to steps.
        EXPECT_EQ (p->range.interval, 0.0f);
        EXPECT_FALSE (p->range.symmetricSkew);
        // The default is stored normalised, so it is converted back to plain to compare with the
        // table.
        EXPECT_NEAR (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), row.defaultValue, 1e-6);
        // With skew, the centre is where normalised 0.5 lands. For inputGain (0..4, skew 0.5):
        // (1/4)^0.5 = 0.5, so plain 1.0 sits at the middle.
        EXPECT_NEAR (p->range.convertTo0to1 (row.centre), 0.5f, 1e-6);
    }

    auto* eq = dynamic_cast<juce::AudioParameterFloat*> (&parameter ("band1Gain"));
    // This skew puts unity gain at the centre: (1 - 0.1778) / (5.6234 - 0.1778) ≈ 0.151, and
    // 0.151^0.3666 ≈ 0.5.
    EXPECT_NEAR (eq->range.skew, 0.36662605f, 1e-6);
    auto* gain = dynamic_cast<juce::AudioParameterFloat*> (&parameter ("inputGain"));
    EXPECT_NEAR (gain->range.skew, 0.5f, 1e-7);
}

TEST_F (ParameterTest, SwitchesAndDelayTime)
{
    // Every section switch and reverb enable defaults on; only bypass defaults off.
    struct { const char* id; bool on; } switches[] = {
        { "eqSection", true },         { "fxSection", true },         { "delaySection", true },
        { "delayPingPong", true },     { "reverbSection", true },     { "reverbEnableShort", true },
        { "reverbEnableSmall", true }, { "reverbEnableBig", true },    { "reverbEnableLush", true },
        { "bypass", false },
    };
    for (const auto& s : switches)
    {
        auto* p = dynamic_cast<juce::AudioParameterBool*> (&parameter (s.id));
        ASSERT_NE (p, nullptr) << s.id;
        // A bool's normalised default is 0 or 1, so the test against 0.5 reads it as on or off.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue() >= 0.5f, s.on) << s.id;
    }

    ASSERT_NE (processor.delayTime, nullptr);
    // Viewed as a ranged parameter, so getText and convertFrom0to1 are the generic calls a host
    // makes.
    juce::RangedAudioParameter* time = processor.delayTime;
    // Twenty-one labels: triplet, straight and dotted for each note value from 1/32 to 2/1, so
    // index 10 is "1/4".
    const juce::StringArray labels { "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T",
                                     "1/8",   "1/8D", "1/4T",  "1/4",   "1/4D", "1/2T",  "1/2",
                                     "1/2D",  "1/1T", "1/1",   "1/1D",  "2/1T", "2/1",   "2/1D" };
    EXPECT_EQ (processor.delayTime->choices, labels);
    EXPECT_EQ (time->getText (time->getDefaultValue(), 100), "1/4");
    // A choice's plain value is its index, so a default of 10 is the "1/4" label.
    EXPECT_EQ (time->convertFrom0to1 (time->getDefaultValue()), 10.0f);
}

TEST_F (ParameterTest, TextForms)
{
    // Percent and dB texts keep one decimal. Gains show 20·log10 of the linear value, so 4.0 gives
    // 12.04 and reads "12.0 dB". Both 0 and 0.00001 (exactly -100 dB) show the -100 dB floor.
    struct { const char* id; float value; const char* text; } cases[] = {
        { "main", 0.7f, "70.0 %" },
        { "delayFeedback", 0.95f, "95.0 %" },
        { "delayMix", 0.0f, "0.0 %" },
        { "inputGain", 1.0f, "0.0 dB" },
        { "inputGain", 4.0f, "12.0 dB" },
        { "inputGain", 0.0f, "-100.0 dB" },
        { "outputGain", 0.00001f, "-100.0 dB" },
        { "band1Gain", 0.17782794f, "-15.0 dB" },
        { "band2Gain", 1.0f, "0.0 dB" },
        { "band3Gain", 5.6234131f, "15.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textFor (c.id, c.value), c.text) << c.id << " " << c.value;
}

TEST_F (ParameterTest, TextToValue)
{
    // "12.5%" loses "5%" and reads "12.", giving 0.12. dB reads 10^(dB/20), so 6 dB gives 1.9953.
    // Anything at or below -100 dB gives 0. Values past either end clamp to the range, such as 40
    // dB to 4.0 and -40 dB to band1Gain's lower end.
    struct { const char* id; const char* text; float expected; } cases[] = {
        { "main", "50 %", 0.5f },
        { "main", "50", 0.0f },        // the last two characters are the unit, whatever they are
        { "main", "12.5%", 0.12f },
        { "main", "", 0.0f },
        { "main", "x", 0.0f },
        { "main", "150 %", 1.0f },     // clamped by the range
        { "main", "-20 %", 0.0f },
        { "delayFeedback", "99 %", 0.95f },
        { "inputGain", "6 dB", 1.9952623f },
        { "inputGain", "-100 dB", 0.0f },
        { "inputGain", "-120 dB", 0.0f },
        { "inputGain", "0", 1.0f },    // empty number reads 0 dB
        { "inputGain", "40 dB", 4.0f },
        { "band1Gain", "-40 dB", 0.17782794f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (plainFromText (c.id, c.text), c.expected, 1e-4) << c.id << " '" << c.text << "'";
}

TEST_F (ParameterTest, AnyTextGivesAValueInsideTheRange)
{
    // Empty and blank text, words, NaN and infinities with and without units, exponents past float
    // range, a 23-digit number, non-ASCII text and control characters.
    const char* texts[] = { "",       "  ",    "garbage", "nan %", "nan dB", "inf %", "-inf %", "inf dB",
                            "-inf dB", "1e999 %", "-1e999 dB", "99999999999999999999999 dB", "NaN", "é€😀 dB",
                            "\t\n%" };
    for (auto* parameterPtr : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameterPtr);
        for (const auto* text : texts)
        {
            const float v = p->getValueForText (juce::CharPointer_UTF8 (text));
            // NaN and both infinities fail isfinite, so only a real normalised value in 0..1
            // passes.
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << p->getParameterID() << " '" << text << "' -> " << v;
        }
    }
}
