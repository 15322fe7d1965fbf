/*
 * Checks NumberReader against JUCE's own number reading. read consumes a number from a character
 * pointer and reports whether JUCE would read that text identically. Where it would, the value and
 * the end position must match JUCE bit for bit; where it would not, the value must be the one the
 * text stands for. readWhole accepts only text that is a single finite number. The later tests
 * push long numbers through the gain and percent text converters, the parameters, preset files and
 * trees, and saved host state.
 */
#include "engine/parameters/GainTextConverter.h"
#include "engine/parameters/NumberReader.h"
#include "engine/parameters/PercentTextConverter.h"
#include "engine/parameters/StateValues.h"
#include "engine/PluginProcessor.h"
#include "tests/support/BitIdentical.h"
#include "tests/support/ProcessorState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using brumo::NumberReader;

constexpr double inf = std::numeric_limits<double>::infinity();

// Compares bit patterns, so 0.0 and -0.0 count as different.
bool sameBits (double a, double b)
{
    return aurelo::test::bitsOf (a) == aurelo::test::bitsOf (b);
}

juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

// The two values that stopped the preset fuzzer, and long mantissas and exponents
// around them, with the value each stands for.
struct LongCase
{
    juce::String text;
    double value;
    // True when JUCE's getDoubleValue gives the same bits for the text; only then is JUCE's own
    // reading checked as well.
    bool frameworkReadsAlike;
};

// Exponents past the int range still read as infinity or zero, a zero mantissa stays zero with any
// exponent, and leading zeros in a mantissa or exponent do not count. Example: "-1" followed by
// 2000 zeros and "e-1990" reads as -1e10.
std::vector<LongCase> longCases()
{
    return {
        { "0e6000000238418579", 0.0, false },
        { "0.94e46706771850586", inf, false },
        { "-0.94e46706771850586", -inf, false },
        { "0.94e-46706771850586", 0.0, false },
        { "1e2147483647", inf, true },
        { "1e2147483648", inf, false },
        { "1e-2147483647", 0.0, true },
        { "1e-2147483648", 0.0, false },
        { "7e" + repeated ("9", 40), inf, false },
        { "-7e-" + repeated ("9", 40), -0.0, false },
        { "0.94e-" + repeated ("0", 40) + "46", 0.94e-46, true },
        { "5e+" + repeated ("0", 60) + "1", 50.0, true },
        { repeated ("0", 60) + "1.5", 1.5, true },
        { "-" + repeated ("0", 60) + "2.5e" + repeated ("0", 60), -2.5, true },
        { "1" + repeated ("0", 400), inf, true },
        { "1" + repeated ("0", 2000), inf, false },
        { "1" + repeated ("0", 2000) + "e-2000", 1.0, true },
        { "-1" + repeated ("0", 2000) + "e-1990", -1.0e10, true },
        { "0e400", 0.0, false },
        { "0.000e" + repeated ("9", 30), 0.0, false },
        { "-0e-400", -0.0, true },
        { "1e309", inf, true },
        { "1e-400", 0.0, true },
        { "0.7" + repeated ("3", 100), 0.733333333333333333, true },
        // The framework keeps 18 digits after the point, zeros included.
        { "0." + repeated ("0", 30) + "1", 0.0, true },
    };
}

juce::ValueTree entry (const juce::String& id, const juce::var& value)
{
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", id, nullptr);
    child.setProperty ("value", value, nullptr);
    return child;
}

float plain (brumo::PluginProcessor& processor, const juce::String& id)
{
    return processor.valueTreeState.getRawParameterValue (id)->load();
}
} // namespace

TEST (NumberReader, LongMantissasAndExponents)
{
    for (const auto& c : longCases())
    {
        // Traces show at most 80 characters, because some texts run to 2000.
        SCOPED_TRACE (c.text.substring (0, 80));
        auto p = c.text.getCharPointer();
        const auto reading = NumberReader::read (p);
        EXPECT_TRUE (sameBits (reading.value, c.value)) << reading.value << " != " << c.value;
        EXPECT_EQ (reading.frameworkReadsAlike, c.frameworkReadsAlike);
        EXPECT_TRUE (p.isEmpty());  // the whole text is the number

        if (c.frameworkReadsAlike)
        {
            EXPECT_TRUE (sameBits (c.text.getDoubleValue(), c.value));
        }
    }
}

