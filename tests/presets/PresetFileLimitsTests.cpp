// Preset files at and just over each limit of what the reader takes: at a limit the
// file loads, one more attribute, child, element or level and it is refused, in the
// user folder as through the load dialog. Reading stays cheap at every limit at once,
// so the checks run in a bounded child that a quadratic reader would overrun.
#include "engine/PluginProcessor.h"
#include "engine/parameters/StateTreeLimits.h"
#include "presets/PresetManager.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/WideStateTrees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using brumo::PresetManager;

namespace
{
namespace limits = brumo::StateTreeLimits;

// `count` entries with ids of their own.
std::string entries (int count, const char* stem = "retired")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<PARAM id=\"" + aurelo::test::distinctName (stem, i) + "\" value=\"0.5\"/>\n";
    return text;
}

// `levels` levels of entries, one inside the other.
std::string nested (int levels)
{
    std::string text = "<PARAM id=\"main\" value=\"0.5\"/>";
    for (int i = 1; i < levels; ++i)
        text = "<PARAM id=\"deep\">" + text + "</PARAM>";
    return text + "\n";
}

struct Case
{
    const char* what;
    std::string text;
    bool loads;
};

std::vector<Case> cases()
{
    using aurelo::test::presetFileText;
    using aurelo::test::xmlAttributes;

    const int attributes = limits::maximumPropertiesPerElement;
    const int children = limits::maximumChildrenPerElement;
    const int levels = limits::maximumPresetFileLevels;
    // The root, its children, and below the last of them the elements that remain.
    const int below = limits::maximumElements - 1 - children;
    const auto entry = [] (int extraAttributes) {
        return "<PARAM id=\"main\" value=\"0.5\"" + xmlAttributes (extraAttributes, "e") + "/>\n";
    };
    const auto lastHolding = [] (int count) {
        return "<PARAM id=\"last\" value=\"0.5\">\n" + entries (count, "inner") + "</PARAM>\n";
    };

    // The drive entry and the root's name come with every file.
    return {
        { "most attributes on the root", presetFileText (xmlAttributes (attributes - 1, "r"), ""), true },
        { "an attribute too many on the root", presetFileText (xmlAttributes (attributes, "r"), ""), false },
        { "most attributes on an entry", presetFileText ("", entry (attributes - 2)), true },
        { "an attribute too many on an entry", presetFileText ("", entry (attributes - 1)), false },
        { "most children", presetFileText ("", entries (children - 1)), true },
        { "a child too many", presetFileText ("", entries (children)), false },
        { "most children, with character data", presetFileText ("", entries (children - 2) + "<![CDATA[x]]>"), true },
        { "a character-data child too many", presetFileText ("", entries (children - 1) + "<![CDATA[x]]>"), false },
        { "most elements", presetFileText ("", entries (children - 2) + lastHolding (below)), true },
        { "an element too many", presetFileText ("", entries (children - 2) + lastHolding (below + 1)), false },
        { "deepest nesting", presetFileText ("", nested (levels - 1)), true },
        { "a level too deep", presetFileText ("", nested (levels)), false },
        { "every limit at once, a megabyte", aurelo::test::widestPresetFileText(), true },
        // What once stalled a new instance: a megabyte of attributes on the root.
        { "a megabyte of attributes", presetFileText (" " + juce::String::repeatedString ("a=\"\"", 259000).toStdString(), ""), false },
    };
}

juce::String readEveryCase()
{
    juce::String failure;
    const auto folder = PresetManager::getPresetFolder();
    const auto all = cases();

    int loading = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        const auto& c = all[i];
        if (c.text.size() > static_cast<std::size_t> (PresetManager::maximumPresetFileSize))
            return juce::String (c.what) + ": fixture of " + juce::String (c.text.size()) + " bytes";

        const auto file = folder.getChildFile ("Case " + juce::String (static_cast<int> (i)) + ".aurelo_preset");
        if (! file.replaceWithData (c.text.data(), c.text.size()))
            return "fixture";

        juce::String reason;
        const auto preset = PresetManager::readPresetFile (file, reason);
        const auto drive = preset.getChildWithProperty ("id", "drive");
        const bool loaded = preset.isValid() && preset["name"] == "Wide" && drive["value"] == "0.25" && reason.isEmpty();
        const bool refused = ! preset.isValid() && reason == "not a well-formed preset file";
        if (c.loads ? ! loaded : ! refused)
            failure << c.what << (c.loads ? ": not loaded (" : ": not refused (") << reason << ")\n";
        loading += c.loads ? 1 : 0;
    }

    // A new instance reads the same files from the user folder.
    brumo::PluginProcessor processor;
    const auto listed = static_cast<int> (processor.presetManager.userPresets.size());
    if (listed != loading)
        failure << "user presets: " << listed << ", not " << loading << "\n";

    return failure;
}

class PresetFileLimits : public ::testing::Test
{
protected:
    void SetUp() override { aurelo::test::useFreshChildProcesses(); }
};
} // namespace

// A quadratic reader takes minutes over the widest file; this one reads every case,
// twice, in well under a second (some 20 s in the sanitizer builds).
TEST_F (PresetFileLimits, EachLimitLoadsAndOneMoreIsRefused)
{
    EXPECT_EXIT (aurelo::test::runBounded (60, juce::int64 { 1 } << 30, readEveryCase), ::testing::ExitedWithCode (0), "");
}

namespace
{
// A folder of wide files whose names are new in every file. Each file is cheap on its
// own; without the pool of names shedding a file's names once it is read, every file
// would search all names of the files before it (half a minute for this folder).
juce::String scanFolderOfNewNames()
{
    constexpr int files = 60;
    constexpr int attributes = limits::maximumPropertiesPerElement - 2;
    constexpr int children = 500;

    const auto folder = PresetManager::getPresetFolder();
    for (int f = 0; f < files; ++f)
    {
        const auto stem = "f" + std::to_string (f) + "_";
        std::string body;
        for (int c = 0; c < children; ++c)
            body += "<PARAM id=\"main\" value=\"0.5\"" + aurelo::test::xmlAttributes (attributes, (stem + std::to_string (c) + "_").c_str()) + "/>\n";
        const auto text = aurelo::test::presetFileText ("", body);
        const auto file = folder.getChildFile ("Wide " + juce::String (f) + ".aurelo_preset");
        if (! file.replaceWithData (text.data(), text.size()))
            return "fixture";
    }

    brumo::PluginProcessor processor;
    const auto listed = static_cast<int> (processor.presetManager.userPresets.size());
    return listed == files ? juce::String() : "user presets: " + juce::String (listed) + ", not " + juce::String (files);
}
} // namespace

// Some 900,000 distinct names over the folder: read in about a second, where a
// growing pool of names took over half a minute.
TEST_F (PresetFileLimits, AFolderOfFilesFullOfNewNamesReadsInTimeWithItsSize)
{
    EXPECT_EXIT (aurelo::test::runBounded (aurelo::test::newNamesBoundSeconds, juce::int64 { 1 } << 30, scanFolderOfNewNames), ::testing::ExitedWithCode (0), "");
}
