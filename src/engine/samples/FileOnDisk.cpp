#include "FileOnDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace
{
/** A sparse file with this many holes in its data counts nothing after the last one seen: real
    recordings have none, and a file with thousands must not cost a system call for each. */
constexpr int maxDataRunsCounted = 4096;
} // namespace

namespace FileOnDisk
{
bool isRegularFile (const juce::File& file)
{
    struct stat info = {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::String readForCheck (const juce::File& file, const std::function<void (juce::InputStream&)>& check)
{
    if (!isRegularFile (file))
        return "not a regular file";

    juce::FileInputStream in (file);
    if (!in.openedOk())
        return "cannot be opened";

    juce::BufferedInputStream buffered (in, 4096);
    check (buffered);
    return {};
}

juce::int64 dataBytes (const juce::File& file, juce::int64 start, juce::int64 end, juce::int64 enough)
{
    if (end <= start)
        return 0;

    // Non-blocking, in case the file was swapped for a FIFO since it was looked at.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return end - start;

    juce::int64 held = 0;
    auto position = start;

    for (int run = 0; position < end && held < enough && run < maxDataRunsCounted; ++run)
    {
        const auto dataBegins = (juce::int64)::lseek (fd, (off_t) position, SEEK_DATA);
        if (dataBegins < 0)
        {
            if (errno != ENXIO) // ENXIO: nothing but a hole up to the end of the file
                held += end - position;
            break;
        }

        if (dataBegins >= end)
            break;

        auto holeBegins = (juce::int64)::lseek (fd, (off_t) dataBegins, SEEK_HOLE);
        if (holeBegins < 0 || holeBegins > end)
            holeBegins = end;

        held += holeBegins - dataBegins;
        position = holeBegins;
    }

    ::close (fd);
    return held;
}
} // namespace FileOnDisk
