/*
 * Drives the PresetManager of a PluginProcessor through PresetFolderTest, which supplies
 * processor, manager(), state() and the user preset folder. The tests load factory and user
 * presets, step through the combined list, save under the save dialog's naming and rescan the
 * folder. They then check parameter values, the state tree, the current index and listener calls.
 * value() and set() work in plain units, so a preset's numbers can be compared as they are
 * written. User preset files are written through PresetManager::writePresetFile and only appear in
 * the lists after rescanPresets.
 */
#include "engine/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "tests/support/PresetFolderTest.h"
#include "tests/support/ProcessorState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using brumo::PresetManager;

namespace
{
// Records each listener callback by name in call order, so a test can check which notifications
// came, in what order and how many.
struct RecordingListener : PresetManager::Listener
{
    void currentPresetChanged (PresetManager&) override { calls.add ("current"); }
    void presetListChanged (PresetManager&) override { calls.add ("list"); }
    juce::StringArray calls;
};

class PresetManagerTest : public aurelo::test::PresetFolderTest
{
protected:
    // Reads a parameter in plain units by converting its normalised value through the parameter's
    // own range.
    float value (const juce::String& id)
    {
        auto* p = processor->valueTreeState.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void set (const juce::String& id, float plain)
    {
        aurelo::test::setPlain (*processor, id, plain);
    }

    // Finds a factory preset by name. An unknown name records a failure and returns the first
    // factory preset, so the test can go on.
    const juce::ValueTree& factory (const juce::String& name)
    {
        for (const auto& preset : manager().factoryPresets)
            if (preset["name"].toString() == name)
                return preset;
        ADD_FAILURE() << "no factory preset " << name;
        return manager().factoryPresets.front();
    }

    // Writes a user preset file into the test folder through the real writer, with the given PARAM
    // entries as string values. The file name and the preset name may differ; lists show the name
    // inside the file.
    juce::File writeUserPreset (const juce::String& fileName, const juce::String& presetName,
                                std::initializer_list<std::pair<const char*, const char*>> entries = {})
    {
        juce::ValueTree preset ("AureloValueTree");
        preset.setProperty ("name", presetName, nullptr);
        for (const auto& [id, v] : entries)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", v, nullptr);
            preset.appendChild (child, nullptr);
        }
        const auto file = folder.getChildFile (fileName);
        EXPECT_TRUE (PresetManager::writePresetFile (preset, file));
        return file;
    }

    static juce::StringArray namesOf (const std::vector<juce::ValueTree>& presets)
    {
        juce::StringArray names;
        for (const auto& p : presets)
            names.add (p["name"].toString());
        return names;
    }
};
} // namespace

TEST_F (PresetManagerTest, ANewInstanceHoldsTheStartPreset)
{
    // Plain values set by the start preset, compared within 1e-6 below.
    const std::pair<const char*, float> expected[] = {
        { "airEqIntensity", 1.336613416671753f }, { "band1Gain", 1.0f }, { "band2Gain", 0.9446706771850586f },
        { "band3Gain", 1.0f }, { "chorus", 0.0410468690097332f }, { "deesserThreshold", 0.2504062652587891f },
        { "delayFeedback", 0.1602242290973663f }, { "delayFilter", 0.3899843990802765f },
        { "delayMix", 0.1997031271457672f }, { "delayPingPong", 1.0f }, { "delaySection", 1.0f },
        { "delayTime", 10.0f }, { "drive", 0.01034375093877316f }, { "eqSection", 1.0f }, { "fxSection", 1.0f },
        { "inputGain", 1.0f }, { "main", 0.699999988079071f }, { "outputGain", 1.0f },
        { "reverbGainShort", 0.1318554431200027f }, { "reverbGainSmall", 0.145956426858902f },
        { "reverbGainBig", 0.0f }, { "reverbGainLush", 0.0f }, { "reverbSection", 1.0f }, { "telephone", 0.0f },
        { "reverbEnableBig", 1.0f }, { "reverbEnableShort", 1.0f }, { "reverbEnableSmall", 1.0f },
        // no value in the preset: the defaults
        { "reverbEnableLush", 1.0f }, { "doublerIntensity", 0.0f },
        // not listed: keeps its default
        { "bypass", 0.0f },
    };

    for (const auto& [id, v] : expected)
        EXPECT_NEAR (value (id), v, 1.0e-6f) << id;

    EXPECT_EQ (state()["name"].toString(), "Brumo Startup Vocal");
    EXPECT_EQ (state()["artist"].toString(), "Brumo");
    EXPECT_FALSE (state().hasProperty ("category"));
    // 29 children: the thirty ids listed above, less bypass, which the start preset leaves out.
    EXPECT_EQ (state().getNumChildren(), 29);
    EXPECT_FALSE (state().getChildWithProperty ("id", "bypass").isValid());
    // The start preset is the first entry of the display list.
    EXPECT_EQ (manager().currentPresetIndex, 0);
}

