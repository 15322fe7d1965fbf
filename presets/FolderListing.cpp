/*
 * Lists a folder's entry names as raw bytes, except "." and "..", all at construction, and keeps
 * the directory stream open so entries can be opened relative to it until destruction.
 */
#include "presets/FolderListing.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace brumo
{
FolderListing::FolderListing (const juce::File& folder)
{
    const int folderDescriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0)
        return;

    // On success the stream owns the descriptor and closedir releases it; only on failure must it
    // be closed here.
    stream = ::fdopendir (folderDescriptor);
    if (stream == nullptr)
    {
        ::close (folderDescriptor);
        return;
    }

    while (const auto* entry = ::readdir (stream))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            entryNames.emplace_back (entry->d_name);
}

FolderListing::~FolderListing()
{
    if (stream != nullptr)
        ::closedir (stream);
}
} // namespace brumo
