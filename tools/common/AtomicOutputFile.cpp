/*
 * Builds the output in a temporary file beside the target and gives it the target's name only
 * after its bytes are synced. Control runs from open(), which checks the target and creates the
 * temporary file, through the stream of createStream() to commit(), which syncs, closes and moves
 * it. Stream and object share one Sink: the stream records its first errno there, and commit()
 * refuses to save when one is set. The temporary paths of the whole process sit in one
 * mutex-guarded list, which removeTemporaryFiles() empties.
 */
#include "AtomicOutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
juce::String describeErrno (int errorNumber)
{
    return juce::String (std::strerror (errorNumber));
}

/** Writes straight to a file descriptor; remembers the first failure in the sink. */
class DescriptorOutputStream final : public juce::OutputStream
{
public:
    // Both references point into the owner's Sink, so the stream must not outlive that object.
    // Once the owner sets the descriptor to -1, further writes fail.
    DescriptorOutputStream (int& descriptor, int& firstErrno)
        : fd (descriptor)
        , failure (firstErrno)
    {
    }

    // Nothing to do: write() keeps no buffer of its own, and commit() does the fsync.
    void flush() override {}

    bool setPosition (juce::int64 newPosition) override
    {
        if (failure != 0)
            return false;

        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        {
            failure = errno;
            return false;
        }
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        if (failure != 0)
            return false;

        auto* bytes = static_cast<const char*> (data);
        // The kernel may take only part of a block: if 4096 of 10000 bytes are written, the next
        // pass sends the remaining 5904. An interrupted call is repeated and does not count as a
        // failure.
        while (numBytes > 0)
        {
            const auto written = ::write (fd, bytes, numBytes);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                failure = errno;
                return false;
            }
            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }
        return true;
    }

private:
    int& fd;
    int& failure;
    juce::int64 position = 0;
};

/** The temporary files of every open object, so that an emergency exit can remove them. Held
    while a temporary file is created, moved into place or removed, so that none of them is
    half done when the list is used. */
struct TemporaryFiles
{
    std::mutex lock;
    std::vector<std::string> paths;

    // Neither add() nor remove() locks; the caller must already hold the lock, which one thread
    // cannot take twice.
    void add (const juce::File& file) { paths.push_back (file.getFullPathName().toStdString()); }
    void remove (const juce::File& file) { paths.erase (std::remove (paths.begin(), paths.end(), file.getFullPathName().toStdString()), paths.end()); }

    static TemporaryFiles& get()
    {
        static TemporaryFiles files;
        return files;
    }
};

void syncFolder (const juce::File& folder)
{
    // Makes the rename itself durable; a failure here does not undo a complete file.
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

AtomicOutputFile::~AtomicOutputFile()
{
    discard();
}

bool AtomicOutputFile::checkTarget (const juce::File& target, bool overwrite, juce::String& error)
{
    const auto path = target.getFullPathName();

    // stat follows links: a link to a device is refused like the device.
    struct stat info = {};
    // Any failure of stat counts as "does not exist", so a link whose destination is missing
    // passes this check too.
    const auto exists = ::stat (path.toRawUTF8(), &info) == 0;

    if (exists && S_ISDIR (info.st_mode))
    {
        error = path + " is a folder";
        return false;
    }
    if (exists && !S_ISREG (info.st_mode))
    {
        error = path + " is not a regular file (a device, a FIFO or a socket); it is never replaced";
        return false;
    }
    if (exists && !overwrite)
    {
        error = path + " already exists";
        return false;
    }

    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
    {
        error = "the folder " + folder.getFullPathName() + " does not exist";
        return false;
    }

    // Found now rather than when the finished file is moved into place.
    const auto nameBytes = (long) std::strlen (target.getFileName().toRawUTF8());
    // The limit is in bytes, not characters: 200 letters of two bytes each are 400 bytes and
    // exceed a limit of 255. A result of -1 (no limit, or an error) skips the test.
    const auto nameLimit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    if (nameLimit > 0 && nameBytes > nameLimit)
    {
        error = "the name " + target.getFileName() + " is too long: " + juce::String ((juce::int64) nameBytes) + " bytes, where the folder allows " + juce::String ((juce::int64) nameLimit);
        return false;
    }

    return true;
}

bool AtomicOutputFile::open (const juce::File& targetFile, bool overwriteExisting, juce::String& error)
{
    // Reopening drops an unfinished earlier file first. If a later step here fails, the descriptor
    // stays -1 and commit() reports that nothing was opened.
    discard();
    target = targetFile;
    overwrite = overwriteExisting;

    if (!checkTarget (target, overwrite, error))
        return false;

    // A hidden name in the same folder, so that the final rename never crosses file systems;
    // short, so that it fits wherever the target's name fits.
    const auto folder = target.getParentDirectory();
    std::random_device entropy;
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        // Two 32-bit draws make one 64-bit number, padded so that the name's length is constant:
        // 0x1f becomes 000000000000001f.
        const auto suffix = juce::String::toHexString ((juce::int64) (((juce::uint64) entropy() << 32) | entropy())).paddedLeft ('0', 16);
        const auto candidate = folder.getChildFile (".vorlune-" + suffix + ".part");
        auto& temporaryFiles = TemporaryFiles::get();
        // Taken before the file is created: otherwise removeTemporaryFiles() could run between
        // creation and add() and miss it.
        const std::lock_guard<std::mutex> guard (temporaryFiles.lock);
        // O_EXCL makes an existing name fail with EEXIST instead of being reused, which leads to
        // another attempt. The mode, reduced by the umask, is also that of the saved file, since
        // moving it keeps the same inode.
        const auto fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            temporary = candidate;
            temporaryFiles.add (temporary);
            sink = Sink { fd, 0 };
            return true;
        }
        if (errno != EEXIST)
        {
            error = "cannot create a file in " + folder.getFullPathName() + ": " + describeErrno (errno);
            return false;
        }
    }

    error = "cannot find a free temporary name in " + folder.getFullPathName();
    return false;
}

