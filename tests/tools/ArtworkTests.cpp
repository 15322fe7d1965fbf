#include "tests/support/BoundedProcess.h"
#include "tests/support/ScratchFolder.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// The committed artwork is the artwork tool's output: rerunning the tool must give
// the same bytes, and every image must have the size the editor lays it out for. A
// run stopped by a full disk or the file size limit fails naming the file and leaves
// every file whole.

namespace
{
const juce::File toolFile (AURELO_ARTWORK_TOOL);
const juce::File resourcesFolder (AURELO_RESOURCES_DIR);

struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { toolFile.getFullPathName() };
    command.addArray (arguments);
    juce::ChildProcess process;
    ToolRun run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (120000))
        run.exitCode = (int) process.getExitCode();
    return run;
}

// Every file the tool writes, relative to its output folder, with its pixel size
// (0 x 0 for the icons).
struct Expected
{
    const char* path;
    int width, height;
};

const Expected expectedFiles[] = {
    { "images/knob_1_jaune.png", 660, 658 },   { "images/knob_2_jaune.png", 629, 626 },  { "images/knob_2_gris.png", 629, 626 },
    { "images/knob_3_jaune.png", 478, 470 },   { "images/knob_3_gris.png", 478, 470 },   { "images/knob_4.png", 512, 512 },
    { "images/knob_5.png", 352, 352 },         { "images/background.png", 1806, 1058 },  { "images/face_0.png", 412, 1058 },
    { "images/face_1.png", 412, 1056 },        { "images/face_2.png", 470, 1056 },       { "images/face_3.png", 468, 1056 },
    { "images/face_4.png", 470, 1056 },        { "images/face_5.png", 434, 1056 },       { "images/face_6.png", 526, 1058 },
    { "images/EQ_over.png", 1521, 1160 },      { "images/EQ_on.png", 1521, 1160 },       { "images/FX_over.png", 1521, 1160 },
    { "images/FX_on.png", 1521, 1160 },        { "images/DLY_over.png", 1521, 1160 },    { "images/DLY_on.png", 1521, 1160 },
    { "images/REV_over.png", 1521, 1160 },     { "images/REV_on.png", 1521, 1160 },      { "images/short_ON.png", 88, 52 },
    { "images/small_ON.png", 88, 52 },         { "images/big_ON.png", 88, 52 },          { "images/lush_ON.png", 88, 52 },
    { "images/button_on.png", 735, 424 },      { "images/button_off.png", 735, 424 },    { "images/delay_label.png", 978, 554 },
    { "images/delay_left_up.png", 479, 554 },  { "images/delay_left_down.png", 121, 140 }, { "images/delay_right_up.png", 493, 554 },
    { "images/delay_right_down.png", 120, 140 }, { "images/bypassed.png", 1807, 1059 }, { "icons/save.svg", 0, 0 },
    { "icons/menu.svg", 0, 0 },
};

// The embedded copy of a committed file, by the name the resource compiler gives it.
juce::MemoryBlock embedded (const juce::String& path)
{
    const auto name = juce::File::createLegalFileName (path.fromLastOccurrenceOf ("/", false, false)).replaceCharacter ('.', '_');
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

juce::Image embeddedImage (const juce::String& path)
{
    const auto bytes = embedded (path);
    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
}

class Artwork : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Under the run's own home: test processes run in parallel and share /tmp.
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("aurelo-artwork-test", "");
        toolRun = runTool ({ folder.getFullPathName() });
    }

    static void TearDownTestSuite() { folder.deleteRecursively(); }

    static inline juce::File folder;
    static inline ToolRun toolRun;
};
} // namespace

TEST_F (Artwork, RerunningTheToolReproducesEveryCommittedFileByteForByte)
{
    ASSERT_EQ (toolRun.exitCode, 0) << toolRun.output;

    juce::StringArray written;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        written.add (file.getRelativePathFrom (folder));
    written.sort (false);

    juce::StringArray expected;
    for (const auto& item : expectedFiles)
        expected.add (item.path);
    expected.sort (false);
    EXPECT_EQ (written.joinIntoString (" "), expected.joinIntoString (" "));

    for (const auto& item : expectedFiles)
    {
        juce::MemoryBlock fresh, committed;
        ASSERT_TRUE (folder.getChildFile (item.path).loadFileAsData (fresh)) << item.path;
        ASSERT_TRUE (resourcesFolder.getChildFile (item.path).loadFileAsData (committed)) << item.path;
        EXPECT_TRUE (fresh == committed) << item.path << " differs from the tool's output: rerun aurelo-artwork resources";
        EXPECT_TRUE (embedded (item.path) == committed) << item.path << " is not the embedded resource";
    }
}