// For every text that the framework reads without overflowing, the value (to the
// bit) and the end of the number are the framework's own.
TEST (NumberReader, MatchesTheFrameworkWhereverItReadsAlike)
{
    std::vector<juce::String> texts {
        "", " ", "0", "-0", "+0", "-0.0", ".", "-", "+", "0.", ".5", "-.5", "1.", "1e", "1e+", "1e-", "1e5x", "1.2.3",
        "  42 dB", "\t-3.5 %", "nan", "-NaN", "NAN!", "na", "inf", "-Inf", "infinity", "in", "e5", "x1", "1 2",
        "0.699999988079071", "10.0", "1e308", "2.2250738585072014e-308", "4.9e-324", "1.7976931348623157e308",
        "123456789012345678901234567890", "0.123456789012345678901234567890", "12345678901234567.89e-3",
    };

    // Random texts over the characters a number is made of, and a few others.
    juce::Random random (19);
    // Digits dominate the pool, so most random texts are numbers or near-numbers, while the
    // letters and spaces produce nan, inf and junk.
    const juce::String pool ("0123456789012345678901234567890123456789..eE+-- \tnaifx");
    // Adds 60000 texts of 0 to 35 characters from a fixed seed, so failures repeat.
    for (int i = 0; i < 60000; ++i)
    {
        juce::String text;
        const int length = random.nextInt (36);
        for (int k = 0; k < length; ++k)
            text += juce::String::charToString (pool[random.nextInt (pool.length())]);
        texts.push_back (text);
    }

    int alike = 0;
    for (const auto& text : texts)
    {
        auto ours = text.getCharPointer();
        const auto reading = NumberReader::read (ours);
        if (! reading.frameworkReadsAlike)
            continue;

        ++alike;
        auto theirs = text.getCharPointer();
        const auto expected = juce::CharacterFunctions::readDoubleValue (theirs);
        // A NaN reading is accepted against any NaN.
        ASSERT_TRUE (sameBits (reading.value, expected) || (std::isnan (reading.value) && std::isnan (expected)))
            << '"' << text << "\": " << reading.value << " != " << expected;
        // Both readers must stop at the same character, so callers that parse a unit after the
        // number see the same remainder.
        ASSERT_EQ (ours.getAddress(), theirs.getAddress()) << '"' << text << '"';
        // readLeading must match JUCE except where JUCE reads NaN.
        ASSERT_TRUE (sameBits (NumberReader::readLeading (text), expected) || std::isnan (expected));
    }
    // More than nine tenths of the texts must be ones JUCE reads alike, so the comparison above
    // covers most of them.
    EXPECT_GT (alike, static_cast<int> (texts.size() * 9 / 10));
}

TEST (NumberReader, WholeTextIsOneFiniteNumber)
{
    // Surrounding spaces are allowed. Trailing text, empty text, NaN, infinity and overflow are
    // refused, and a zero mantissa with a huge exponent is accepted as 0.
    struct { const char* text; bool accepted; double value; } cases[] = {
        { "0.5", true, 0.5 }, { " -3 ", true, -3.0 }, { "1e3", true, 1000.0 }, { "+2", true, 2.0 }, { "0.", true, 0.0 },
        { "", false, 0 }, { "  ", false, 0 }, { "abc", false, 0 }, { "1x", false, 0 }, { "1e", false, 0 },
        { "-", false, 0 }, { ".", false, 0 }, { "nan", false, 0 }, { "inf", false, 0 }, { "1e999", false, 0 },
        { "0.94e46706771850586", false, 0 }, { "0e6000000238418579", true, 0.0 }, { "1 2", false, 0 },
    };
    for (const auto& c : cases)
    {
        const auto result = NumberReader::readWhole (c.text);
        EXPECT_EQ (result.has_value(), c.accepted) << c.text;
        if (result.has_value() && c.accepted)
        {
            EXPECT_EQ (*result, c.value) << c.text;
        }
    }
}

