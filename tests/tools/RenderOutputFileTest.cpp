/*
 * Checks that an output file shows up under its name complete or not at all. The tests open an
 * AtomicOutputFile for a target, write through its stream into a temporary file in the same
 * folder, then commit it or let it go out of scope. Target conditions are tested at both open and
 * commit, because another file can take the name in between. Most tests end by listing the folder,
 * which shows that no temporary file stays behind.
 */
#include "AtomicOutputFile.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace
{
// Writes the text as it stands, with no UTF-16 and no change of line endings. The stream is
// destroyed on return, which flushes it, so the bytes have left its buffer before the caller
// commits. The file must have been opened first.
bool writeText (AtomicOutputFile& file, const char* text)
{
    auto stream = file.createStream();
    return stream->writeText (text, false, false, nullptr);
}
} // namespace

TEST (RenderOutputFile, AppearsOnlyWhenCommitted)
{
    const TemporaryFolder scratch;
    const auto target = scratch / "out.wav";
    juce::String error;

    AtomicOutputFile file;
    ASSERT_TRUE (file.open (target, false, error)) << error;
    ASSERT_TRUE (writeText (file, "complete"));
    // All the text is written by now, yet the target's name is still unused.
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (file.getTemporaryFile().existsAsFile());
    EXPECT_EQ (file.getTemporaryFile().getParentDirectory(), scratch.get()); // same file system: rename is atomic

    ASSERT_TRUE (file.commit (error)) << error;
    EXPECT_EQ (target.loadFileAsString(), "complete");
    // The temporary name is gone too: the commit moved the file and did not copy it.
    EXPECT_EQ (scratch.listNames(), juce::StringArray { "out.wav" });
}

TEST (RenderOutputFile, LeavesNothingWhenAbandoned)
{
    const TemporaryFolder scratch;
    juce::String error;
    {
        AtomicOutputFile file;
        ASSERT_TRUE (file.open (scratch / "out.wav", false, error));
        writeText (file, "half");
    }
    // Leaving the block above destroyed the file without a commit, and that alone must remove the
    // half-written temporary file.
    EXPECT_TRUE (scratch.listNames().isEmpty());
}

TEST (RenderOutputFile, NeverReplacesAFileThatAppearedWhileWriting)
{
    const TemporaryFolder scratch;
    const auto target = scratch / "out.wav";
    juce::String error;

    AtomicOutputFile file;
    ASSERT_TRUE (file.open (target, false, error));
    writeText (file, "mine");
    // The name was free at open and is taken now, so the commit has to look again and must not
    // rely on the earlier answer.
    writeText (target, "theirs");

    EXPECT_FALSE (file.commit (error));
    EXPECT_TRUE (error.endsWith ("already exists")) << error;
    EXPECT_EQ (target.loadFileAsString(), "theirs");
    // Checked while the file object is still alive: the failed commit itself has removed the
    // temporary file.
    EXPECT_EQ (scratch.listNames(), juce::StringArray { "out.wav" });
}

TEST (RenderOutputFile, ReplacesOnlyWhenAllowed)
{
    const TemporaryFolder scratch;
    const auto target = scratch / "out.wav";
    writeText (target, "old");
    juce::String error;

    // Without permission to replace, an existing target is refused at open, before any audio would
    // be rendered for it.
    AtomicOutputFile refused;
    EXPECT_FALSE (refused.open (target, false, error));
    EXPECT_TRUE (error.endsWith ("already exists")) << error;

    AtomicOutputFile allowed;
    ASSERT_TRUE (allowed.open (target, true, error)) << error;
    writeText (allowed, "new");
    EXPECT_EQ (target.loadFileAsString(), "old"); // untouched until the commit
    ASSERT_TRUE (allowed.commit (error)) << error;
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (scratch.listNames(), juce::StringArray { "out.wav" });
}