TEST_F (Artwork, EveryImageHasTheSizeTheEditorLaysItOutFor)
{
    for (const auto& item : expectedFiles)
    {
        if (item.width == 0)
            continue;
        const auto image = embeddedImage (item.path);
        ASSERT_TRUE (image.isValid()) << item.path;
        EXPECT_EQ (image.getWidth(), item.width) << item.path;
        EXPECT_EQ (image.getHeight(), item.height) << item.path;
        EXPECT_TRUE (image.getFormat() == juce::Image::ARGB || image.getFormat() == juce::Image::RGB) << item.path;
    }
}

namespace
{
struct Coverage
{
    double fraction = 0.0;            // share of pixels that are not fully transparent
    juce::Point<double> centroid;     // alpha-weighted, in pixels
};

Coverage coverage (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    double count = 0.0, weight = 0.0, sumX = 0.0, sumY = 0.0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto alpha = pixels.getPixelColour (x, y).getAlpha();
            if (alpha > 0)
                count += 1.0;
            weight += alpha;
            sumX += alpha * (x + 0.5);
            sumY += alpha * (y + 0.5);
        }
    return { count / (pixels.width * pixels.height), { sumX / weight, sumY / weight } };
}

// Where the dark pointer line of a knob lies: the centroid of the pixels much darker
// than the cap around them, within the cap.
juce::Point<double> pointerCentroid (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto cx = pixels.width * 0.5, cy = pixels.height * 0.5, capRadius = 0.3 * juce::jmin (pixels.width, pixels.height);
    double n = 0.0, sumX = 0.0, sumY = 0.0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            if (std::hypot (x + 0.5 - cx, y + 0.5 - cy) < capRadius && colour.getAlpha() == 255 && colour.getPerceivedBrightness() < 0.3f)
            {
                n += 1.0;
                sumX += x + 0.5;
                sumY += y + 0.5;
            }
        }
    return n > 0.0 ? juce::Point<double> (sumX / n, sumY / n) : juce::Point<double>();
}
} // namespace

TEST_F (Artwork, KnobsAreCentredAndUprightAtTheMiddleOfTheirSweep)
{
    for (const auto* path : { "images/knob_1_jaune.png", "images/knob_2_jaune.png", "images/knob_2_gris.png", "images/knob_3_jaune.png",
                              "images/knob_3_gris.png", "images/knob_4.png" })
    {
        const auto image = embeddedImage (path);
        const auto whole = coverage (image);
        // They turn about the bitmap's centre, so the knob must sit there.
        EXPECT_NEAR (whole.centroid.x, image.getWidth() * 0.5, image.getWidth() * 0.01) << path;
        EXPECT_NEAR (whole.centroid.y, image.getHeight() * 0.5, image.getHeight() * 0.03) << path;
        // No corner is painted: the knob is round and its ground transparent.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << path;
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1).getAlpha(), 0) << path;

        const auto pointer = pointerCentroid (image);
        EXPECT_NEAR (pointer.x, image.getWidth() * 0.5, image.getWidth() * 0.01) << path;
        EXPECT_LT (pointer.y, image.getHeight() * 0.4) << path;
    }
}

TEST_F (Artwork, CompKnobBitmapIsOnlyAPointerMarkAtTwelveOClock)
{
    const auto image = embeddedImage ("images/knob_5.png");
    const auto mark = coverage (image);
    EXPECT_GT (mark.fraction, 0.001);
    EXPECT_LT (mark.fraction, 0.02);
    EXPECT_NEAR (mark.centroid.x, image.getWidth() * 0.5, 0.5);
    EXPECT_LT (mark.centroid.y, image.getHeight() * 0.1);
}

