/*
 * Checks the embedded factory presets against a table kept here. It covers their names, groups and
 * categories, the exact bytes of each stored text, and which parameter entries each preset holds
 * and in what order. It also checks that loading a preset sets every parameter to its value or
 * default, and that each preset turns a voice signal into finite output within a loudness window.
 * Embedded texts are found by row number, so factoryRows, numFactoryPresets and the row sets in
 * EntriesFollowTheFixedRules must change together when presets are added or reordered.
 */
#include "BinaryData.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "tools/aurelo-testsignal/VoiceLikeSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using brumo::PresetManager;

namespace
{
// One expected preset: its display name, its group (read back as the "artist" property) and a
// category. An empty category means the preset must have no category property at all.
struct FactoryRow
{
    const char* name;
    const char* group;
    const char* category;
};

// The factory table in table order: display names, groups and categories.
const FactoryRow factoryRows[] = {
    { "Brumo Startup Vocal", "Brumo", "" },
    { "Lead Rockabilly 50's", "Brumo", "Lead" },
    { "Lead R&V", "Brumo", "Lead" },
    { "Lead Rap SM7B", "Brumo", "Lead" },
    { "Lead Spacey", "Brumo", "Lead" },
    { "Tovek's SM7b Lead", "Brumo", "Lead" },
    { "Lead Ballad Song", "Brumo", "Lead" },
    { "Lead Metal Screaming", "Brumo", "Lead" },
    { "Lead Punk Rock", "Brumo", "Lead" },
    { "Lead RnB or Afro", "Brumo", "Lead" },
    { "Lead Rap Vantor", "Brumo", "Lead" },
    { "Backs Rap", "Brumo", "Backs" },
    { "Backs Qorin", "Brumo", "Backs" },
    { "Adlibs Outta Space", "Brumo", "Adlibs" },
    { "Adlibs Phoneverb", "Brumo", "Adlibs" },
    { "Adlibs Trap delay", "Brumo", "Adlibs" },
    { "Adlibs Vocal R&V", "Brumo", "Adlibs" },
    { "FX Surnatural", "Brumo", "FXs" },
    { "FX Megaphone", "Brumo", "FXs" },
    { "FX Phone Dry", "Brumo", "FXs" },
    { "FX Radio dans la cuisine", "Brumo", "FXs" },
    { "AMBIANCES ZOLVANE", "Zolvane", "" },
    { "BACKS ZOLVANE", "Zolvane", "" },
    { "LEAD ZOLVANE", "Zolvane", "" },
    { "WOO C LES ADLIBS DE LESPACE", "Zolvane", "" },
    { "DOUCEMENT DRAVIN", "Zolvane", "" },
    { "BACKS DANS LES TOILETTES EN BOIS", "Zolvane", "" },
    { "LEAD SI PRISE PAS OUF", "Zolvane", "" },
    { "SCUZE NS OSKAL", "Zolvane", "" },
    { "NT1 Female Vocal", "Silvaret", "" },
    { "Strings section shines immediately", "Silvaret", "" },
    { "C800g Clean Lead", "Silvaret", "" },
    { "Dist & Wet Adlib", "Silvaret", "" },
    { "Slap delay Vocal", "Silvaret", "" },
    { "Sweet Chorus Guitar", "Silvaret", "" },
    { "My juno sounds better now", "Silvaret", "" },
    { "808 parallel Dist", "Silvaret", "" },
    { "CZ8 Vocal", "Silvaret", "" },
    { "Stream Voice Condenser U87", "Stream & Video", "" },
    { "Stream Voice Dynamic SM58", "Stream & Video", "" },
    { "Stream Voice SM7b", "Stream & Video", "" },
    { "Cavernnnnnn", "Stream & Video", "" },
    { "Talkie Walkie 3467", "Stream & Video", "" },
    { "Clean Vocals Reverb", "Music Styles", "Dub & Reggae" },
    { "Lead OG Delay", "Music Styles", "Dub & Reggae" },
    { "Megaphone Soundsystem", "Music Styles", "Dub & Reggae" },
    { "Space OG", "Music Styles", "Dub & Reggae" },
    { "Warm Slapback", "Music Styles", "Dub & Reggae" },
    { "All Over The Top", "Music Styles", "EDM & Electronic" },
    { "Electro Lead", "Music Styles", "EDM & Electronic" },
    { "Female Lead Spacey", "Music Styles", "EDM & Electronic" },
    { "Male Lead Spacey", "Music Styles", "EDM & Electronic" },
    { "Spacial Drive", "Music Styles", "EDM & Electronic" },
    { "Strange Life", "Music Styles", "EDM & Electronic" },
    { "80's Pop", "Music Styles", "Pop" },
    { "Large Voice", "Music Styles", "Pop" },
    { "Passion Voice", "Music Styles", "Pop" },
    { "Soft Pop Lead", "Music Styles", "Pop" },
    { "AstroLibs", "Music Styles", "Rap & RnB" },
    { "Dblssss", "Music Styles", "Rap & RnB" },
    { "Good Mood Intro", "Music Styles", "Rap & RnB" },
    { "Harmo Phone", "Music Styles", "Rap & RnB" },
    { "Lead Lust", "Music Styles", "Rap & RnB" },
    { "Vintage Lead", "Music Styles", "Rap & RnB" },
    { "Deaf Tones", "Music Styles", "Rock & Metal" },
    { "Godd Screaming", "Music Styles", "Rock & Metal" },
    { "Lead Push", "Music Styles", "Rock & Metal" },
    { "Power 90s", "Music Styles", "Rock & Metal" },
};

// Must equal the number of entries in factoryRows and of embedded texts; the tests index both by
// row from 0 to 67.
constexpr int numFactoryPresets = 68;

// Expands inclusive ranges into a set of rows, so {{1,2},{15,20}} gives 1, 2 and 15 through 20. A
// range with first greater than last adds nothing, and overlapping ranges add each row once.
std::set<int> rows (std::initializer_list<std::pair<int, int>> ranges)
{
    std::set<int> result;
    for (const auto& [first, last] : ranges)
        for (int r = first; r <= last; ++r)
            result.insert (r);
    return result;
}

// Row 7 is looked up as factory_preset_07_aurelo_preset. A missing resource gives an empty string,
// which the byte test rejects.
std::string embeddedText (int row)
{
    int size = 0;
    const auto name = juce::String::formatted ("factory_preset_%02d_aurelo_preset", row);
    const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
    return data == nullptr ? std::string() : std::string (data, static_cast<std::size_t> (size));
}

// Text that does not parse as XML gives an invalid tree instead of failing.
juce::ValueTree parsedText (int row)
{
    const auto xml = juce::XmlDocument::parse (juce::String (embeddedText (row)));
    return xml == nullptr ? juce::ValueTree() : juce::ValueTree::fromXml (*xml);
}

// The ids are kept in stored child order, so the layout checks compare order as well as content.
juce::StringArray idsOf (const juce::ValueTree& preset)
{
    juce::StringArray ids;
    for (const auto& child : preset)
        ids.add (child["id"].toString());
    return ids;
}

// The exact id order of presets without the four reverbGain1 to reverbGain4 entries. A bypass
// entry, where a row has one, comes after all of these. doublerIntensity, last here, is dropped
// for rows that lack it.
const char* const startOrder[] = { "airEqIntensity", "band1Gain", "band2Gain", "band3Gain", "chorus",
                                   "deesserThreshold", "delayFeedback", "delayFilter", "delayMix",
                                   "delayPingPong", "delaySection", "delayTime", "drive", "eqSection",
                                   "fxSection", "inputGain", "main", "outputGain", "reverbGainShort",
                                   "reverbGainSmall", "reverbGainBig", "reverbGainLush", "reverbSection",
                                   "telephone", "reverbEnableBig", "reverbEnableLush", "reverbEnableShort",
                                   "reverbEnableSmall", "doublerIntensity" };
} // namespace

