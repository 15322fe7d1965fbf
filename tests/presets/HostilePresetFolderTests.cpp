// What a user preset folder may hold besides presets: links to devices, named pipes,
// files nobody may read, huge files, names that are not UTF-8. None of it may hang
// or exhaust a new plug-in instance, whatever host creates it.
#include "engine/PluginProcessor.h"
#include "engine/parameters/StateTreeLimits.h"
#include "presets/PresetManager.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using brumo::PresetManager;

namespace
{
std::string presetText (const juce::String& name, const std::string& entries = "  <PARAM id=\"drive\" value=\"0.25\"/>\r\n")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<AureloValueTree name=\"" + name.toStdString() + "\">\r\n"
           + entries + "</AureloValueTree>\r\n";
}

bool write (const juce::File& file, const std::string& bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}

juce::StringArray sortedNames (const std::vector<juce::ValueTree>& presets)
{
    juce::StringArray names;
    for (const auto& p : presets)
        names.add (p["name"].toString());
    names.sort (false);
    return names;
}

#if ! defined(AURELO_TEST_SANITIZED)
// Bytes the heap holds for the program (glibc's count, allocations of any size; the
// sanitizers' allocators are not counted by it).
juce::int64 heapInUse()
{
    const auto info = ::mallinfo2();
    return static_cast<juce::int64> (info.uordblks + info.hblkhd);
}
#endif

// The checks below run in a bounded child (see BoundedChild.h), in the child's own
// preset folder; each returns what went wrong, or nothing.
juce::String refuseEntriesThatAreNotPresets()
{
    const auto dir = PresetManager::getPresetFolder();
    const auto at = [&dir] (const char* name) { return dir.getChildFile (name); };

    juce::String failure;
    const auto expect = [&failure] (bool holds, const juce::String& what) {
        if (! holds)
            failure << what << "\n";
    };

    const auto link = [&at] (const char* target, const char* name) {
        return ::symlink (target, at (name).getFullPathName().toRawUTF8()) == 0;
    };
    expect (link ("/dev/zero", "Zero.aurelo_preset") && link ("/dev/urandom", "Random.aurelo_preset")
                && link ("nothing here", "Gone.aurelo_preset"),
            "fixture");
    ::mkfifo (at ("Pipe.aurelo_preset").getFullPathName().toRawUTF8(), 0644);
    at ("Folder.aurelo_preset").createDirectory();
    expect (write (at ("Good.aurelo_preset"), presetText ("Good")), "fixture");
    expect (write (at ("Locked.aurelo_preset"), presetText ("Locked")), "fixture");
    ::chmod (at ("Locked.aurelo_preset").getFullPathName().toRawUTF8(), 0);

    // Reports eight gigabytes, holds nothing but zeros; and one byte too many.
    {
        const int fd = ::open (at ("Sparse.aurelo_preset").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0644);
        expect (fd >= 0 && ::ftruncate (fd, juce::int64 { 8 } << 30) == 0, "sparse fixture");
        ::close (fd);
        const auto good = presetText ("Large");
        expect (write (at ("Large.aurelo_preset"),
                       good + std::string (static_cast<std::size_t> (PresetManager::maximumPresetFileSize) + 1 - good.size(), ' ')),
                "fixture");
    }

    // Permissions do not hold for root: read as nobody then, and be root again for
    // the clean-up however this ends.
    struct AsNobody
    {
        AsNobody() : wasRoot (::geteuid() == 0), ok (! wasRoot || ::seteuid (65534) == 0) {}
        ~AsNobody()
        {
            if (wasRoot && ok)
            {
                [[maybe_unused]] const auto back = ::seteuid (0);
            }
        }
        const bool wasRoot, ok;
    };
    const AsNobody nobody;
    if (! nobody.ok)
        return juce::String ("cannot leave root to check permissions");

    const std::pair<const char*, const char*> refused[] = {
        { "Zero.aurelo_preset", "not a regular file (a device)" },
        { "Random.aurelo_preset", "not a regular file (a device)" },
        { "Pipe.aurelo_preset", "not a regular file (a named pipe)" },
        { "Folder.aurelo_preset", "not a regular file (a folder)" },
        { "Gone.aurelo_preset", "no such file" },
        { "Locked.aurelo_preset", "permission denied" },
        { "Sparse.aurelo_preset", "larger than 1048576 bytes" },
        { "Large.aurelo_preset", "larger than 1048576 bytes" },
    };
    for (const auto& [name, reason] : refused)
    {
        juce::String said;
        const auto preset = PresetManager::readPresetFile (at (name), said);
        expect (! preset.isValid() && said == reason, juce::String (name) + ": \"" + said + "\", not \"" + reason + "\"");
    }

    juce::String said = "unset";
    expect (PresetManager::readPresetFile (at ("Good.aurelo_preset"), said)["name"] == "Good" && said.isEmpty(),
            "Good.aurelo_preset: \"" + said + "\"");

    {
        brumo::PluginProcessor processor;
        const auto names = sortedNames (processor.presetManager.userPresets);
        expect (names == juce::StringArray ("Good"), "user presets: " + names.joinIntoString (", "));
    }

    return failure;
}