TEST_F (Artwork, FacesKeepToTheLeftAndLeaveTheMetersClear)
{
    for (int index = 0; index < 7; ++index)
    {
        const auto path = "images/face_" + juce::String (index) + ".png";
        const auto image = embeddedImage (path);
        ASSERT_TRUE (image.isValid()) << path;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int rightmost = -1, lowest = -1;
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (pixels.getPixelColour (x, y).getAlpha() > 0)
                {
                    rightmost = juce::jmax (rightmost, x);
                    lowest = juce::jmax (lowest, y);
                }
        // Drawn at half size by the editor: clear of the big knob's dish (x 234 at
        // the editor's base size) and of the meter strip at the bottom (y 494).
        EXPECT_GT (rightmost, 0) << path;
        EXPECT_LT (rightmost * 529.0 / pixels.height, 230.0) << path;
        EXPECT_LT (lowest * 529.0 / pixels.height, 494.0) << path;
    }
}

TEST_F (Artwork, IconsAreSingleBlackPathsWithTheirViewBoxes)
{
    const struct
    {
        const char* path;
        const char* viewBox;
    } icons[] = { { "icons/save.svg", "0 0 66 65" }, { "icons/menu.svg", "0 0 59 65" } };

    for (const auto& icon : icons)
    {
        const auto bytes = embedded (icon.path);
        const auto xml = juce::parseXML (bytes.toString());
        ASSERT_NE (xml, nullptr) << icon.path;
        EXPECT_EQ (xml->getTagName(), "svg");
        EXPECT_EQ (xml->getStringAttribute ("viewBox"), icon.viewBox) << icon.path;
        EXPECT_EQ (xml->getNumChildElements(), 1) << icon.path;
        const auto* path = xml->getChildByName ("path");
        ASSERT_NE (path, nullptr) << icon.path;
        EXPECT_EQ (path->getStringAttribute ("fill"), "#000000") << icon.path;

        // The framework reads it, and every shape lies inside the view box.
        const auto drawable = juce::Drawable::createFromImageData (bytes.getData(), bytes.getSize());
        ASSERT_NE (drawable, nullptr) << icon.path;
        const auto box = juce::Rectangle<float>::fromString (juce::String (icon.viewBox).replaceCharacter (' ', ','));
        EXPECT_TRUE (juce::Rectangle<float> (0, 0, box.getWidth(), box.getHeight()).contains (drawable->getDrawableBounds()))
            << icon.path << " " << drawable->getDrawableBounds().toString();
    }
}

TEST (ArtworkTool, HelpPrintsUsageAndBadArgumentsAreRefusedWithAReason)
{
    for (const auto* flag : { "--help", "-h" })
    {
        const auto run = runTool ({ flag });
        EXPECT_EQ (run.exitCode, 0) << flag;
        EXPECT_TRUE (run.output.contains ("usage: aurelo-artwork OUTPUT_DIR")) << run.output;
    }

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("aurelo-artwork-file", ".txt");
    ASSERT_TRUE (file.replaceWithText ("not a folder"));
    const struct
    {
        juce::StringArray arguments;
        const char* reason;
    } bad[] = { { {}, "expected exactly one argument" },
                { { "a", "b" }, "expected exactly one argument" },
                { { "--bogus" }, "unknown option --bogus" },
                { { file.getFullPathName() }, "is a file, not a folder" } };
    for (const auto& item : bad)
    {
        const auto run = runTool (item.arguments);
        EXPECT_EQ (run.exitCode, 2) << item.arguments.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (item.reason)) << run.output;
    }
    file.deleteFile();
}

namespace
{
using aurelo::test::BoundedProcess;

std::vector<std::string> artworkCommand (const juce::File& folder)
{
    return { toolFile.getFullPathName().toStdString(), folder.getFullPathName().toStdString() };
}

// After a write that failed: every file under the folder is whole, either as it was
// before the run (`before`, by path) or as the tool makes it (the committed file), and
// no temporary file is left.
void expectEveryFileWhole (const juce::File& folder, const std::map<juce::String, std::string>& before)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
    {
        const auto path = file.getRelativePathFrom (folder);
        EXPECT_FALSE (file.getFileName().startsWith (".")) << "left behind: " << path;
        const auto content = aurelo::test::ScratchFolder::contentOf (file);
        const auto old = before.find (path);
        const auto isOld = old != before.end() && content == old->second;
        const auto isNew = content == aurelo::test::ScratchFolder::contentOf (resourcesFolder.getChildFile (path));
        EXPECT_TRUE (isOld || isNew) << path << " is neither the old file nor the new one (" << content.size() << " bytes)";
    }
}
} // namespace

