#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** What a reader sees of a checked sample file: a canonical header, written by the file's check
    from the fields it checked, followed by the file's audio bytes (one range of the file, which
    the check found). The reader never sees the file's own header, its metadata, or a size that
    lies: only what was checked. */
class CheckedStream final : public juce::InputStream
{
public:
    /** A stream of the header and numDataBytes of the file from dataStart on; null when the file
        can no longer be opened. The file is read through a buffer of readBlockSize bytes. */
    static std::unique_ptr<juce::InputStream> open (const juce::File& file, juce::MemoryBlock header, juce::int64 dataStart, juce::int64 numDataBytes);

    /** Readers ask for a few KB at a time; reading the file in larger blocks saves most of the
        system calls. Kept below malloc's default mmap threshold (128 KB), so that the block's
        memory is recycled from one file to the next instead of being mapped and faulted in anew
        each time. */
    static constexpr int readBlockSize = 64 * 1024;

    CheckedStream (std::unique_ptr<juce::InputStream> source, juce::int64 dataStartInSource, juce::MemoryBlock header, juce::int64 numDataBytes);

    juce::int64 getTotalLength() override { return (juce::int64) header.getSize() + dataBytes; }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destBuffer, int maxBytesToRead) override;

private:
    std::unique_ptr<juce::InputStream> source;
    const juce::int64 dataStart;
    const juce::MemoryBlock header;
    const juce::int64 dataBytes;
    juce::int64 position = 0;
};
