#pragma once

#include <juce_core/juce_core.h>

#include <dirent.h>
#include <string>
#include <vector>

namespace brumo
{
// The entries of one folder by their names as the file system holds them. Names on
// this platform are bytes, not necessarily UTF-8; the framework's listing turns them
// into text and back, which changes a name that is not valid UTF-8, so such a file
// could never be opened through it. Entries are opened relative to the folder's
// descriptor (see RegularFileReader) with the bytes unchanged.
class FolderListing
{
public:
    explicit FolderListing (const juce::File& folder);
    ~FolderListing();

    FolderListing (const FolderListing&) = delete;
    FolderListing& operator= (const FolderListing&) = delete;

    // -1 when the folder could not be opened (then there are no names).
    int descriptor() const { return stream == nullptr ? -1 : ::dirfd (stream); }

    // Every entry but "." and "..", in the order the listing yields them.
    const std::vector<std::string>& names() const { return entryNames; }

private:
    DIR* stream = nullptr;  // open until the listing goes, for reads relative to it
    std::vector<std::string> entryNames;
};
} // namespace brumo