// Regenerating a folder under the file size limit (ulimit -f): the first file too large
// for it is named with the reason, exit code 1; the files written before it are new,
// that one and the rest keep their old content.
TEST (ArtworkTool, AFileOverTheSizeLimitIsNamedAndTheOldFilesStay)
{
    aurelo::test::ScratchFolder scratch ("artwork-limit");
    std::map<juce::String, std::string> before;
    for (const auto& item : expectedFiles)
    {
        const auto file = scratch.folder.getChildFile (item.path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("old"));
        before[item.path] = "old";
    }

    // Larger than every bitmap drawn before the background, smaller than it.
    BoundedProcess::Bounds bounds;
    bounds.seconds = 120;
    bounds.fileSizeBytes = 300000;
    const auto run = BoundedProcess::run (artworkCommand (scratch.folder), {}, bounds);

    EXPECT_TRUE (run.exited (1)) << run.describe();
    EXPECT_NE (run.output.find ("images/background.png failed: File too large"), std::string::npos) << run.output;
    expectEveryFileWhole (scratch.folder, before);
    EXPECT_EQ (aurelo::test::ScratchFolder::contentOf (scratch.folder.getChildFile ("images/background.png")), "old");
    EXPECT_NE (aurelo::test::ScratchFolder::contentOf (scratch.folder.getChildFile ("images/knob_1_jaune.png")), "old");
    EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFiles, true).size(), (int) std::size (expectedFiles));
}

// A really full disk: a small file system of its own (tmpfs, mounted in a user and
// mount namespace, which needs no privilege where such namespaces are allowed). The
// run copies what the tool left on it out to `after` before the file system goes.
TEST (ArtworkTool, OnAFullDiskTheFileThatDoesNotFitIsNamedAndNothingIsLeftHalfWritten)
{
    const char* script = R"(
disk=$1 after=$2 size=$3 free=$4 seed=$5 tool=$6
mount -t tmpfs -o "size=$size" tmpfs "$disk" || exit 0
echo "tmpfs mounted"
mkdir "$disk/art"
if [ -n "$seed" ]; then cp -R "$seed/images" "$seed/icons" "$disk/art/"; fi
if [ "$free" -gt 0 ]; then
  available=$(df -B1 --output=avail "$disk" | tail -n 1)
  head -c $((available - free)) /dev/zero > "$disk/filler"
fi
"$tool" "$disk/art"
status=$?
cp -R "$disk/art" "$after"
exit $status
)";
    const struct
    {
        const char* what;
        const char* size;
        int freeBytes;       // left free before the run, or 0 for all of it
        bool committedFirst; // the folder holds the committed artwork before the run
        const char* failingFile;
    } cases[] = {
        { "an empty 64 KiB disk", "64k", 0, false, "images/knob_1_jaune.png" },
        { "the committed artwork regenerated with 300 KB free", "6m", 300000, true, "images/background.png" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        aurelo::test::ScratchFolder scratch ("artwork-full");
        ASSERT_TRUE ((scratch / "disk").createDirectory());
        const auto after = scratch / "after";
        const auto seed = c.committedFirst ? resourcesFolder.getFullPathName().toStdString() : std::string();

        BoundedProcess::Bounds bounds;
        bounds.seconds = 120;
        const auto run = BoundedProcess::run ({ "/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, "sh",
                                                (scratch / "disk").getFullPathName().toStdString(),
                                                after.getFullPathName().toStdString(), c.size, std::to_string (c.freeBytes),
                                                seed, toolFile.getFullPathName().toStdString() },
                                              {}, bounds);
        if (run.output.find ("tmpfs mounted") == std::string::npos)
            GTEST_SKIP() << "no file system of its own can be mounted here: " << run.describe();

        EXPECT_TRUE (run.exited (1)) << run.describe();
        EXPECT_NE (run.output.find (std::string (c.failingFile) + " failed: No space left on device"), std::string::npos)
            << run.output;
        ASSERT_TRUE (after.isDirectory());

        std::map<juce::String, std::string> before;
        if (c.committedFirst)
            for (const auto& item : expectedFiles)
                before[item.path] = aurelo::test::ScratchFolder::contentOf (resourcesFolder.getChildFile (item.path));
        expectEveryFileWhole (after, before);
        EXPECT_EQ (after.findChildFiles (juce::File::findFiles, true).size(), c.committedFirst ? (int) std::size (expectedFiles) : 0);
    }
}