TEST_F (PresetManagerTest, DisplayOrderAndBrowserTreeWithAndWithoutUserPresets)
{
    const auto factoryNames = namesOf (manager().factoryPresets);
    // With no user files, the display list is the factory list in the same order.
    EXPECT_EQ (namesOf (manager().presets), factoryNames);

    // The browser tree maps artist to category to presets. Zolvane, Silvaret and Stream & Video
    // keep all of theirs under an empty category.
    const auto checkTree = [this] {
        const auto tree = manager().getPresetMenuTree();
        const std::map<juce::String, std::map<juce::String, int>> expectedSizes = {
            { "Brumo", { { "Lead", 10 }, { "Backs", 2 }, { "Adlibs", 4 }, { "FXs", 4 } } },
            { "Zolvane", { { "", 8 } } },
            { "Silvaret", { { "", 9 } } },
            { "Stream & Video", { { "", 5 } } },
            { "Music Styles", { { "Dub & Reggae", 5 }, { "EDM & Electronic", 6 }, { "Pop", 4 }, { "Rap & RnB", 6 }, { "Rock & Metal", 4 } } },
        };
        ASSERT_EQ (tree.size(), expectedSizes.size());
        for (const auto& [group, categories] : expectedSizes)
        {
            ASSERT_EQ (tree.count (group), 1u) << group;
            const auto& inner = tree.at (group);
            ASSERT_EQ (inner.size(), categories.size()) << group;
            for (const auto& [category, size] : categories)
                EXPECT_EQ (static_cast<int> (inner.at (category).size()), size) << group << "/" << category;
        }
        EXPECT_EQ (tree.at ("Brumo").at ("Lead").front()["name"].toString(), "Lead Rockabilly 50's");
        EXPECT_EQ (tree.at ("Music Styles").at ("Rock & Metal").back()["name"].toString(), "Power 90s");
    };
    // Checked before and after adding user presets, which must leave the tree exactly as it was.
    checkTree();

    writeUserPreset ("Mine.aurelo_preset", "Mine");
    // The extension is matched without regard to case. Below, Ignored.xml has another extension
    // and the folder is no file, so exactly two user presets are expected.
    writeUserPreset ("Other.AURELO_PRESET", "Other");
    writeUserPreset ("Ignored.xml", "Ignored");
    folder.getChildFile ("Folder.aurelo_preset").createDirectory();

    RecordingListener listener;
    manager().listeners.add (&listener);
    // One rescan notifies once, with a list change and no change to the current preset.
    manager().rescanPresets();
    manager().listeners.remove (&listener);
    EXPECT_EQ (listener.calls, juce::StringArray ("list"));

    ASSERT_EQ (manager().userPresets.size(), 2u);
    // User presets follow all the factory ones in the display list.
    auto expected = factoryNames;
    expected.addArray (namesOf (manager().userPresets));
    EXPECT_EQ (namesOf (manager().presets), expected);
    EXPECT_TRUE (namesOf (manager().userPresets).contains ("Mine"));
    EXPECT_TRUE (namesOf (manager().userPresets).contains ("Other"));
    checkTree();
}

