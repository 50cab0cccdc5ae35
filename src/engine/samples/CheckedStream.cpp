/*
 * Joins a header held in memory and one range of a source into a single stream. Positions below
 * the header's size are served from memory, later ones from the source, which read() seeks afresh
 * each time, so position is the only state carried between calls.
 */
#include "CheckedStream.h"

#include <cstring>

std::unique_ptr<juce::InputStream> CheckedStream::open (const juce::File& file, juce::MemoryBlock header, juce::int64 dataStart, juce::int64 numDataBytes)
{
    auto source = std::make_unique<juce::FileInputStream> (file);
    if (!source->openedOk())
        return {};

    // The buffered stream takes over the released pointer and, given true, deletes it.
    auto buffered = std::make_unique<juce::BufferedInputStream> (source.release(), readBlockSize, true);
    return std::make_unique<CheckedStream> (std::move (buffered), dataStart, std::move (header), numDataBytes);
}

CheckedStream::CheckedStream (std::unique_ptr<juce::InputStream> sourceToUse, juce::int64 dataStartInSource, juce::MemoryBlock headerToShow, juce::int64 numDataBytes)
    : source (std::move (sourceToUse))
    , dataStart (dataStartInSource)
    , header (std::move (headerToShow))
    , dataBytes (numDataBytes)
{
}

bool CheckedStream::setPosition (juce::int64 newPosition)
{
    // Staying within the stream keeps the remaining count in read() from going negative.
    position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
    return true;
}

int CheckedStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    // With a 42-byte header, 1000 data bytes and position 1040, a request for 4096 bytes becomes
    // 2.
    auto remaining = (int) juce::jmin ((juce::int64) juce::jmax (0, maxBytesToRead), getTotalLength() - position);
    int done = 0;

    const auto headerSize = (juce::int64) header.getSize();

    if (remaining > 0 && position < headerSize)
    {
        const auto n = (int) juce::jmin ((juce::int64) remaining, headerSize - position);
        std::memcpy (dest, static_cast<const char*> (header.getData()) + position, (size_t) n);
        done += n;
        remaining -= n;
        position += n;
    }

    // A read that crosses the boundary continues here, with position now equal to headerSize.
    if (remaining > 0)
    {
        if (!source->setPosition (dataStart + (position - headerSize)))
            return done;

        // A file that shrank since it was checked gives a short read; the reader fills in zeros.
        const auto n = juce::jmax (0, source->read (dest + done, remaining));
        done += n;
        position += n;
    }

    return done;
}