juce::String loadManyLargePresetFiles()
{
    // The sanitizer builds, some twenty times slower at parsing, check fewer files (and
    // no heap count): enough to show that nothing hangs or breaks.
#if defined(AURELO_TEST_SANITIZED)
    constexpr int files = 20;
#else
    constexpr int files = 200;
#endif
    const auto limit = static_cast<std::size_t> (PresetManager::maximumPresetFileSize);

    // As many entries as an element may hold, each with a long value, fill a file.
    constexpr int entryCount = brumo::StateTreeLimits::maximumChildrenPerElement;
    const auto valueLength = (limit - 200) / entryCount - 48;

    for (int f = 0; f < files; ++f)
    {
        std::string entries = "  <PARAM id=\"drive\" value=\"0.25\"/>\r\n";
        for (int i = 1; i < entryCount; ++i)
            entries += "  <PARAM id=\"retired" + std::to_string (i) + "\" value=\"0.5" + std::string (valueLength, '0') + "\"/>\r\n";
        if (entries.size() < limit * 9 / 10 || entries.size() > limit - 200)
            return "fixture of " + juce::String (entries.size()) + " bytes";

        const auto name = "Large " + juce::String (f);
        if (! write (PresetManager::getPresetFolder().getChildFile (name + ".aurelo_preset"), presetText (name, entries)))
            return juce::String ("fixture");
    }

    {
        brumo::PluginProcessor processor;
        if (processor.presetManager.userPresets.size() != files)
            return "user presets: " + juce::String (processor.presetManager.userPresets.size());
    }

#if ! defined(AURELO_TEST_SANITIZED)
    // A normal preset holds some 30 entries; every file here is bounded alike.
    const auto before = heapInUse();
    const auto presets = PresetManager::loadUserPresets();
    const auto held = heapInUse() - before;
    if (held > files * juce::int64 { 64 << 10 })
        return "the user list holds " + juce::String (held) + " bytes for " + juce::String (presets.size()) + " presets";
#endif
    return juce::String();
}

class HostilePresetFolder : public ::testing::Test
{
protected:
    void SetUp() override { aurelo::test::useFreshChildProcesses(); }
};
} // namespace

// Every entry that is not a readable preset of sensible size is refused with its
// reason; construction finishes and lists the presets that are there.
TEST_F (HostilePresetFolder, EntriesThatAreNotPresetsAreRefusedWithTheirReason)
{
    EXPECT_EXIT (aurelo::test::runBounded (60, juce::int64 { 1 } << 30, refuseEntriesThatAreNotPresets),
                 ::testing::ExitedWithCode (0), "");
}

// Each file is just under the limit and well-formed; what the user list keeps of
// each is what a preset uses, so the list stays small.
TEST_F (HostilePresetFolder, ManyLargePresetFilesKeepLittle)
{
    EXPECT_EXIT (aurelo::test::runBounded (180, juce::int64 { 1 } << 30, loadManyLargePresetFiles),
                 ::testing::ExitedWithCode (0), "");
}