TEST_F (PresetManagerTest, SortingBucketsByGroupAndCategory)
{
    const auto preset = [] (const char* name, const char* artist, const char* category) {
        juce::ValueTree p ("AureloValueTree");
        p.setProperty ("name", name, nullptr);
        if (artist != nullptr)
            p.setProperty ("artist", artist, nullptr);
        if (category != nullptr)
            p.setProperty ("category", category, nullptr);
        return p;
    };

    // Output order comes from buckets, not input order. Brumo without a category comes first, then
    // Brumo's Lead and FXs, the other groups, and Music Styles by category. Presets whose artist
    // or Brumo category fits no bucket are left out: stray, odd, none, and lower, since artist
    // case counts. User presets follow in their own order, whatever their artist.
    const std::vector<juce::ValueTree> factory = {
        preset ("pop", "Music Styles", "Pop"),       preset ("zol", "Zolvane", "Lead"),
        preset ("fx", "Brumo", "FXs"),               preset ("lead", "Brumo", "Lead"),
        preset ("start", "Brumo", nullptr),          preset ("stray", "Someone", nullptr),
        preset ("odd", "Brumo", "Odd"),              preset ("lower", "brumo", "Lead"),
        preset ("stream", "Stream & Video", "x"),    preset ("sil", "Silvaret", nullptr),
        preset ("dub", "Music Styles", "Dub & Reggae"), preset ("none", nullptr, nullptr),
    };
    const std::vector<juce::ValueTree> user = { preset ("u1", nullptr, nullptr), preset ("u2", "Brumo", "Lead") };

    EXPECT_EQ (namesOf (PresetManager::sortPresets (factory, user)),
               juce::StringArray ({ "start", "lead", "fx", "zol", "sil", "stream", "dub", "pop", "u1", "u2" }));
}

TEST_F (PresetManagerTest, SteppingWrapsAroundAndRecoversFromAShortenedList)
{
    const auto size = static_cast<juce::int64> (manager().presets.size());

    // Stepping back from index 0 wraps to the last entry, which is the last Rock & Metal preset.
    manager().loadPreviousPreset();
    EXPECT_EQ (manager().currentPresetIndex, size - 1);
    EXPECT_EQ (state()["name"].toString(), "Power 90s");

    // Stepping forward from the last entry wraps to 0.
    manager().loadNextPreset();
    EXPECT_EQ (manager().currentPresetIndex, 0);
    manager().loadNextPreset();
    EXPECT_EQ (manager().currentPresetIndex, 1);
    EXPECT_EQ (state()["name"].toString(), "Lead Rockabilly 50's");

    // User files deleted and rescanned: the index lies beyond the end.
    for (const auto& [start, step, expected] : { std::tuple { size + 5, +1, juce::int64 { 0 } },
                                                 std::tuple { size + 5, -1, size - 1 },
                                                 std::tuple { juce::int64 { -3 }, +1, juce::int64 { 0 } } })
    {
        manager().currentPresetIndex = start;
        if (step > 0)
            manager().loadNextPreset();
        else
            manager().loadPreviousPreset();
        EXPECT_EQ (manager().currentPresetIndex, expected) << start << " " << step;
        // The state must hold the preset at the chosen index, not only the index.
        EXPECT_EQ (state()["name"], manager().presets[static_cast<std::size_t> (expected)]["name"]);
    }
}

TEST_F (PresetManagerTest, AUserPresetNamedLikeAFactoryPresetSharesItsIndex)
{
    writeUserPreset ("Copy.aurelo_preset", "Lead Punk Rock", { { "drive", "0.5" } });
    manager().rescanPresets();

    // The user copy is last in the list, yet loading it sets the index of the factory preset with
    // the same name, 8, while its own drive value of 0.5 applies.
    manager().loadPreset (manager().presets.back());
    EXPECT_EQ (manager().currentPresetIndex, 8);
    EXPECT_FLOAT_EQ (value ("drive"), 0.5f);

    // Stepping goes on from that factory position, so the next entry is factory index 9.
    manager().loadNextPreset();
    EXPECT_EQ (manager().currentPresetIndex, 9);
    EXPECT_EQ (state()["name"].toString(), "Lead RnB or Afro");

    juce::ValueTree unknown ("AureloValueTree");
    unknown.setProperty ("name", "Nobody has this name", nullptr);
    // A name found nowhere in the list sets the index to 0.
    manager().loadPreset (unknown);
    EXPECT_EQ (manager().currentPresetIndex, 0);
}