std::unique_ptr<juce::OutputStream> AtomicOutputFile::createStream()
{
    // Needs a successful open() before it. Two streams at once would share the descriptor's file
    // offset while each counts its own position.
    jassert (sink.fd >= 0);
    return std::make_unique<DescriptorOutputStream> (sink.fd, sink.firstErrno);
}

bool AtomicOutputFile::commit (juce::String& error)
{
    if (sink.fd < 0)
    {
        error = "nothing to save: the output file was not opened";
        return false;
    }

    // The error number comes in by value and the text is built before discard(), whose system
    // calls may change errno.
    const auto fail = [this, &error] (const juce::String& what, int errorNumber)
    {
        error = what + target.getFullPathName() + ": " + describeErrno (errorNumber);
        discard();
        return false;
    };

    if (sink.firstErrno != 0)
        return fail ("could not write ", sink.firstErrno);

    // Must come before the move: after a crash, the target's name could otherwise refer to a file
    // whose data never reached the disk.
    if (::fsync (sink.fd) != 0)
        return fail ("could not write ", errno);

    const auto fd = sink.fd;
    // Cleared before close, so that discard() does not close the same number again after a
    // failure; another thread may have been given it by then.
    sink.fd = -1;
    if (::close (fd) != 0)
        return fail ("could not write ", errno);

    bool moved = false;
    {
        auto& temporaryFiles = TemporaryFiles::get();
        const std::lock_guard<std::mutex> guard (temporaryFiles.lock);
        // The move and the removal from the list happen under one lock, so an emergency exit sees
        // the file either as temporary or as saved.
        moved = moveIntoPlace (error);
        if (moved)
            temporaryFiles.remove (temporary);
    }
    // Runs after the guard is released, because discard() locks the same mutex.
    if (!moved)
    {
        discard();
        return false;
    }

    temporary = juce::File();
    syncFolder (target.getParentDirectory());
    return true;
}

// Expects the caller to hold the list's lock. On failure it only sets the error; commit() then
// removes the temporary file.
bool AtomicOutputFile::moveIntoPlace (juce::String& error)
{
    const auto failed = [this, &error] (int errorNumber)
    {
        error = "could not save " + target.getFullPathName() + ": " + describeErrno (errorNumber);
        return false;
    };

    const auto from = temporary.getFullPathName();
    const auto to = target.getFullPathName();

    if (overwrite)
    {
        // Whatever appeared under the name while the file was written is checked again: a
        // device or a FIFO is still never replaced.
        if (!checkTarget (target, true, error))
            return false;
        // rename replaces the name in one step, so a reader finds either the old file or the new
        // one. If the target is a link to a regular file, the link itself is replaced, not the
        // file it points to.
        if (::rename (from.toRawUTF8(), to.toRawUTF8()) != 0)
            return failed (errno);
    }
    else if (::link (from.toRawUTF8(), to.toRawUTF8()) == 0)
    {
        ::unlink (from.toRawUTF8());
    }
    else
    {
        // Kept at once, since later calls may overwrite errno.
        const auto linkErrno = errno;
        if (linkErrno == EEXIST)
        {
            error = to + " already exists";
            return false;
        }

        // File systems without hard links: check, then rename (a narrow race, but no loss of
        // a file that existed when the check ran).
        const bool noHardLinks = linkErrno == EPERM || linkErrno == EOPNOTSUPP || linkErrno == ENOSYS || linkErrno == EMLINK;
        if (!noHardLinks)
            return failed (linkErrno);
        if (target.exists())
        {
            error = to + " already exists";
            return false;
        }
        if (::rename (from.toRawUTF8(), to.toRawUTF8()) != 0)
            return failed (errno);
    }

    return true;
}

juce::String AtomicOutputFile::getWriteError() const
{
    return sink.firstErrno != 0 ? describeErrno (sink.firstErrno) : juce::String();
}

// Can be called repeatedly: each part runs only while there is something to release. The recorded
// write error stays, so getWriteError() still answers until the next successful open() resets it.
void AtomicOutputFile::discard()
{
    if (sink.fd >= 0)
    {
        ::close (sink.fd);
        sink.fd = -1;
    }
    if (temporary != juce::File())
    {
        auto& temporaryFiles = TemporaryFiles::get();
        const std::lock_guard<std::mutex> guard (temporaryFiles.lock);
        ::unlink (temporary.getFullPathName().toRawUTF8());
        temporaryFiles.remove (temporary);
        temporary = juce::File();
    }
}

void AtomicOutputFile::removeTemporaryFiles() noexcept
{
    // Waits for a creation or move in progress, so it must not be called from a signal handler or
    // by a thread holding the lock. Descriptors stay open; only the names go, and a later commit()
    // of such an object fails.
    auto& temporaryFiles = TemporaryFiles::get();
    const std::lock_guard<std::mutex> guard (temporaryFiles.lock);
    for (const auto& path : temporaryFiles.paths)
        ::unlink (path.c_str());
    temporaryFiles.paths.clear();
}