// Properties are read by index as well as by name, so their order must be name, artist, then
// category.
TEST (FactoryPresets, TableHoldsTheSixtyEightPresetsWithTheirGroupsAndCategories)
{
    const auto presets = PresetManager::createFactoryPresets();
    ASSERT_EQ (presets.size(), static_cast<std::size_t> (numFactoryPresets));

    for (int r = 0; r < numFactoryPresets; ++r)
    {
        const auto& preset = presets[static_cast<std::size_t> (r)];
        const auto& row = factoryRows[r];
        const bool hasCategory = juce::String (row.category).isNotEmpty();

        EXPECT_EQ (preset.getType().toString(), "AureloValueTree") << r;
        // The by-index checks below run only once the preset has exactly the expected number of
        // properties.
        ASSERT_EQ (preset.getNumProperties(), hasCategory ? 3 : 2) << r;
        EXPECT_EQ (preset.getPropertyName (0).toString(), "name") << r;
        EXPECT_EQ (preset.getPropertyName (1).toString(), "artist") << r;
        EXPECT_EQ (preset["name"].toString(), row.name) << r;
        EXPECT_EQ (preset["artist"].toString(), row.group) << r;
        if (hasCategory)
        {
            EXPECT_EQ (preset.getPropertyName (2).toString(), "category") << r;
            EXPECT_EQ (preset["category"].toString(), row.category) << r;
        }
    }
}

