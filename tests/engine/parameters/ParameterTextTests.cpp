/*
 * Checks the parameter text helpers. A UTF-8 validator is compared against a simple reference
 * decoder, exhaustively up to three bytes and on random longer input. The project's own switch and
 * note-value parameters must read text exactly as the framework's do. Text that is not UTF-8 must
 * read as empty on every parameter. The exact reader must accept only text that is a whole value.
 * The dB reader must apply to exactly the parameters that show dB. The reference decoder and the
 * helpers in the anonymous namespace only serve these comparisons.
 */
#include "engine/parameters/ParameterLayout.h"
#include "engine/parameters/ParameterTextReader.h"
#include "engine/parameters/Utf8Text.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
// Straightforward decoding by code point: the sequence's length from its lead byte,
// the value from its bits, then the rules: shortest form, no surrogate, at most
// U+10FFFF, no zero.
bool referenceIsUtf8 (const std::vector<std::uint8_t>& bytes)
{
    // Each pass reads one whole sequence starting at a lead byte, or returns false.
    size_t i = 0;
    while (i < bytes.size())
    {
        const auto lead = bytes[i];
        int length = 0;
        std::uint32_t value = 0;
        // Checked before the single-byte case, so 0x00 never passes as plain ASCII.
        if (lead == 0)
            return false;
        // Lead patterns are 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx. Continuation bytes
        // (10xxxxxx) and 0xf8..0xff reach the final else.
        if (lead < 0x80)
            length = 1, value = lead;
        else if ((lead & 0xe0) == 0xc0)
            length = 2, value = lead & 0x1fu;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, value = lead & 0x0fu;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, value = lead & 0x07u;
        else
            return false;

        // A sequence cut off by the end of the input.
        if (i + static_cast<size_t> (length) > bytes.size())
            return false;
        for (int k = 1; k < length; ++k)
        {
            const auto next = bytes[i + static_cast<size_t> (k)];
            if ((next & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits. For E2 82 AC: 0x2, then (0x2<<6)|0x02 = 0x82,
            // then (0x82<<6)|0x2C = 0x20AC.
            value = (value << 6) | (next & 0x3fu);
        }

        // The smallest value each length may encode, indexed by length. C0 80 decodes to 0, which
        // is below 0x80, so that overlong form is rejected.
        const std::uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (value < smallest[length] || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
            return false;
        i += static_cast<size_t> (length);
    }
    return true;
}

bool validates (const std::vector<std::uint8_t>& bytes)
{
    // Passes an explicit length, so zero bytes inside the input are checked rather than ending it.
    return brumo::Utf8Text::isValid (reinterpret_cast<const char*> (bytes.data()), bytes.size());
}
} // namespace

// Every sequence of up to three bytes, and random longer ones weighted towards the
// lead bytes, against the reference decoder.
TEST (Utf8Text, AgreesWithAPlainDecoderOnEveryShortSequence)
{
    // Lengths 1 to 3 give 256, 65,536 and 16,777,216 sequences.
    std::vector<std::uint8_t> bytes;
    for (int length = 1; length <= 3; ++length)
    {
        bytes.assign (static_cast<size_t> (length), 0);
        for (std::uint32_t n = 0; n < (1u << (8 * length)); ++n)
        {
            for (int k = 0; k < length; ++k)
                bytes[static_cast<size_t> (k)] = static_cast<std::uint8_t> (n >> (8 * k));
            ASSERT_EQ (validates (bytes), referenceIsUtf8 (bytes)) << length << " bytes, " << n;
        }
    }

    // A fixed seed makes the random trials repeat identically on each run.
    std::mt19937 random (7);
    // Bytes at the edges of each class: C0 and C1 only start overlong pairs, ED leads into the
    // surrogate range, and F4/F5 straddle the U+10FFFF limit.
    const std::uint8_t interesting[] = { 0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2,
                                         0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5,
                                         0xf7, 0xf8, 0xfe, 0xff };
    for (int trial = 0; trial < 200000; ++trial)
    {
        // Between 4 and 9 bytes, beyond what the exhaustive part covers.
        bytes.resize (4 + random() % 6);
        for (auto& b : bytes)
            b = random() % 2 == 0 ? interesting[random() % sizeof (interesting)] : static_cast<std::uint8_t> (random());
        ASSERT_EQ (validates (bytes), referenceIsUtf8 (bytes));
    }
}

TEST (Utf8Text, ChecksAStringUpToItsTerminator)
{
    // Empty text is valid.
    EXPECT_TRUE (brumo::Utf8Text::isValid (juce::String()));
    EXPECT_TRUE (brumo::Utf8Text::isValid (juce::String (juce::CharPointer_UTF8 ("1/4 \xe2\x82\xac \xf0\x9f\x98\x80"))));
    // Bytes kept as they came, as the framework's sized conversion keeps them.
    EXPECT_FALSE (brumo::Utf8Text::isValid (juce::String::fromUTF8 ("1\xc3", 2)));
    EXPECT_FALSE (brumo::Utf8Text::isValid (juce::String::fromUTF8 ("\xe2\x88", 2)));
    // The length of 3 makes the embedded zero part of the text, where it is rejected.
    EXPECT_FALSE (brumo::Utf8Text::isValid ("a\0b", 3));
    // A null pointer with length 0 has nothing to check and counts as valid.
    EXPECT_TRUE (brumo::Utf8Text::isValid (nullptr, 0));
}

// The switches and the note value read valid text exactly as the framework's own
// readers do; their own readers only add the encoding check.
TEST (ParameterTextReader, SwitchesAndNoteValueReadAsTheFrameworkDoes)
{
    // The framework's parameters are built with the same ID, name, default and labels as the
    // project's own.
    const juce::AudioParameterBool frameworkSwitch ({ "s", 1 }, "S", false);
    const juce::AudioParameterChoice frameworkChoice ({ "c", 1 }, "C", brumo::delayTimeLabels(), 10);
    const auto ownSwitch = brumo::makeBoolParameter ("s", "S", false);
    const auto ownChoice = brumo::makeDelayTimeParameter (brumo::delayTimeLabels());

    // On/off words in several cases, numbers in and out of 0..1, padding, trailing junk, delay
    // labels with wrong case, bare indices, non-ASCII text and "nan".
    const char* texts[] = { "on",  "On",   "YES", "true",  "off", "No",  "FALSE", "1",     "0",       "2",
                            "-1",  "0.7",  "1.5", " 1",    "1x",  "x1",  "",      "  ",    "garbage", "on ",
                            "1/4", "1/4D", "2/1", "1/4d",  "1/8T", "21", "10",    "é",     "€ 1",     "nan" };
    const auto valueFor = [] (const juce::AudioProcessorParameter& parameter, const char* text) {
        return parameter.getValueForText (juce::String (juce::CharPointer_UTF8 (text)));
    };
    for (const auto* text : texts)
    {
        // EXPECT_EQ on floats is exact, so the normalised results must match to the bit.
        EXPECT_EQ (valueFor (*ownSwitch, text), valueFor (frameworkSwitch, text)) << text;
        EXPECT_EQ (valueFor (*ownChoice, text), valueFor (frameworkChoice, text)) << text;
    }
}

// Text that is not UTF-8 reaches every parameter's reader as it came from a VST2
// host (the framework keeps the bytes) and reads as empty text, without the
// readers walking past its end (the sanitizer build checks that).
TEST (ParameterTextReader, TextThatIsNotUtf8ReadsAsEmptyText)
{
    brumo::PluginProcessor processor;
    // Truncated sequences after valid text, an overlong zero, and an encoded surrogate inside a dB
    // value.
    const std::vector<std::string> texts { "\xff\xfe", "1\xc3", "\xe2\x88", "n\xc3", "i\xe2", "On\xc3", "1/4\xf0\x9f",
                                           "\xc0\x80", "6 \xed\xa0\x80 dB" };
    for (auto* parameter : processor.getParameters())
        for (const auto& bytes : texts)
        {
            // The explicit size keeps the bytes as given, including the incomplete ones.
            const auto text = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
            // Reading empty text is the baseline; the parameter's name labels any failure.
            EXPECT_EQ (parameter->getValueForText (text), parameter->getValueForText ({})) << parameter->getName (64);
        }
}

// The exact reading the CLAP layer uses: the whole text must be a value.
TEST (ParameterTextReader, ReadsOnlyWholeValues)
{
    brumo::PluginProcessor processor;
    // Returns the plain value, or nullopt when readExact rejects the text.
    const auto read = [&processor] (const char* id, const char* text) -> std::optional<float> {
        auto* parameter = processor.valueTreeState.getParameter (id);
        const auto normalised = brumo::ParameterTextReader::readExact (*parameter, juce::CharPointer_UTF8 (text));
        if (! normalised.has_value())
            return std::nullopt;
        return parameter->convertFrom0to1 (*normalised);
    };

    struct Row
    {
        const char* id;
        const char* text;
        std::optional<float> plain;
    };
    // The dB unit is optional, case-insensitive and may be padded. A wrong unit, a unit alone, a
    // repeated unit, NaN, or a space inside the number give nullopt. -3.5 dB gives 10^(-3.5/20) ≈
    // 0.66834. Unlike getValueForText, "50" and "12.5%" read as whole values: 0.5 and 0.125.
    // Switches take words or 0/1 but not 0.5. delayTime takes labels in any case, or indices
    // 0..20.
    const Row rows[] = {
        { "inputGain", "6 dB", 1.9952623f },   { "inputGain", "6dB", 1.9952623f },  { "inputGain", "6", 1.9952623f },
        { "inputGain", " -3.5 DB ", 0.6683439f }, { "inputGain", "-100 dB", 0.0f }, { "inputGain", "40 dB", 4.0f },
        { "inputGain", "6 %", std::nullopt },  { "inputGain", "dB", std::nullopt }, { "inputGain", "6 dB dB", std::nullopt },
        { "inputGain", "garbage", std::nullopt }, { "inputGain", "", std::nullopt }, { "inputGain", "nan dB", std::nullopt },
        { "band1Gain", "-40 dB", 0.17782794f }, { "main", "50 %", 0.5f },           { "main", "50", 0.5f },
        { "main", "12.5%", 0.125f },           { "main", "150 %", 1.0f },          { "main", "50 dB", std::nullopt },
        { "main", "--", std::nullopt },        { "main", "5 0", std::nullopt },     { "delayFeedback", "99 %", 0.95f },
        { "eqSection", "Off", 0.0f },          { "eqSection", "yes", 1.0f },        { "eqSection", "1", 1.0f },
        { "eqSection", "0.5", std::nullopt },  { "eqSection", "maybe", std::nullopt }, { "delayTime", "1/2D", 14.0f },
        { "delayTime", " 1/32t ", 0.0f },      { "delayTime", "3", 3.0f },          { "delayTime", "21", std::nullopt },
        { "delayTime", "1/5", std::nullopt },  { "delayTime", "2.5", std::nullopt },
    };
    for (const auto& row : rows)
    {
        const auto plain = read (row.id, row.text);
        // ASSERT, so a missing value is never dereferenced below.
        ASSERT_EQ (plain.has_value(), row.plain.has_value()) << row.id << " '" << row.text << "'";
        if (plain.has_value())
        {
            EXPECT_NEAR (*plain, *row.plain, 1.0e-5f) << row.id << " '" << row.text << "'";
        }
    }
}

// The dB reading applies to exactly the parameters whose text is in dB.
TEST (ParameterTextReader, DecibelParametersAreThoseShowingDecibels)
{
    brumo::PluginProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        // Only float parameters take part; switches and the note-value choice are skipped.
        if (auto* floating = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            // The text at normalised 0.5 serves as a sample display; a parameter shows dB when
            // that text ends in " dB".
            EXPECT_EQ (brumo::usesGainText (floating->getParameterID()), parameter->getText (0.5f, 64).endsWith (" dB"))
                << floating->getParameterID();
        }
    }
}
