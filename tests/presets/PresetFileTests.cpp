/*
 * Checks the preset file format through PresetManager's static writePresetFile and readPresetFile.
 * It covers the exact bytes written (declaration, CRLF line ends, two-space indent, attribute
 * escaping and wrapping), that a written tree reads back equivalent, and which files the reader
 * refuses. SetUp gives each test a fresh folder under the home directory, fixtures go into it
 * through fileWith or written, and TearDown removes it. written always uses the same file name, so
 * a test that reads back right after writing reads that file.
 */
#include "engine/parameters/Utf8Text.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <string>

using brumo::PresetManager;

namespace
{
// The bytes every written file begins with: the XML declaration, then an empty line, both ending
// in CRLF. The expected outputs below are built on it.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

class PresetFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Under the run's own home: test processes run in parallel and share /tmp.
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getNonexistentChildFile ("aurelo-preset-file", {}, false);
        // A fatal failure in SetUp keeps the test body from running, so no fixture is written when
        // the folder could not be made.
        ASSERT_TRUE (folder.createDirectory());
    }

    // Removes the folder with everything in it, including files left behind by a failing test.
    void TearDown() override { folder.deleteRecursively(); }

    // Reads the file's bytes back as text, passing through juce::String, for comparison with an
    // expected layout.
    static std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block.toString().toStdString();
    }

    // Writes the tree to the fixed file written.aurelo_preset, records a failure if the write
    // fails, and returns the bytes on disk. Every call overwrites the same file.
    std::string written (const juce::ValueTree& tree)
    {
        const auto file = folder.getChildFile ("written.aurelo_preset");
        EXPECT_TRUE (PresetManager::writePresetFile (tree, file));
        return bytesOf (file);
    }

    // Puts raw bytes into a file in the test folder, by default fixture.aurelo_preset, so each
    // call replaces the previous fixture. The result of the write is not checked; a failed write
    // shows up as a wrong read.
    juce::File fileWith (const std::string& bytes, const juce::String& name = "fixture.aurelo_preset")
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // A root of the type written files use, holding only a name.
    static juce::ValueTree tree (const juce::String& name)
    {
        juce::ValueTree t ("AureloValueTree");
        t.setProperty ("name", name, nullptr);
        return t;
    }

    // A PARAM entry; a void value leaves the value attribute out entirely, so the writer emits an
    // element with only an id.
    static juce::ValueTree param (const juce::String& id, const juce::var& value = {})
    {
        juce::ValueTree p ("PARAM");
        p.setProperty ("id", id, nullptr);
        if (! value.isVoid())
            p.setProperty ("value", value, nullptr);
        return p;
    }

    // Counts only the direct entries of the test folder, files and folders alike, to show that no
    // temporary file is left beside a target.
    int filesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }

    juce::File folder;
};
} // namespace

// Floats stored as doubles are written with the digits the double needs, so 0.7f appears as
// 0.699999988079071, while 10.0 keeps its trailing .0. The & in the name becomes &amp;, and
// attributes keep the order in which they were set.
TEST_F (PresetFileTest, WritesTheExactLayout)
{
    auto preset = tree ("Dist & Wet Adlib");
    preset.setProperty ("artist", "Brumo", nullptr);
    preset.appendChild (param ("delayTime", 10.0), nullptr);
    preset.appendChild (param ("main", static_cast<double> (0.7f)), nullptr);
    preset.appendChild (param ("drive", static_cast<double> (0.0410468690097332f)), nullptr);
    preset.appendChild (param ("doublerIntensity"), nullptr);

    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "\r\n"
                                 "<AureloValueTree name=\"Dist &amp; Wet Adlib\" artist=\"Brumo\">\r\n"
                                 "  <PARAM id=\"delayTime\" value=\"10.0\"/>\r\n"
                                 "  <PARAM id=\"main\" value=\"0.699999988079071\"/>\r\n"
                                 "  <PARAM id=\"drive\" value=\"0.0410468690097332\"/>\r\n"
                                 "  <PARAM id=\"doublerIntensity\"/>\r\n"
                                 "</AureloValueTree>\r\n";
    EXPECT_EQ (written (preset), expected);
}

