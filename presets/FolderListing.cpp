#include "presets/FolderListing.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace brumo
{
FolderListing::FolderListing (const juce::File& folder)
{
    folderDescriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0)
        return;

    // The stream takes its own descriptor, so the folder's stays open for the reads.
    const int listingDescriptor = ::dup (folderDescriptor);
    DIR* const stream = listingDescriptor < 0 ? nullptr : ::fdopendir (listingDescriptor);
    if (stream == nullptr)
    {
        if (listingDescriptor >= 0)
            ::close (listingDescriptor);
        return;
    }

    while (const auto* entry = ::readdir (stream))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            entryNames.emplace_back (entry->d_name);

    ::closedir (stream);
}

FolderListing::~FolderListing()
{
    if (folderDescriptor >= 0)
        ::close (folderDescriptor);
}
} // namespace brumo