TEST (RenderOutputFile, RefusesTargetsThatCannotBeWritten)
{
    const TemporaryFolder scratch;
    writeText (scratch / "plain", "x");
    (scratch / "folder").createDirectory();

    // In the last row the parent exists but is a plain file, which counts as a missing folder.
    const std::vector<std::pair<juce::File, const char*>> rows {
        { scratch / "folder", "is a folder" },
        { scratch / "missing/out.wav", "does not exist" },
        { scratch / "plain/out.wav", "does not exist" },
    };
    for (const auto& [target, message] : rows)
    {
        AtomicOutputFile file;
        juce::String error;
        // Replacing is allowed here, so the refusal cannot come from the rule about existing
        // files.
        EXPECT_FALSE (file.open (target, true, error)) << target.getFullPathName();
        EXPECT_TRUE (error.contains (message)) << error;
    }
    EXPECT_EQ (scratch.listNames(), (juce::StringArray { "folder", "plain" }));
}

// Only regular files are replaced: a device node or a FIFO (or a link to one) under the target's
// name stays what it is, even when replacing is allowed.
TEST (RenderOutputFile, NeverReplacesWhatIsNoRegularFile)
{
    const TemporaryFolder scratch;
    const auto fifo = scratch / "pipe.wav";
    // The FIFO is created but never opened by the test; opening one for writing would block until
    // a reader appears.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToFifo = scratch / "link.wav";
    // Called on the file the link points to; the argument is the link to create.
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, false));
    const auto linkToDevice = scratch / "null.wav";
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (linkToDevice, false));

    for (const auto& target : { fifo, linkToFifo, linkToDevice, juce::File ("/dev/null") })
    {
        SCOPED_TRACE (target.getFullPathName().toStdString());
        AtomicOutputFile file;
        juce::String error;
        EXPECT_FALSE (file.open (target, true, error));
        EXPECT_TRUE (error.contains ("is not a regular file")) << error;
        EXPECT_EQ (file.getTemporaryFile(), juce::File()); // nothing created, not even in /dev
    }

    // lstat looks at the name itself and does not follow links, so a FIFO swapped for something
    // else would be noticed.
    struct stat info = {};
    ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    ASSERT_EQ (::lstat ("/dev/null", &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));
    EXPECT_EQ (scratch.listNames(), (juce::StringArray { "link.wav", "null.wav", "pipe.wav" }));
}

// At open the name is free, so only the check at commit can find the FIFO, and permission to
// replace must not cover it.
TEST (RenderOutputFile, AFifoThatAppearsWhileWritingIsNotReplaced)
{
    const TemporaryFolder scratch;
    const auto target = scratch / "out.wav";
    juce::String error;

    AtomicOutputFile file;
    ASSERT_TRUE (file.open (target, true, error)) << error;
    writeText (file, "mine");
    ASSERT_EQ (::mkfifo (target.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_FALSE (file.commit (error));
    EXPECT_TRUE (error.contains ("is not a regular file")) << error;
    struct stat info = {};
    ASSERT_EQ (::lstat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (scratch.listNames(), juce::StringArray { "out.wav" });
}

// Every name the folder allows can be written: the temporary name is short whatever the
// target's; a longer name is refused before anything is written.
TEST (RenderOutputFile, WritesNamesUpToTheLongestTheFolderAllows)
{
    const TemporaryFolder scratch;
    // The longest file name, in bytes, that this folder's file system accepts.
    const auto longest = (int) ::pathconf (scratch.get().getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    // Keeps the lengths computed below positive and also catches the -1 that pathconf returns when
    // it has no limit to report.
    ASSERT_GT (longest, 20);

    // With a limit of 255 these are names of 241 and 255 characters, the ".wav" included. A
    // temporary name built by adding to the target's name could exceed the limit at the second.
    for (const auto length : { longest - 14, longest })
    {
        const auto target = scratch / (juce::String::repeatedString ("n", length - 4) + ".wav");
        AtomicOutputFile file;
        juce::String error;
        ASSERT_TRUE (file.open (target, false, error)) << length << ": " << error;
        writeText (file, "complete");
        ASSERT_TRUE (file.commit (error)) << length << ": " << error;
        EXPECT_EQ (target.loadFileAsString(), "complete");
    }

    AtomicOutputFile tooLong;
    juce::String error;
    // longest - 3 letters and the four of ".wav" make one character more than the limit.
    EXPECT_FALSE (tooLong.open (scratch / (juce::String::repeatedString ("n", longest - 3) + ".wav"), false, error));
    EXPECT_TRUE (error.contains ("is too long")) << error;
    // Just the two files from the loop; the refused name left no temporary file.
    EXPECT_EQ (scratch.listNames().size(), 2);
}