// A root with no children closes as a single self-closing element, with or without attributes.
TEST_F (PresetFileTest, AnEmptyTreeIsAnEmptyElement)
{
    EXPECT_EQ (written (juce::ValueTree ("AureloValueTree")), declaration + "<AureloValueTree/>\r\n");
    EXPECT_EQ (written (tree ("x")), declaration + "<AureloValueTree name=\"x\"/>\r\n");
}

TEST_F (PresetFileTest, EscapesAttributesCharacterByCharacterAndReadsThemBack)
{
    // The name as UTF-8 bytes, and the exact attribute text the writer must produce for it.
    struct Row
    {
        const char* utf8;
        const char* escaped;
    };
    const Row rows[] = {
        { "Dist & Wet Adlib", "Dist &amp; Wet Adlib" },
        { "80's Pop", "80's Pop" },
        { "Caf\xc3\xa9", "Caf&#233;" },
        { "\"<>\"", "&quot;&lt;&gt;&quot;" },
        { "a^b`c", "a&#94;b&#96;c" },
        { "tab\tcr\rlf\n", "tab&#9;cr&#13;lf&#10;" },
        { "del\x7f", "del&#127;" },
        { "\xe2\x82\xac \xf0\x9f\x8e\xa4", "&#8364; &#127908;" },
        { "!#$%()*+,-./:;=?@[\\]_{|}~", "!#$%()*+,-./:;=?@[\\]_{|}~" },
    };

    // Each row is written and then read back from written.aurelo_preset, so every escape must
    // round-trip to the same String.
    for (const auto& row : rows)
    {
        const auto name = juce::String::fromUTF8 (row.utf8);
        const auto bytes = written (tree (name));
        EXPECT_EQ (bytes, declaration + "<AureloValueTree name=\"" + row.escaped + "\"/>\r\n") << row.utf8;

        const auto back = PresetManager::readPresetFile (folder.getChildFile ("written.aurelo_preset"));
        EXPECT_EQ (back["name"].toString(), name) << row.utf8;
    }
}

TEST_F (PresetFileTest, WrapsAttributesOnceTheLinePassesSixtyCharacters)
{
    // " name=\"...\"" takes 8 characters plus the name: 52 characters fill exactly 60.
    const juce::String fits (std::string (52, 'n').c_str());
    const juce::String passes (std::string (53, 'n').c_str());

    // With 52 characters the name attribute ends at the limit: artist still follows on the first
    // line, and category, starting past it, wraps. With 53 the wrap comes before artist, and both
    // attributes fit on the continuation line.
    for (const auto& [name, wraps] : { std::pair { fits, false }, std::pair { passes, true } })
    {
        auto preset = tree (name);
        preset.setProperty ("artist", "Brumo", nullptr);
        preset.setProperty ("category", "Lead", nullptr);
        preset.appendChild (param ("bypass", 0.0), nullptr);

        // The wrap comes before the first attribute that starts past 60 characters,
        // and the continuation line counts afresh.
        const std::string indent = "\r\n                ";
        // The continuation indent is as wide as "<AureloValueTree", and each wrapped attribute
        // keeps its leading space, so it lines up under name.
        const std::string rootLine = "<AureloValueTree name=\"" + name.toStdString() + "\""
                                     + (wraps ? indent + " artist=\"Brumo\" category=\"Lead\""
                                              : " artist=\"Brumo\"" + indent + " category=\"Lead\"")
                                     + ">\r\n";
        EXPECT_EQ (written (preset), declaration + rootLine + "  <PARAM id=\"bypass\" value=\"0.0\"/>\r\n</AureloValueTree>\r\n")
            << name.length();

        // Wrapping is layout only: the tree read back equals the one written.
        const auto back = PresetManager::readPresetFile (folder.getChildFile ("written.aurelo_preset"));
        EXPECT_TRUE (back.isEquivalentTo (preset));
    }
}

TEST_F (PresetFileTest, ReadsBackTheSameTree)
{
    auto preset = tree ("Round Trip");
    preset.setProperty ("artist", "Stream & Video", nullptr);
    preset.appendChild (param ("inputGain", "1.0"), nullptr);
    preset.appendChild (param ("reverbGain1", "0.25"), nullptr);
    preset.appendChild (param ("reverbEnableLush"), nullptr);

    // Values given as strings are written as they are. The entry without a value must come back
    // without the property, not with an empty one.
    written (preset);
    const auto back = PresetManager::readPresetFile (folder.getChildFile ("written.aurelo_preset"));
    EXPECT_TRUE (back.isEquivalentTo (preset));
    EXPECT_FALSE (back.getChild (2).hasProperty ("value"));
}