// Every text is exactly what the preset writer produces for it, and every value is
// the framework's text for a parameter's float: writing the parsed text again, or
// widening its values from float again, gives the same bytes.
TEST (FactoryPresets, EveryTextHasTheWrittenLayoutAndFloatValueTexts)
{
    // A fresh folder under the home directory holds the rewritten copy, and it is deleted at the
    // end.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getNonexistentChildFile ("aurelo-factory", {}, false);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("copy.aurelo_preset");

    for (int r = 0; r < numFactoryPresets; ++r)
    {
        const auto text = embeddedText (r);
        ASSERT_FALSE (text.empty()) << r;
        // Every char must be positive: the text is plain ASCII with no zero bytes, since bytes
        // from 0x80 up are negative where char is signed.
        EXPECT_TRUE (std::all_of (text.begin(), text.end(), [] (char c) { return c > 0; })) << r;

        const auto preset = parsedText (r);
        ASSERT_TRUE (preset.isValid()) << r;
        // Writing the parsed tree back and comparing bytes shows that the stored text has exactly
        // the writer's layout. The same file is overwritten for each row.
        ASSERT_TRUE (PresetManager::writePresetFile (preset, file));
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        EXPECT_EQ (bytes.toString().toStdString(), text) << r;

        for (const auto& child : preset)
        {
            if (! child.hasProperty ("value"))
                continue;
            const auto valueText = child["value"].toString();
            // Narrowing to float and widening back must print the same text. A stored 0.5 passes;
            // a text with more digits than a float can hold would print differently.
            const auto asFloat = static_cast<float> (valueText.getDoubleValue());
            EXPECT_EQ (juce::var (static_cast<double> (asFloat)).toString(), valueText) << r << " " << child["id"].toString();
        }
    }

    folder.deleteRecursively();
}