TEST_F (PresetManagerTest, SavingNamesThePresetAfterTheFileAndKeepsTheIndex)
{
    manager().loadPreset (factory ("Lead Punk Rock"));
    const auto index = manager().currentPresetIndex;

    RecordingListener listener;
    manager().listeners.add (&listener);
    // What the save dialog makes of a typed "My.Vocal": the point is part of the name.
    manager().savePreset (PresetManager::saveTargetFor (folder.getChildFile ("My.Vocal")));
    manager().listeners.remove (&listener);

    // A save notifies the current preset first, then the list.
    EXPECT_EQ (listener.calls, juce::StringArray ({ "current", "list" }));
    EXPECT_EQ (state()["name"].toString(), "My.Vocal");
    // The index stays on the preset loaded before, although the state now carries the new name.
    EXPECT_EQ (manager().currentPresetIndex, index);

    const auto file = folder.getChildFile ("My.Vocal.aurelo_preset");
    ASSERT_TRUE (file.existsAsFile());
    const auto saved = PresetManager::readPresetFile (file);
    EXPECT_EQ (saved["name"].toString(), "My.Vocal");
    // Artist and category carry over from the preset loaded before saving.
    EXPECT_EQ (saved["artist"].toString(), "Brumo");
    EXPECT_EQ (saved["category"].toString(), "Lead");

    // Listed only in the user bucket, never in the browser tree.
    EXPECT_EQ (manager().presets.back()["name"].toString(), "My.Vocal");
    EXPECT_EQ (manager().presets.size(), manager().factoryPresets.size() + 1);
    for (const auto& [group, categories] : manager().getPresetMenuTree())
        for (const auto& [category, list] : categories)
            for (const auto& p : list)
                EXPECT_NE (p["name"].toString(), "My.Vocal");

    // Saving again over the same file replaces it.
    set ("drive", 0.75f);
    processor->valueTreeState.copyState();  // the framework's timer would do this
    manager().savePreset (file);
    // Still one file in the folder: the same target was replaced.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (PresetManager::readPresetFile (file).getChildWithProperty ("id", "drive")["value"].toString(), "0.75");

    // A leading point does not start an extension.
    manager().savePreset (folder.getChildFile (".hidden"));
    EXPECT_EQ (state()["name"].toString(), ".hidden");
}

// A preset holds what it lists; the host state holds every parameter all the same.
TEST_F (PresetManagerTest, APresetWithoutBypassLeavesItOutOfThePresetButNotOutOfTheState)
{
    set ("bypass", 1.0f);
    manager().loadPreset (factory ("Brumo Startup Vocal"));
    // Loading a preset that has no bypass entry leaves bypass as it was.
    EXPECT_EQ (value ("bypass"), 1.0f);

    manager().savePreset (folder.getChildFile ("No Bypass.aurelo_preset"));
    const auto saved = PresetManager::readPresetFile (folder.getChildFile ("No Bypass.aurelo_preset"));
    // The saved file holds the same 29 entries as the start preset, still without bypass.
    EXPECT_EQ (saved.getNumChildren(), 29);
    EXPECT_FALSE (saved.getChildWithProperty ("id", "bypass").isValid());

    juce::MemoryBlock hostState;
    // The host state carries bypass and the preset name all the same, and a new processor restores
    // both.
    processor->getStateInformation (hostState);
    brumo::PluginProcessor restored;
    restored.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
    EXPECT_EQ (restored.bypass->get(), true);
    EXPECT_EQ (restored.valueTreeState.state["name"].toString(), "No Bypass");
    // The manager does not follow a restore: stepping starts from the first entry.
    restored.presetManager.loadNextPreset();
    // From the first entry, index 0, one step gives 1.
    EXPECT_EQ (restored.presetManager.currentPresetIndex, 1);
}