TEST_F (PresetFileTest, ReadsAnyWellFormedDocument)
{
    // The reader is not tied to the written layout: a leading comment, another root type, an
    // explicit closing tag and character references are all taken.
    const auto file = fileWith ("<!-- hand made -->\n<Other name=\"x\">\n"
                                "  <PARAM id=\"drive\" value=\"0.5\"></PARAM>\n  <!-- note -->\n"
                                "  <PARAM id=\"chorus\" value=\"&#49;\"/>\n</Other>");
    const auto preset = PresetManager::readPresetFile (file);
    ASSERT_TRUE (preset.isValid());
    EXPECT_EQ (preset.getType().toString(), "Other");
    // Two children only: the comment between the entries does not become one.
    ASSERT_EQ (preset.getNumChildren(), 2);
    EXPECT_EQ (preset.getChild (0)["value"].toString(), "0.5");
    // The character reference &#49; is read as the character it stands for.
    EXPECT_EQ (preset.getChild (1)["value"].toString(), "1");
}

// UTF-8 names read as written and Windows-1252 ones as that text, as before; byte
// forms that pass for UTF-8 in the framework's loose check but are not are refused.
TEST_F (PresetFileTest, ReadsUtf8OrWindows1252TextAndRefusesFalseUtf8)
{
    // Wraps raw name bytes in a root element, without any declaration.
    const auto named = [] (const std::string& name) { return "<AureloValueTree name=\"" + name + "\"/>"; };

    juce::String reason;
    auto preset = PresetManager::readPresetFile (fileWith (named ("Caf\xc3\xa9 \xe2\x82\xac")), reason);
    ASSERT_TRUE (preset.isValid()) << reason;
    EXPECT_EQ (preset["name"].toString(), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x82\xac")));

    // A lone byte that is not UTF-8 is read as Windows-1252 and gives the same name as the UTF-8
    // form above.
    preset = PresetManager::readPresetFile (fileWith (named ("Caf\xe9")), reason);
    ASSERT_TRUE (preset.isValid()) << reason;
    EXPECT_EQ (preset["name"].toString(), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));

    // Past U+10FFFF the framework itself falls back to Windows-1252.
    preset = PresetManager::readPresetFile (fileWith (named ("\xf4\x90\x80\x80")), reason);
    ASSERT_TRUE (preset.isValid()) << reason;
    // Only that the name comes back as valid UTF-8 is checked, not which characters it holds.
    EXPECT_TRUE (brumo::Utf8Text::isValid (preset["name"].toString()));

    // Each of these byte forms, placed between x and y, refuses the whole file with this reason.
    for (const std::string bytes : { "\xc0\x80", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf0\x80\x80\xaf" })
    {
        EXPECT_FALSE (PresetManager::readPresetFile (fileWith (named ("x" + bytes + "y")), reason).isValid()) << juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size()));
        EXPECT_EQ (reason, "not UTF-8 text");
    }
}

// Attributes are read by name in file order, the last of a name counting; one whose
// name merely starts with "base64:" names nothing a preset uses, whatever its value.
TEST_F (PresetFileTest, ReadsAttributesByTheirExactNames)
{
    // The later of the two name attributes, Real, wins. Every base64:-prefixed attribute is
    // dropped whatever its value, so chorus ends up with no value.
    const auto file = fileWith ("<AureloValueTree base64:name=\"QUJD\" name=\"First\" name=\"Real\" base64:artist=\"QUJD\">\n"
                                "  <PARAM base64:id=\"QUJD\" id=\"drive\" value=\"0.5\" base64:value=\"MC4x\"/>\n"
                                "  <PARAM id=\"chorus\" base64:value=\"MC4x\"/>\n</AureloValueTree>");
    const auto preset = PresetManager::readPresetFile (file);

    auto expected = tree ("Real");
    expected.appendChild (param ("drive", "0.5"), nullptr);
    expected.appendChild (param ("chorus"), nullptr);
    EXPECT_TRUE (preset.isEquivalentTo (expected)) << preset.toXmlString();
}