// The numbers in the factory presets and every form the preset writer produces
// read exactly as the framework reads them.
TEST (NumberReader, FactoryPresetsAndWrittenValuesReadAsBefore)
{
    brumo::PluginProcessor processor;
    int values = 0;
    // Every value text in every factory preset must be one that JUCE reads alike.
    for (const auto& preset : processor.presetManager.factoryPresets)
        for (const auto& child : preset)
            if (child.hasProperty ("value"))
            {
                const auto text = child["value"].toString();
                EXPECT_TRUE (NumberReader::frameworkReadsAlike (text)) << text;
                EXPECT_TRUE (sameBits (NumberReader::readLeading (text), text.getDoubleValue())) << text;
                ++values;
            }
    EXPECT_GT (values, 68 * 20);

    // The writer stores a parameter's float widened to a double in the var text form.
    juce::Random random (3);
    for (int i = 0; i < 20000; ++i)
    {
        // The first 10000 values step by 0.001 from 0 to 9.999; the next 10000 are random values
        // in [0, 6).
        const float value = i < 10000 ? static_cast<float> (i) / 1000.0f : random.nextFloat() * 6.0f;
        const auto text = juce::var (static_cast<double> (value)).toString();
        ASSERT_TRUE (sameBits (NumberReader::readLeading (text), text.getDoubleValue())) << text;
        // Narrowing the double back to float must recover the exact float that was written, so
        // saved values round-trip.
        ASSERT_EQ (static_cast<float> (NumberReader::readLeading (text)), value) << text;
    }
}

// Each way outside text becomes a parameter value: the host's text entry, a preset
// file, a preset tree, a host state.
TEST (NumberReader, TextEntryReadsLongNumbersSafely)
{
    const brumo::GainTextConverter gain;
    const brumo::PercentTextConverter percent;

    // A zero mantissa reads as 0 dB, which the converter returns as a gain of 1. A positive
    // overflow gives an infinite gain and a negative one gives a gain of 0.
    EXPECT_EQ (gain ("0e6000000238418579 dB"), 1.0f);
    EXPECT_EQ (gain ("0.94e46706771850586 dB"), std::numeric_limits<float>::infinity());
    EXPECT_EQ (gain ("-0.94e46706771850586 dB"), 0.0f);
    EXPECT_EQ (percent ("0e6000000238418579 %"), 0.0f);
    EXPECT_EQ (percent ("0.94e46706771850586 %"), std::numeric_limits<float>::infinity());
    // 5 followed by 2000 zeros and scaled by e-1999 is 50, which reads as 50% = 0.5.
    EXPECT_EQ (percent ("5" + repeated ("0", 2000) + "e-1999 %"), 0.5f);
    EXPECT_EQ (gain ("6" + repeated ("0", 2000) + "e-2000 dB"), gain ("6 dB"));

    // Through the parameters, as a host hands typed text over: clamped to the range.
    brumo::PluginProcessor processor;
    juce::AudioProcessorParameter& band2Gain = *processor.band2Gain;
    juce::AudioProcessorParameter& main = *processor.main;
    // getValueForText returns the normalised 0..1 value, so overflowing texts land on the ends of
    // the range instead of infinity.
    EXPECT_EQ (band2Gain.getValueForText ("0.94e46706771850586 dB"), 1.0f);
    EXPECT_EQ (band2Gain.getValueForText ("-0.94e46706771850586 dB"), 0.0f);
    EXPECT_EQ (main.getValueForText ("0e6000000238418579 %"), 0.0f);
    EXPECT_EQ (main.getValueForText ("0.94e46706771850586 %"), 1.0f);
    for (const auto& c : longCases())
    {
        // The percent converter divides by 100, so each long case must read as its value over 100,
        // infinities included.
        const auto expected = static_cast<float> (c.value) / 100.0f;
        EXPECT_EQ (percent (c.text + " %"), expected) << c.text.substring (0, 80);
    }
}

