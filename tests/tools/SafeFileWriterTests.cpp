/*
 * Tests SafeFileWriter::write against the kinds of path a user can name: new and existing regular
 * files, folders, dangling and live symbolic links, character devices, named pipes, and names and
 * paths at their longest, plus content built by a producer callback. Each test works in a fresh
 * scratch folder and ends by listing what that folder holds, so a temporary file left behind shows
 * up as an extra name. The byte-buffer cases all go through one helper that writes the same fixed
 * payload. Links are inspected with lstat, so a link is seen as itself and not as what it names.
 */
#include "tests/support/ScratchFolder.h"
#include "tests/tools/FifoReader.h"
#include "tools/support/SafeFileWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using aurelo::SafeFileWriter;

// The same 100000 bytes go into every write, so each content check compares against one known
// value; being a namespace-level object also lets the capture-less producer lambdas below reach
// it.
const std::string payload (100000, 'x');

// Each test gets its own folder under the "safe-writer" label; its names() listing is how
// leftovers are caught.
struct Folder : aurelo::test::ScratchFolder
{
    Folder() : ScratchFolder ("safe-writer") {}
};

// An unqualified alias of the static reader, so tests can write contentOf (file).
const auto contentOf = aurelo::test::ScratchFolder::contentOf;

// lstat does not follow the link, so a link to a missing file still counts; stat would report the
// target or fail.
bool isLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

// The false argument refuses to overwrite anything already at the link path; a false result means
// no link was made, so callers assert on it.
bool makeLink (const juce::File& link, const juce::File& target)
{
    return juce::File::createSymbolicLink (link, target.getFullPathName(), false);
}

// Every byte-buffer write in this file goes through here with the shared payload.
juce::Result write (const juce::File& target)
{
    return SafeFileWriter::write (target, payload.data(), payload.size());
}

// Lists only the direct entries of one folder, files and subfolders alike. It is used where the
// target's parent is not the scratch root, as in the deep paths below.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray result;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        result.add (entry.getFile().getFileName());
    return result;
}

// Filesystem limits are in bytes, not characters, so lengths are counted in UTF-8: the two-byte
// letter below counts as 2.
size_t bytesOf (const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}
} // namespace

TEST (SafeFileWriter, NewAndExistingRegularFiles)
{
    Folder folder;
    const auto target = folder / "out.wav";

    ASSERT_TRUE (write (target).wasOk());
    EXPECT_EQ (contentOf (target), payload);
    // A single name means nothing was left beside the target after the first write.
    EXPECT_EQ (folder.names(), juce::StringArray ("out.wav"));

    // An existing file is replaced whole and keeps its permissions.
    ASSERT_TRUE (target.replaceWithText ("old"));
    // A non-default mode, so the check after the rewrite shows that the replacement carries over
    // the old file's permissions.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_TRUE (write (target).wasOk());
    EXPECT_EQ (contentOf (target), payload);
    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // The mask keeps the permission bits and drops the file-type bits that st_mode also holds.
    EXPECT_EQ (info.st_mode & 07777, 0640u);
    EXPECT_EQ (folder.names(), juce::StringArray ("out.wav"));
}

TEST (SafeFileWriter, RefusalsLeaveEverythingAsItWas)
{
    Folder folder;
    const auto directory = folder / "a folder";
    ASSERT_TRUE (directory.createDirectory());
    // The link points at a name that is never created, so it dangles.
    ASSERT_TRUE (makeLink (folder / "link", folder / "missing"));

    // Each target is paired with a phrase its error message must contain.
    struct Case { juce::File target; const char* reason; };
    const Case cases[] = {
        { directory, "is a folder" },
        { folder / "link", "symbolic link to nothing" },
        { (folder / "no such folder").getChildFile ("out.wav"), "does not exist" },
    };

    for (const auto& c : cases)
    {
        const auto result = write (c.target);
        EXPECT_TRUE (result.failed()) << c.target.getFullPathName();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
    }

    // Afterwards nothing was removed or replaced: the folder is still a folder, the link is still
    // a link, and its missing target was not created by following it.
    EXPECT_TRUE (directory.isDirectory());
    EXPECT_TRUE (isLink (folder / "link"));
    EXPECT_FALSE ((folder / "missing").exists());
    // Only the two entries made above remain, so no refused write left a temporary file.
    EXPECT_EQ (folder.names(), juce::StringArray ({ "a folder", "link" }));
}