TEST_F (PresetManagerTest, ApplyingReplacesPropertiesAndChildren)
{
    // An entry without a value gives the default; retired ids stay in the tree.
    set ("reverbEnableLush", 0.0f);
    manager().loadPreset (factory ("Lead Rockabilly 50's"));
    EXPECT_EQ (value ("reverbEnableLush"), 1.0f);
    EXPECT_TRUE (state().getChildWithProperty ("id", "reverbGain1").isValid());
    EXPECT_EQ (state().getChildWithProperty ("id", "reverbGain1")["value"].toString(), "0.05000000074505806");
    // The retired entry keeps its position from the preset, index 18, as well as its value text.
    EXPECT_EQ (state().indexOf (state().getChildWithProperty ("id", "reverbGain1")), 18);

    manager().savePreset (folder.getChildFile ("Stale.aurelo_preset"));
    // Retired entries go on into saved files.
    EXPECT_TRUE (PresetManager::readPresetFile (folder.getChildFile ("Stale.aurelo_preset"))
                     .getChildWithProperty ("id", "reverbGain4").isValid());

    // A user preset with only a name drops artist and category; no children means no
    // parameter changes.
    manager().loadPreset (factory ("Lead Punk Rock"));
    const auto drive = value ("drive");
    // A root of another type holding only a name: the state keeps its own type, takes that single
    // property and drops all its children. With no entries, every parameter value stays as it was.
    juce::ValueTree bare ("Anything");
    bare.setProperty ("name", "Bare", nullptr);
    manager().loadPreset (bare);
    EXPECT_EQ (state().getType().toString(), "AureloValueTree");
    EXPECT_EQ (state().getNumProperties(), 1);
    EXPECT_EQ (state().getNumChildren(), 0);
    EXPECT_EQ (value ("drive"), drive);

    manager().savePreset (folder.getChildFile ("Empty.aurelo_preset"));
    EXPECT_EQ (PresetManager::readPresetFile (folder.getChildFile ("Empty.aurelo_preset")).getNumChildren(), 0);
}

TEST_F (PresetManagerTest, BadUserFilesAreSkippedAndRefusedWithoutChangingAnything)
{
    const auto good = writeUserPreset ("Good.aurelo_preset", "Good", { { "drive", "0.4" } });
    juce::MemoryBlock goodBytes;
    good.loadFileAsData (goodBytes);
    const auto goodText = goodBytes.toString().toStdString();

    // Four files refused for different reasons: cut off halfway, binary bytes, a NaN value, and
    // the good text padded past the size limit.
    const std::pair<const char*, std::string> bad[] = {
        { "Truncated.aurelo_preset", goodText.substr (0, goodText.size() / 2) },
        { "Binary.aurelo_preset", std::string ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) },
        { "Nan.aurelo_preset", "<AureloValueTree name=\"Nan\"><PARAM id=\"drive\" value=\"NaN\"/></AureloValueTree>" },
        { "Enormous.aurelo_preset", goodText + std::string (static_cast<std::size_t> (PresetManager::maximumPresetFileSize), ' ') },
    };
    for (const auto& [name, bytes] : bad)
        folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size());

    manager().rescanPresets();
    // Only the good file is listed; the rescan skips the four bad ones silently.
    EXPECT_EQ (namesOf (manager().userPresets), juce::StringArray ("Good"));

    manager().loadPreset (factory ("FX Megaphone"));
    const auto before = processor->valueTreeState.copyState();
    std::vector<float> values;
    for (auto* p : processor->getParameters())
        values.push_back (p->getValue());

    RecordingListener listener;
    manager().listeners.add (&listener);
    // Each refused read gives an invalid tree. Loading it must change neither the state nor any
    // parameter.
    for (const auto& [name, bytes] : bad)
        manager().loadPreset (PresetManager::readPresetFile (folder.getChildFile (name)));
    manager().listeners.remove (&listener);

    EXPECT_EQ (listener.calls.size(), 4);  // told all the same, so the bar shows the unchanged name
    EXPECT_TRUE (processor->valueTreeState.copyState().isEquivalentTo (before));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (processor->getParameters()[static_cast<int> (i)]->getValue(), values[i]) << i;
}