TEST (NumberReader, PresetValuesReadLongNumbersSafely)
{
    juce::ValueTree preset ("AureloValueTree");
    preset.setProperty ("name", "Long numbers", nullptr);
    preset.appendChild (entry ("band2Gain", "0.94e46706771850586"), nullptr);
    preset.appendChild (entry ("drive", "0e6000000238418579"), nullptr);
    preset.appendChild (entry ("delayMix", "-0.94e46706771850586"), nullptr);
    preset.appendChild (entry ("chorus", "0.5e-" + repeated ("0", 40)), nullptr);
    preset.appendChild (entry ("main", "1" + repeated ("0", 2000) + "e-2000"), nullptr);
    preset.appendChild (entry ("telephone", "0.25"), nullptr);

    // Both loading paths must give the same results. Overflowing texts land on the range ends or
    // zero, a zero mantissa gives 0, and the long exact forms give 0.5 and 1.
    const auto check = [] (brumo::PluginProcessor& processor) {
        EXPECT_FLOAT_EQ (plain (processor, "band2Gain"), 5.6234131f);
        EXPECT_EQ (plain (processor, "drive"), 0.0f);
        EXPECT_EQ (plain (processor, "delayMix"), 0.0f);
        EXPECT_EQ (plain (processor, "chorus"), 0.5f);
        EXPECT_EQ (plain (processor, "main"), 1.0f);
        EXPECT_EQ (plain (processor, "telephone"), 0.25f);
        // The tree flushes and saves without the framework reading those texts.
        EXPECT_GT (aurelo::test::stateOf (processor).getSize(), 0u);
    };

    // From a file.
    const auto file = juce::File::createTempFile ("aurelo_preset");
    ASSERT_TRUE (file.replaceWithText (preset.toXmlString()));
    const auto read = brumo::PresetManager::readPresetFile (file);
    file.deleteFile();
    ASSERT_TRUE (read.isValid());
    // The tree returned by readPresetFile already holds no texts that JUCE would misread.
    EXPECT_FALSE (brumo::holdsTextTheFrameworkMisreads (read));
    EXPECT_EQ (read.getChildWithProperty ("id", "telephone")["value"].toString(), "0.25");  // ordinary text kept
    {
        brumo::PluginProcessor processor;
        processor.presetManager.loadPreset (read);
        check (processor);
    }

    // As a tree made in memory.
    {
        brumo::PluginProcessor processor;
        processor.presetManager.loadPreset (preset);
        check (processor);
        EXPECT_TRUE (brumo::holdsTextTheFrameworkMisreads (preset));  // the caller's tree is left alone
    }
}

TEST (NumberReader, StateValuesReadLongNumbersSafely)
{
    brumo::PluginProcessor source;
    auto tree = source.valueTreeState.copyState();
    // These texts are ones JUCE alone would misread, yet setStateInformation must still land on
    // the values they stand for.
    tree.getChildWithProperty ("id", "drive").setProperty ("value", "0e6000000238418579", nullptr);
    tree.getChildWithProperty ("id", "chorus").setProperty ("value", "0.5e-" + repeated ("0", 40), nullptr);
    tree.getChildWithProperty ("id", "main").setProperty ("value", "1" + repeated ("0", 2000) + "e-2000", nullptr);

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);

    brumo::PluginProcessor processor;
    // drive is first moved off zero, so reading 0 afterwards proves the state was applied.
    processor.drive->setValueNotifyingHost (0.5f);
    processor.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));
    EXPECT_EQ (plain (processor, "drive"), 0.0f);
    EXPECT_EQ (plain (processor, "chorus"), 0.5f);
    EXPECT_EQ (plain (processor, "main"), 1.0f);
    EXPECT_GT (aurelo::test::stateOf (processor).getSize(), 0u);

    // A value beyond the float range refuses the state, as an infinity always has.
    tree.getChildWithProperty ("id", "band2Gain").setProperty ("value", "0.94e46706771850586", nullptr);
    juce::MemoryOutputStream refused;
    tree.writeToStream (refused);
    // The refused state must leave every parameter exactly as it was.
    const auto before = aurelo::test::parameterValues (processor);
    processor.setStateInformation (refused.getData(), static_cast<int> (refused.getDataSize()));
    EXPECT_EQ (aurelo::test::parameterValues (processor), before);
}