// A link stays a link: the file it names gets the new content, a device it names
// is written through, and a write that fails leaves no trace.
TEST (SafeFileWriter, SymbolicLinksAreFollowed)
{
    Folder folder;
    ASSERT_TRUE ((folder / "take.wav").replaceWithText ("old"));
    ASSERT_TRUE (makeLink (folder / "latest.wav", folder / "take.wav"));
    ASSERT_TRUE (write (folder / "latest.wav").wasOk());
    EXPECT_TRUE (isLink (folder / "latest.wav"));
    EXPECT_EQ (contentOf (folder / "take.wav"), payload);

    // /dev/null accepts every write, so writing through the link succeeds and the link is kept.
    ASSERT_TRUE (makeLink (folder / "null", juce::File ("/dev/null")));
    EXPECT_TRUE (write (folder / "null").wasOk());
    EXPECT_TRUE (isLink (folder / "null"));

    // Writes to /dev/full fail with ENOSPC, whose message contains "No space", so this case checks
    // a write that fails after the open succeeds.
    ASSERT_TRUE (makeLink (folder / "full", juce::File ("/dev/full")));
    const auto result = write (folder / "full");
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("No space")) << result.getErrorMessage();

    struct stat info {};
    // /dev/null is still a character device, not a regular file put in its place.
    ASSERT_EQ (::stat ("/dev/null", &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));
    // Exactly the four names made by the test, so neither the good writes nor the failed one left
    // a temporary file.
    EXPECT_EQ (folder.names(), juce::StringArray ({ "full", "latest.wav", "null", "take.wav" }));
}

TEST (SafeFileWriter, NamedPipeIsWrittenThrough)
{
    Folder folder;
    const auto pipe = folder / "pipe";
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // The reader is set up before the write, because opening a FIFO for writing blocks until its
    // other end is open.
    aurelo::test::FifoReader reader (pipe);
    const auto result = write (pipe);

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    // finish() gives back everything the reader received, which must be the whole payload.
    EXPECT_EQ (reader.finish(), payload);
    struct stat info {};
    ASSERT_EQ (::stat (pipe.getFullPathName().toRawUTF8(), &info), 0);
    // The path is still a FIFO: it was written through, not replaced by a regular file.
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (folder.names(), juce::StringArray ("pipe"));
}