TEST_F (PresetManagerTest, TheFolderChainIsCreatedWhenMissing)
{
    // The preset folder lies two levels below this folder, so deleting it removes the whole chain
    // down to the preset folder.
    const auto documents = folder.getParentDirectory().getParentDirectory();
    ASSERT_TRUE (documents.deleteRecursively());

    const auto created = PresetManager::getPresetFolder();
    // getPresetFolder recreates the chain at the same path.
    EXPECT_EQ (created, folder);
    EXPECT_TRUE (created.isDirectory());

    // An empty folder lists the factory presets alone.
    manager().rescanPresets();
    EXPECT_TRUE (manager().userPresets.empty());
    EXPECT_EQ (manager().presets.size(), manager().factoryPresets.size());
}

// The dialog's name only gains the extension; a point in it stays part of the name,
// and only the file the user named is replaced.
TEST_F (PresetManagerTest, SavingANameWithAPointKeepsTheWholeNameAndReplacesOnlyThatFile)
{
    // The extension is recognised in any case, but only as the whole last suffix. A name ending in
    // .aurelo_presets gets the extension appended, and so does a trailing point, after it.
    const std::pair<const char*, const char*> rows[] = {
        { "Take 2.5", "Take 2.5.aurelo_preset" },
        { "My.Vocal", "My.Vocal.aurelo_preset" },
        { "Plain", "Plain.aurelo_preset" },
        { "Done.aurelo_preset", "Done.aurelo_preset" },
        { "Loud.AURELO_PRESET", "Loud.AURELO_PRESET" },
        { "Mixed.Aurelo_Preset", "Mixed.Aurelo_Preset" },
        { "Near.aurelo_presets", "Near.aurelo_presets.aurelo_preset" },
        { "Trailing.", "Trailing..aurelo_preset" },
    };
    for (const auto& [typed, saved] : rows)
        EXPECT_EQ (PresetManager::saveTargetFor (folder.getChildFile (typed)), folder.getChildFile (saved)) << typed;

    writeUserPreset ("Take 2.aurelo_preset", "Take 2", { { "drive", "0.1" } });
    manager().loadPreset (factory ("Lead Punk Rock"));
    // Saving "Take 2.5" must not touch the existing Take 2.aurelo_preset.
    manager().savePreset (PresetManager::saveTargetFor (folder.getChildFile ("Take 2.5")));

    EXPECT_EQ (PresetManager::readPresetFile (folder.getChildFile ("Take 2.aurelo_preset"))["name"].toString(), "Take 2");
    EXPECT_EQ (PresetManager::readPresetFile (folder.getChildFile ("Take 2.5.aurelo_preset"))["name"].toString(), "Take 2.5");
    EXPECT_EQ (state()["name"].toString(), "Take 2.5");
    EXPECT_EQ (manager().userPresets.size(), 2u);
}

// File names are bytes; one that is not UTF-8 is a file like any other, and the
// preset's name comes from its content.
TEST_F (PresetManagerTest, AFileNameThatIsNotUtf8LoadsLikeAnyOther)
{
    writeUserPreset ("Plain.aurelo_preset", "Plain");
    const auto source = writeUserPreset ("source.txt", "Latin-1 File", { { "drive", "0.3" } });
    // The path is built as raw bytes so that the file name holds a byte that is not UTF-8;
    // rename() then moves the file without going through juce::File.
    const std::string latin1Name = folder.getFullPathName().toStdString() + "/Caf\xe9.aurelo_preset";
    ASSERT_EQ (::rename (source.getFullPathName().toRawUTF8(), latin1Name.c_str()), 0);

    manager().rescanPresets();
    auto names = namesOf (manager().userPresets);
    // Sorted, because the order of the folder listing is not part of what is checked.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), "Latin-1 File|Plain");

    // The framework's listing cannot remove it either.
    EXPECT_EQ (::unlink (latin1Name.c_str()), 0);
}

