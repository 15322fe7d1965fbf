/*
 * Writes bytes, or a producer's output, to a path. A regular file is replaced only by renaming a
 * fully written and synced temporary file over it. writeContent follows a symbolic link to its
 * target and then acts on what the path is. A missing file in an existing folder, or a regular
 * file, goes through replaceFile, a character device or pipe is written straight through, and
 * anything else is refused. Content carries either a byte range or a Producer, fill writes
 * whichever is set, and every failure comes back as a juce::Result with errno's text.
 */
#include "tools/support/SafeFileWriter.h"

#include "tools/support/InterruptCleanup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aurelo
{
namespace
{
juce::String reason()
{
    return juce::String (std::strerror (errno));
}

bool writeAll (int descriptor, const char* data, size_t size)
{
    while (size > 0)
    {
        // write may take fewer bytes than asked. The loop moves past what was taken, retries the
        // rest, and repeats an interrupted call.
        const auto written = ::write (descriptor, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t> (written);
    }
    return true;
}

juce::Result writeThrough (const juce::String& path, const void* data, size_t size)
{
    const int descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return juce::Result::fail ("cannot open " + path + ": " + reason());

    const bool ok = writeAll (descriptor, static_cast<const char*> (data), size);
    // errno is read before close, which could change it.
    const auto failure = reason();
    ::close (descriptor);
    return ok ? juce::Result::ok() : juce::Result::fail ("writing " + path + " failed: " + failure);
}

mode_t modeForNewFile()
{
    // umask can only be read by setting it, so it is set and then put back. A mask of 022 gives
    // mode 0644.
    const auto mask = ::umask (0);
    ::umask (mask);
    return static_cast<mode_t> (0666 & ~mask);
}

// The mkstemp pattern of the temporary file: ".NAME.XXXXXX" beside the target. A long
// NAME is cut short (at a character boundary) so that the temporary name, and its
// path, stay within what the system allows even when the target's are at the limit;
// the random part keeps it unique.
std::string temporaryPattern (const std::string& folder, std::string name)
{
    const std::string before = ".", after = ".XXXXXX";
    const auto decoration = before.size() + after.size();
    const auto nameMax = ::pathconf (folder.c_str(), _PC_NAME_MAX);
    // pathconf returns -1 when it has no answer, and NAME_MAX is used instead.
    const auto longestName = nameMax > 0 ? static_cast<size_t> (nameMax) : size_t { NAME_MAX };
    const auto longestPath = size_t { PATH_MAX - 1 };

    auto room = longestName > decoration ? longestName - decoration : 0;
    const auto used = folder.size() + decoration;
    // decoration is 8 characters, so a NAME_MAX of 255 leaves 247 for NAME. It is less when the
    // folder's path leaves less room within PATH_MAX - 1.
    room = std::min (room, longestPath > used ? longestPath - used : 0);
    if (name.size() > room)
    {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Backing up past them makes the
        // cut fall before a character's first byte, not inside it.
        while (room > 0 && (static_cast<unsigned char> (name[room]) & 0xC0) == 0x80)
            --room;
        name.resize (room);
    }
    return folder + before + name + after;
}

// What is written: bytes in memory, or what a producer writes to a descriptor.
struct Content
{
    const void* data = nullptr;
    size_t size = 0;
    // When set, this selects the producer and data and size go unused.
    const SafeFileWriter::Producer* produce = nullptr;
};

juce::Result fill (int descriptor, const juce::String& path, const Content& content)
{
    if (content.produce == nullptr)
        return writeAll (descriptor, static_cast<const char*> (content.data), content.size)
                   ? juce::Result::ok()
                   : juce::Result::fail ("writing " + path + " failed: " + reason());

    const auto made = (*content.produce) (descriptor);
    return made.wasOk() ? made : juce::Result::fail ("writing " + path + " failed: " + made.getErrorMessage());
}

// A producer's output for a device or a pipe, which cannot seek, is made in an
// unnamed temporary file (gone however the process ends) and then copied through.
juce::Result writeThroughFrom (const juce::String& path, const SafeFileWriter::Producer& produce)
{
    const char* folder = std::getenv ("TMPDIR");
    if (folder == nullptr || *folder == 0)
        folder = "/tmp";
    // O_RDWR is needed because the producer writes the file and the loop below reads it back.
    const int temporary = ::open (folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (temporary < 0)
        return juce::Result::fail ("cannot create a temporary file in " + juce::String (folder) + ": " + reason());

    auto made = fill (temporary, path, { nullptr, 0, &produce });
    // The target is opened only after the producer succeeded, so a failed production sends nothing
    // to the device or pipe.
    const int descriptor = made.wasOk() ? ::open (path.toRawUTF8(), O_WRONLY | O_CLOEXEC) : -1;
    if (made.wasOk() && descriptor < 0)
        made = juce::Result::fail ("cannot open " + path + ": " + reason());

    // The 64 KiB buffer is allocated only when there is something to copy.
    std::vector<char> buffer (made.wasOk() ? 1 << 16 : 0);
    for (off_t position = 0; made.wasOk();)
    {
        const auto got = ::pread (temporary, buffer.data(), buffer.size(), position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            made = juce::Result::fail ("reading the temporary file for " + path + " failed: " + reason());
        else if (got == 0)
            break;
        else if (! writeAll (descriptor, buffer.data(), static_cast<size_t> (got)))
            made = juce::Result::fail ("writing " + path + " failed: " + reason());
        // position advances only by bytes actually read; a failure ends the loop through made.
        position += got > 0 ? got : 0;
    }

    if (descriptor >= 0)
        ::close (descriptor);
    ::close (temporary);
    return made;
}

juce::Result replaceFile (const juce::String& path, const struct stat* existing, const Content& content)
{
    // folder keeps its trailing slash, so the pattern built from it names a file beside the
    // target.
    const auto folder = path.upToLastOccurrenceOf ("/", true, false);
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    auto pattern = temporaryPattern (folder.toStdString(), name.toStdString());

    // A stop by a signal while the file is made removes it (see InterruptCleanup), and
    // so does every return below that has not renamed it.
    InterruptCleanup temporary;
    const int descriptor = temporary.makeTemporaryFile (pattern);
    if (descriptor < 0)
        return juce::Result::fail ("cannot write " + path + ": no temporary file can be made in " + folder + ": " + reason());

    const auto fail = [&] (const juce::String& message) {
        const auto failure = reason();
        ::close (descriptor);
        return juce::Result::fail (message + ": " + failure);
    };

    // An existing file's permission bits, including setuid, setgid and sticky, pass to the
    // replacement; a new file gets 0666 less the umask.
    const auto mode = existing != nullptr ? static_cast<mode_t> (existing->st_mode & 07777) : modeForNewFile();
    if (::fchmod (descriptor, mode) != 0)
        return fail ("cannot set the permissions of the temporary file for " + path);

    // Only the descriptor is closed here; InterruptCleanup's destructor removes the unrenamed
    // temporary.
    if (const auto filled = fill (descriptor, path, content); filled.failed())
    {
        ::close (descriptor);
        return filled;
    }

    // fsync runs before the rename, so the new contents reach the disk before the name points to
    // them.
    if (::fsync (descriptor) != 0)
        return fail ("writing " + path + " failed");

    // close can report a delayed write error, so its failure counts too.
    if (::close (descriptor) != 0)
        return juce::Result::fail ("writing " + path + " failed: " + reason());

    if (! temporary.renameTo (path.toRawUTF8()))
        return juce::Result::fail ("cannot replace " + path + ": " + reason());

    return juce::Result::ok();
}

juce::Result writeContent (const juce::File& target, const Content& content)
{
    auto path = target.getFullPathName();

    struct stat info {};
    // lstat sees the link itself. realpath resolves every link in the chain and fails when the
    // final target does not exist.
    if (::lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode))
    {
        char resolved[PATH_MAX];
        if (::realpath (path.toRawUTF8(), resolved) == nullptr)
            return juce::Result::fail (path + " is a symbolic link to nothing that can be written ("
                                       + reason() + "); give the file itself");
        path = juce::String (juce::CharPointer_UTF8 (resolved));
    }

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        // Only a missing file goes on to be created; any other stat error is reported.
        if (errno != ENOENT)
            return juce::Result::fail ("cannot write " + path + ": " + reason());

        const auto folder = juce::File (path).getParentDirectory();
        if (! folder.isDirectory())
            return juce::Result::fail ("cannot write " + path + ": the folder " + folder.getFullPathName()
                                       + " does not exist");

        return replaceFile (path, nullptr, content);
    }

    if (S_ISREG (info.st_mode))
        return replaceFile (path, &info, content);

    // A device or pipe cannot be renamed over, so it is written in place.
    if (S_ISCHR (info.st_mode) || S_ISFIFO (info.st_mode))
        return content.produce != nullptr ? writeThroughFrom (path, *content.produce)
                                          : writeThrough (path, content.data, content.size);

    if (S_ISDIR (info.st_mode))
        return juce::Result::fail (path + " is a folder; give a file name");

    return juce::Result::fail (path + " is neither a regular file, a character device nor a pipe; nothing written");
}
} // namespace

juce::Result SafeFileWriter::write (const juce::File& target, const void* data, size_t size)
{
    return writeContent (target, { data, size, nullptr });
}

juce::Result SafeFileWriter::write (const juce::File& target, const Producer& produce)
{
    return writeContent (target, { nullptr, 0, &produce });
}
} // namespace aurelo