// Names of up to 255 bytes and paths of up to PATH_MAX - 1 are legal: the temporary
// file made beside such a target borrows only as much of its name as keeps its own
// name and path within those limits.
TEST (SafeFileWriter, NamesAndPathsAtTheirLongest)
{
    Folder folder;
    // One character stored as two UTF-8 bytes, so a name made of them reaches 255 bytes with only
    // 127 characters.
    const juce::String twoByteLetter (juce::CharPointer_UTF8 ("\xc3\xa9"));

    // Folders of 200-byte names until one more name of 100 to 255 bytes reaches PATH_MAX - 1.
    auto deep = folder.folder;
    // The room left for one more name is PATH_MAX - 1 minus the path so far, minus one byte for
    // the separator. While that exceeds 255, another 200-byte folder is added. For example, with
    // 400 bytes of room one more folder costs 201 and leaves 199, which ends the loop.
    while (PATH_MAX - 1 - bytesOf (deep.getFullPathName()) - 1 > 255)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 200));
    ASSERT_TRUE (deep.createDirectory());
    // The name length that brings path + "/" + name to exactly PATH_MAX - 1 bytes.
    const auto lastName = PATH_MAX - 1 - bytesOf (deep.getFullPathName()) - 1;
    // At least 100 bytes, so the last name is long in its own right and the temporary name must be
    // shortened for both limits at once.
    ASSERT_GE (lastName, 100u);

    const struct
    {
        const char* what;
        juce::File target;
    } cases[] = {
        { "a 250-byte name", (folder / "250").getChildFile (juce::String::repeatedString ("n", 246) + ".wav") },
        { "a 255-byte name", (folder / "255").getChildFile (juce::String::repeatedString ("n", 251) + ".wav") },
        { "a 255-byte name of two-byte letters", (folder / "letters").getChildFile (juce::String::repeatedString (twoByteLetter, 127) + "x") },
        { "a path of PATH_MAX - 1 bytes", deep.getChildFile (juce::String::repeatedString ("p", (int) lastName)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto parent = c.target.getParentDirectory();
        ASSERT_TRUE (parent.createDirectory());
        // Checks that the target itself is within the limits before the writer is blamed for a
        // failure.
        ASSERT_LE (bytesOf (c.target.getFileName()), 255u);
        ASSERT_LE (bytesOf (c.target.getFullPathName()), size_t { PATH_MAX - 1 });

        // New, then over an existing file.
        for (const bool targetExists : { false, true })
        {
            // The second pass creates the target first, so replacing an existing file is tested at
            // the same lengths.
            if (targetExists)
                std::ofstream (c.target.getFullPathName().toStdString()) << "old";
            const auto result = write (c.target);
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            // Compared with == so a mismatch does not print both 100000-byte strings.
            EXPECT_TRUE (contentOf (c.target) == payload);
            // Only the target remains in its parent, so the temporary file made beside it, however
            // shortened its name, is gone.
            EXPECT_EQ (namesIn (parent), juce::StringArray (c.target.getFileName()));
        }
    }
}

// Content made piece by piece: the producer may seek back (to complete a header), a
// regular file gets the finished content, a pipe gets it whole, and a producer that
// fails leaves the old file and no temporary file.
TEST (SafeFileWriter, ProducedContent)
{
    Folder folder;
    auto expected = payload;
    // After the producer runs, the content is the payload with its first 4 bytes overwritten by
    // "HEAD".
    expected.replace (0, 4, "HEAD");
    // pwrite at offset 0 needs a seekable descriptor, and pwrite fails on a pipe. Because the pipe
    // case below must succeed, the writer has to hand the producer something seekable even when
    // the target is a pipe.
    const SafeFileWriter::Producer produce = [] (int descriptor) {
        if (::write (descriptor, payload.data(), payload.size()) != static_cast<ssize_t> (payload.size())
            || ::pwrite (descriptor, "HEAD", 4, 0) != 4)
            return juce::Result::fail ("cannot write");
        return juce::Result::ok();
    };

    const auto target = folder / "out.wav";
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto written = SafeFileWriter::write (target, produce);
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
    EXPECT_EQ (contentOf (target), expected);

    const auto pipe = folder / "pipe";
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    aurelo::test::FifoReader reader (pipe);
    const auto piped = SafeFileWriter::write (pipe, produce);
    EXPECT_TRUE (piped.wasOk()) << piped.getErrorMessage();
    // The pipe receives the finished content, header included, not the bytes in the order the
    // producer wrote them.
    EXPECT_EQ (reader.finish(), expected);

    // The producer writes part of its content and then fails; the partial bytes must not reach the
    // target.
    const auto failed = SafeFileWriter::write (target, [] (int descriptor) {
        (void) ::write (descriptor, "partial", 7);
        return juce::Result::fail ("the samples ran out");
    });
    // The producer's reason is wrapped as "writing <path> failed: <reason>".
    EXPECT_EQ (failed.getErrorMessage(), "writing " + target.getFullPathName() + " failed: the samples ran out");
    EXPECT_EQ (contentOf (target), expected);
    // The old content survives and no temporary file remains beside the target.
    EXPECT_EQ (folder.names(), juce::StringArray ({ "out.wav", "pipe" }));
}
