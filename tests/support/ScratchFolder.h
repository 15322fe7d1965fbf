#pragma once

#include <juce_core/juce_core.h>

#include <fstream>
#include <iterator>
#include <string>

namespace aurelo::test
{
// A new, empty folder under the temporary folder, removed with everything in it when
// the object goes.
class ScratchFolder
{
public:
    explicit ScratchFolder (const char* prefix) : folder (juce::File::createTempFile (prefix)) { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively (false); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

    // Everything in the folder, links included, sorted; a leftover temporary file shows here.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            result.add (entry.getFile().getFileName());
        result.sort (false);
        return result;
    }

    // A file's bytes, as they are on disk.
    static std::string contentOf (const juce::File& file)
    {
        std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    const juce::File folder;
};
} // namespace aurelo::test