TEST (FactoryPresets, EntriesFollowTheFixedRules)
{
    // Each set here names rows by their factoryRows index.
    const auto bypassRows = rows ({ { 1, 7 }, { 9, 9 }, { 11, 26 } });
    // Rows whose layout still holds reverbGain1 to reverbGain4. They are checked by position
    // instead of against startOrder.
    const auto retiredRows = rows ({ { 1, 2 }, { 15, 20 }, { 25, 25 } });
    const auto noDoublerRows = rows ({ { 31, 31 }, { 36, 36 } });
    // For each id, the rows where that entry exists but has no value property; every other entry
    // must have one. For example, reverbEnableLush has no value in any of the 68 rows, and
    // reverbGainShort lacks one only in row 15.
    const std::map<juce::String, std::set<int>> withoutValue = {
        { "reverbEnableLush", rows ({ { 0, 67 } }) },
        { "reverbEnableShort", rows ({ { 1, 4 }, { 11, 37 } }) },
        { "reverbEnableSmall", rows ({ { 1, 4 }, { 11, 11 }, { 13, 37 } }) },
        { "reverbEnableBig", retiredRows },
        { "doublerIntensity", { 0, 5, 6, 9, 10, 15, 18, 23, 29, 30, 32, 35, 38, 39, 40, 44, 62 } },
        { "bypass", rows ({ { 3, 7 }, { 9, 9 }, { 11, 16 }, { 18, 18 }, { 20, 26 } }) },
        { "reverbGainBig", { 1, 17, 18, 19 } },
        { "reverbGainSmall", { 16, 18 } },
        { "reverbGainLush", { 18, 19 } },
        { "reverbGainShort", { 15 } },
    };

    // 29 is the length of startOrder.
    juce::StringArray startIds (startOrder, 29);
    std::set<juce::String> orders;
    int brumoArtists = 0;

    for (int r = 0; r < numFactoryPresets; ++r)
    {
        const auto preset = parsedText (r);
        const auto ids = idsOf (preset);
        // Each distinct layout adds one joined string; the number of distinct layouts is checked
        // after the loop.
        orders.insert (ids.joinIntoString (","));

        EXPECT_GE (ids.size(), 28) << r;
        EXPECT_LE (ids.size(), 34) << r;
        for (const auto* id : startOrder)
        {
            // doublerIntensity is left out of this check because its presence is tested against
            // noDoublerRows just below.
            const bool listed = ids.contains (id) || juce::String (id) == "doublerIntensity";
            EXPECT_TRUE (listed) << r << " " << id;
        }
        EXPECT_EQ (ids.contains ("doublerIntensity"), noDoublerRows.count (r) == 0) << r;
        EXPECT_EQ (ids.contains ("bypass"), bypassRows.count (r) == 1) << r;

        const bool retired = retiredRows.count (r) == 1;
        // In retired rows all four old gain entries must appear, and before reverbSection; in
        // every other row none of them may appear.
        for (const auto* id : { "reverbGain1", "reverbGain2", "reverbGain3", "reverbGain4" })
        {
            EXPECT_EQ (ids.contains (id), retired) << r << " " << id;
            if (retired)
            {
                EXPECT_LT (ids.indexOf (id), ids.indexOf ("reverbSection")) << r;
            }
        }

        // Retired rows are pinned by neighbours: reverbGain1 directly after outputGain,
        // reverbSection directly after reverbGain4, and telephone directly after reverbSection.
        if (retired)
        {
            EXPECT_EQ (ids.indexOf ("reverbGain1"), ids.indexOf ("outputGain") + 1) << r;
            EXPECT_EQ (ids.indexOf ("reverbSection"), ids.indexOf ("reverbGain4") + 1) << r;
            EXPECT_EQ (ids.indexOf ("telephone"), ids.indexOf ("reverbSection") + 1) << r;
        }
        else
        {
            // Every other row must match startOrder exactly, with adjustments. Row 3, a bypass
            // row, expects the 29 start ids followed by bypass. Rows 31 and 36 expect the list
            // without doublerIntensity.
            auto expected = startIds;
            if (noDoublerRows.count (r) == 1)
                expected.removeString ("doublerIntensity");
            if (bypassRows.count (r) == 1)
                expected.add ("bypass");
            EXPECT_EQ (ids, expected) << r;
        }

        for (const auto& child : preset)
        {
            const auto id = child["id"].toString();
            const auto rule = withoutValue.find (id);
            // An entry lacks a value exactly when its id lists this row above. For example, in row
            // 18, bypass, reverbGainBig, reverbGainSmall and reverbGainLush all have none.
            const bool lacksValue = rule != withoutValue.end() && rule->second.count (r) == 1;
            EXPECT_EQ (child.hasProperty ("value"), ! lacksValue) << r << " " << id;
        }

        const auto bypassEntry = preset.getChildWithProperty ("id", "bypass");
        // With no bypass entry, getChildWithProperty gives an invalid tree that has no value, so
        // the check is skipped. A bypass that does have a value must be stored as 0.0.
        if (bypassEntry.hasProperty ("value"))
        {
            EXPECT_EQ (preset.getChildWithProperty ("id", "bypass")["value"].toString(), "0.0") << r;
        }

        const auto artist = preset["artist"].toString();
        brumoArtists += artist == "Brumo" ? 1 : 0;
        // A missing artist reads as empty and is not checked. Rows 38, 41 and 42 must read Stream
        // & Video, and any other non-empty artist must be Brumo.
        if (r == 38 || r == 41 || r == 42)
        {
            EXPECT_EQ (artist, "Stream & Video") << r;
        }
        else if (artist.isNotEmpty())
        {
            EXPECT_EQ (artist, "Brumo") << r;
        }
    }

    // Across all rows there must be exactly 5 distinct id orders and 33 stored Brumo artists.
    EXPECT_EQ (orders.size(), 5u);
    EXPECT_EQ (brumoArtists, 33);
    EXPECT_FALSE (parsedText (0).hasProperty ("artist"));

    // The three names with an ampersand are stored escaped.
    for (int r : { 2, 16, 32 })
        EXPECT_NE (embeddedText (r).find ("&amp;"), std::string::npos) << r;
}