// A read file keeps what applying it uses: the root's name, artist and category and
// one PARAM entry per id (the last, which is the one the parameter tree applies
// last), each with its id and value, texts within bounds. Applying it sets every
// parameter as applying everything in the file would.
TEST_F (PresetManagerTest, AReadFileKeepsWhatApplyingItUses)
{
    // 5000 characters, which the reader cuts to the first 256.
    const juce::String longName = juce::String::repeatedString ("n", 5000);
    // The file mixes kept and dropped entries. Dropped: the first drive, a PARAM nested in chorus,
    // one without an id, a non-PARAM element, and a 100-character id. The root's note attribute
    // and chorus's extra attribute go too. The kept drive is the later one, 0.6, in its own place.
    std::string text = "<Preset name=\"" + longName.toStdString() + "\" artist=\"Someone\" note=\"dropped\" category=\"Mine\">"
                       "<PARAM id=\"drive\" value=\"0.2\"/>"
                       "<PARAM id=\"chorus\" value=\"0.3\" extra=\"dropped\"><PARAM id=\"main\" value=\"0.9\"/></PARAM>"
                       "<PARAM value=\"0.9\"/>"
                       "<Other id=\"main\" value=\"0.8\"/>"
                       "<PARAM id=\"" + std::string (100, 'x') + "\" value=\"1\"/>"
                       "<PARAM id=\"reverbGain1\" value=\"0.05\"/>"
                       "<PARAM id=\"delayFeedback\" value=\"0.4" + std::string (200, '0') + "1\"/>"
                       "<PARAM id=\"drive\" value=\"0.6\"/>"
                       "<PARAM id=\"bypass\"/>";
    for (int i = 0; i < 300; ++i)
        text += "<PARAM id=\"retired" + std::to_string (i) + "\" value=\"0.5\"/>";
    text += "</Preset>";

    const auto file = folder.getChildFile ("Big.aurelo_preset");
    file.replaceWithData (text.data(), text.size());
    const auto preset = PresetManager::readPresetFile (file);
    ASSERT_TRUE (preset.isValid());

    juce::ValueTree expected ("Preset");
    expected.setProperty ("name", longName.substring (0, 256), nullptr);
    expected.setProperty ("artist", "Someone", nullptr);
    expected.setProperty ("category", "Mine", nullptr);
    const auto entry = [&expected] (const char* id, const juce::var& value) {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        if (! value.isVoid())
            child.setProperty ("value", value, nullptr);
        expected.appendChild (child, nullptr);
    };
    entry ("chorus", "0.3");
    entry ("reverbGain1", "0.05");
    // The 0.4 value padded with 200 zeros and a final 1 comes back as the number 0.4.
    entry ("delayFeedback", 0.4);
    entry ("drive", "0.6");
    entry ("bypass", {});
    // Children are capped at 64: the five entries above, then retired0 to retired58 in file order.
    for (int i = 0; expected.getNumChildren() < 64; ++i)
        entry (("retired" + std::to_string (i)).c_str(), "0.5");
    EXPECT_TRUE (preset.isEquivalentTo (expected)) << preset.toXmlString();

    // The same parameter values as applying every entry of the file.
    const auto everything = juce::ValueTree::fromXml (text);
    manager().loadPreset (factory ("Lead Punk Rock"));
    // Both loads start from the same state, with bypass away from its default, so the bypass entry
    // without a value has something to change.
    set ("bypass", 1.0f);
    manager().loadPreset (everything);
    const auto applied = aurelo::test::parameterValues (*processor);

    manager().loadPreset (factory ("Lead Punk Rock"));
    set ("bypass", 1.0f);
    manager().loadPreset (preset);
    for (std::size_t i = 0; i < applied.size(); ++i)
        EXPECT_EQ (processor->getParameters()[static_cast<int> (i)]->getValue(), applied[i]) << i;

    // A file this system writes reads back as it was written: every factory preset.
    for (const auto& factoryPreset : manager().factoryPresets)
    {
        const auto written = folder.getChildFile ("written.aurelo_preset");
        ASSERT_TRUE (PresetManager::writePresetFile (factoryPreset, written));
        EXPECT_TRUE (PresetManager::readPresetFile (written).isEquivalentTo (factoryPreset)) << factoryPreset["name"].toString();
    }
}