TEST_F (PresetFileTest, RefusesEveryCutOffFile)
{
    auto preset = tree ("Cut");
    preset.appendChild (param ("drive", 0.5), nullptr);
    preset.appendChild (param ("bypass"), nullptr);
    const auto bytes = written (preset);
    // Everything up to the last '>' is the document; the CRLF after it is not needed, so only the
    // shorter prefixes must be refused.
    const auto complete = bytes.rfind ('>') + 1;

    for (std::size_t length = 0; length < complete; ++length)
        EXPECT_FALSE (PresetManager::readPresetFile (fileWith (bytes.substr (0, length))).isValid()) << length;

    // The prefix that ends at the last '>' still reads.
    EXPECT_TRUE (PresetManager::readPresetFile (fileWith (bytes.substr (0, complete))).isValid());
}

TEST_F (PresetFileTest, RefusesMalformedAndHostileFiles)
{
    // 4096 bytes from a fixed arithmetic sequence, the same on every run.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary.push_back (static_cast<char> ((i * 7919 + 13) % 256));

    // 200000 nested open tags, none of them closed.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    // A small valid document. In the enormous row it is followed by a comment past the size limit,
    // so only the size can make that file fail.
    const std::string valid = declaration + "<AureloValueTree name=\"x\"/>\r\n";

    const std::pair<const char*, std::string> rows[] = {
        { "empty", "" },
        { "not XML", "name=Lead Punk Rock" },
        { "binary", binary },
        { "two roots", "<a/><b/>" },
        { "text after the root", "<a/>b" },
        { "mismatched closing tag", "<AureloValueTree><PARAM id=\"drive\"></param></AureloValueTree>" },
        { "unclosed child", "<AureloValueTree name=\"x\"><PARAM id=\"drive\" value=\"0.5\">" },
        { "bad entity", "<AureloValueTree name=\"&bogus;\"/>" },
        { "entity declarations", "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><AureloValueTree name=\"&e;\"/>" },
        { "deep nesting", deep },
        { "processing instruction before text", "<AureloValueTree name=\"x\">\r\n<?x?>q</AureloValueTree>" },
        { "value not a number", "<AureloValueTree name=\"x\"><PARAM id=\"drive\" value=\"nan\"/></AureloValueTree>" },
        { "enormous", valid + "<!--" + std::string (PresetManager::maximumPresetFileSize, ' ') + "-->" },
    };

    // Each row goes through the same fixture file in turn.
    for (const auto& [what, bytes] : rows)
        EXPECT_FALSE (PresetManager::readPresetFile (fileWith (bytes)).isValid()) << what;

    // A missing file and a folder are refused as well.
    EXPECT_FALSE (PresetManager::readPresetFile (folder.getChildFile ("missing.aurelo_preset")).isValid());
    EXPECT_FALSE (PresetManager::readPresetFile (folder).isValid());
}

TEST_F (PresetFileTest, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    // The target already exists with other bytes. Afterwards it holds only the new layout, and the
    // folder holds one entry, the target.
    const auto target = fileWith ("old", "My Preset.aurelo_preset");
    EXPECT_TRUE (PresetManager::writePresetFile (tree ("new"), target));
    EXPECT_EQ (bytesOf (target), declaration + "<AureloValueTree name=\"new\"/>\r\n");
    EXPECT_EQ (filesInFolder(), 1);
}

TEST_F (PresetFileTest, AFailedWriteLeavesEverythingAsItWas)
{
    // No folder to put the temporary file in.
    const auto nowhere = folder.getChildFile ("missing").getChildFile ("p.aurelo_preset");
    EXPECT_FALSE (PresetManager::writePresetFile (tree ("x"), nowhere));
    // A failed write does not create the missing parent folder.
    EXPECT_FALSE (nowhere.getParentDirectory().exists());

    // A target that cannot be replaced: it is a folder with content.
    const auto occupied = folder.getChildFile ("occupied.aurelo_preset");
    ASSERT_TRUE (occupied.createDirectory());
    const auto inside = fileWith ("keep", "occupied.aurelo_preset/inside.txt");
    // A folder cannot be replaced by the file, so the write fails and the folder keeps its
    // content. filesInFolder sees the folder itself as its one direct entry.
    EXPECT_FALSE (PresetManager::writePresetFile (tree ("x"), occupied));
    EXPECT_TRUE (occupied.isDirectory());
    EXPECT_EQ (bytesOf (inside), "keep");
    EXPECT_EQ (filesInFolder(), 1);
}