// Ids with no parameter are skipped. Every other entry must leave its parameter at the stored
// value, snapped to the parameter's legal range, or at its default when the entry has no value.
TEST (FactoryPresets, EveryPresetAppliesItsValuesAndDefaults)
{
    brumo::PluginProcessor processor;
    auto& manager = processor.presetManager;

    for (const auto& preset : manager.factoryPresets)
    {
        // Move every parameter away from what the preset could set.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.1f : 0.9f);

        manager.loadPreset (preset);
        const auto name = preset["name"].toString();
        // Loading also copies the preset's name into the state tree's name property.
        EXPECT_EQ (processor.valueTreeState.state["name"].toString(), name);

        for (const auto& child : preset)
        {
            auto* parameter = processor.valueTreeState.getParameter (child["id"].toString());
            if (parameter == nullptr)
                continue;

            // Both sides are plain, not normalised, values; the 1e-5 tolerance covers the round
            // trip through the normalised value.
            const auto expected = child.hasProperty ("value")
                                      ? parameter->getNormalisableRange().snapToLegalValue (static_cast<float> (child["value"]))
                                      : parameter->convertFrom0to1 (parameter->getDefaultValue());
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), expected, 1.0e-5f)
                << name << " " << child["id"].toString();
        }
    }
}

// Sensible levels: every factory preset, through the chain as it stands, turns a
// voice at a typical recording level into finite output of a usable loudness.
TEST (FactoryPresets, EveryPresetGivesFiniteOutputAtSensibleLevels)
{
    constexpr int blockSize = 512;

    for (const double sampleRate : { 44100.0, 48000.0 })
    {
        // 1.5 s of two-channel voice. At 44100 Hz that is 66150 samples, processed as 129 blocks
        // of 512 and a last block of 102.
        const int numSamples = static_cast<int> (sampleRate * 1.5);
        const auto voice = aurelo::makeVoiceLikeSignal (sampleRate, numSamples, 2);

        for (int r = 0; r < numFactoryPresets; ++r)
        {
            // A new processor for each preset, so nothing carries over between presets; the preset
            // is loaded before prepareToPlay.
            brumo::PluginProcessor processor;
            processor.presetManager.loadPreset (processor.presetManager.factoryPresets[static_cast<std::size_t> (r)]);
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);

            auto buffer = voice;
            juce::MidiBuffer midi;
            for (int start = 0; start < numSamples; start += blockSize)
            {
                // Each block points into buffer's own channel memory at an offset, so processing
                // happens in place and buffer ends up holding the whole output.
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                                std::min (blockSize, numSamples - start));
                processor.processBlock (block, midi);
            }
            processor.releaseResources();

            double sum = 0.0;
            bool finite = true;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                {
                    const double x = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (x);
                    sum += x * x;
                }

            // Mean power over both channels in dB. The 1e-30 floor keeps log10 finite for silence,
            // which then reads -300 dB and fails the lower bound.
            const double rmsDb = 10.0 * std::log10 (sum / (2.0 * numSamples) + 1.0e-30);
            EXPECT_TRUE (finite) << factoryRows[r].name << " at " << sampleRate;
            EXPECT_GT (rmsDb, -60.0) << factoryRows[r].name << " at " << sampleRate;
            EXPECT_LT (rmsDb, 3.0) << factoryRows[r].name << " at " << sampleRate;
        }
    }
}
