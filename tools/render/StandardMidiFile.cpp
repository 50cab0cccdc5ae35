#include "StandardMidiFile.h"

namespace
{
juce::uint32 readBigEndian32 (const juce::uint8* d) noexcept
{
    return ((juce::uint32) d[0] << 24) | ((juce::uint32) d[1] << 16) | ((juce::uint32) d[2] << 8) | (juce::uint32) d[3];
}

int readBigEndian16 (const juce::uint8* d) noexcept
{
    return (d[0] << 8) | d[1];
}

bool isChunk (const juce::uint8* d, const char* name) noexcept
{
    return std::memcmp (d, name, 4) == 0;
}

/** Reads a variable-length quantity of at most four bytes (the format's largest, 0x0fffffff)
    at pos, advancing pos; false when it runs past the end or goes on for a fifth byte. */
bool readVariableLength (const juce::uint8* data, size_t size, size_t& pos, juce::uint32& value) noexcept
{
    value = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (pos >= size)
            return false;
        const auto byte = data[pos++];
        value = (value << 7) | (byte & 0x7fu);
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

/** Data bytes after the status byte of a channel message. */
int channelDataBytes (juce::uint8 status) noexcept
{
    const auto kind = status & 0xf0;
    return (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
}

/** Data bytes after a system common or real-time status byte, which a file should not hold
    but which are read over as a live stream would (song position 2, song select and time code
    1, the rest none). */
int systemDataBytes (juce::uint8 status) noexcept
{
    switch (status)
    {
        case 0xf2:
            return 2;
        case 0xf1:
        case 0xf3:
            return 1;
        default:
            return 0;
    }
}

constexpr juce::uint8 metaStatus = 0xff;
constexpr juce::uint8 metaEndOfTrack = 0x2f;
constexpr juce::uint8 metaTempo = 0x51;
constexpr juce::uint8 metaTimeSignature = 0x58;
} // namespace

StandardMidiFile::Result StandardMidiFile::read (const juce::uint8* data, size_t size, juce::String& reason)
{
    fileType = 0;
    numTracks = 0;
    timeDivision = 0;
    lastTick = 0;
    numEventsRead = 0;
    events.clear();

    if ((juce::int64) size > maxFileBytes)
    {
        reason = "is " + juce::String ((juce::int64) size) + " bytes long; MIDI files of more than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB are refused";
        return Result::beyondLimits;
    }

    size_t pos = 0;

    // A RIFF MIDI file (.rmi) wraps the standard file: its header follows within a few words.
    if (size >= 4 && isChunk (data, "RIFF"))
    {
        for (size_t word = 1; word <= 8 && (word + 1) * 4 <= size; ++word)
        {
            if (isChunk (data + word * 4, "MThd"))
            {
                pos = word * 4;
                break;
            }
        }
    }

    if (size - pos < 14 || !isChunk (data + pos, "MThd"))
    {
        reason = "it has no MIDI file header";
        return Result::notMidi;
    }

    const auto headerLength = readBigEndian32 (data + pos + 4);
    if (headerLength < 6 || headerLength > size - pos - 8)
    {
        reason = "its header is damaged";
        return Result::notMidi;
    }

    fileType = readBigEndian16 (data + pos + 8);
    const auto declaredTracks = readBigEndian16 (data + pos + 10);
    timeDivision = (short) readBigEndian16 (data + pos + 12);
    pos += 8 + headerLength;

    if (fileType > 2)
    {
        reason = "its header names an unknown format (" + juce::String (fileType) + ")";
        return Result::notMidi;
    }
    if (fileType == 0 && declaredTracks != 1)
    {
        reason = "it is of type 0 but claims " + juce::String (declaredTracks) + " tracks";
        return Result::notMidi;
    }

    while (numTracks < declaredTracks)
    {
        if (size - pos < 8)
        {
            reason = "it ends after " + juce::String (numTracks) + " of its " + juce::String (declaredTracks) + " tracks";
            return Result::notMidi;
        }

        const auto chunkLength = readBigEndian32 (data + pos + 4);
        const auto isTrack = isChunk (data + pos, "MTrk");
        pos += 8;

        if (chunkLength > size - pos)
        {
            reason = "track " + juce::String (numTracks + 1) + " is cut short (it claims " + juce::String ((juce::int64) chunkLength) + " bytes, " + juce::String ((juce::int64) (size - pos)) + " remain)";
            return Result::notMidi;
        }

        // Chunks of other kinds are the format's way of extending itself: they are skipped.
        if (isTrack)
        {
            if (const auto result = readTrack (data + pos, chunkLength, numTracks, reason); result != Result::read)
                return result;
            ++numTracks;
        }
        pos += chunkLength;
    }

    return Result::read;
}

StandardMidiFile::Result StandardMidiFile::readTrack (const juce::uint8* data, size_t size, int track, juce::String& reason)
{
    const auto damaged = [&reason, track] (const juce::String& what)
    {
        reason = "track " + juce::String (track + 1) + ": " + what;
        return Result::notMidi;
    };

    size_t pos = 0;
    juce::int64 tick = 0;
    juce::uint8 runningStatus = 0;

    while (pos < size)
    {
        juce::uint32 delta = 0;
        if (!readVariableLength (data, size, pos, delta))
            return damaged ("a time step runs past its end or over four bytes");
        if (pos >= size)
            return damaged ("it ends after a time step, without an event");

        if (++numEventsRead > maxEvents)
        {
            reason = "holds more than " + juce::String (maxEvents) + " events, the most that can be rendered";
            return Result::beyondLimits;
        }

        tick += delta; // at most maxEvents steps of 2^28: far inside 64 bits
        lastTick = juce::jmax (lastTick, tick);

        Event event;
        event.tick = tick;
        event.track = track;

        auto status = data[pos];
        if (status >= 0x80)
            ++pos;
        else if (runningStatus != 0)
            status = runningStatus; // the byte is the first data byte of a repeated status
        else
            return damaged ("a data byte comes without a status byte");

        if (status < 0xf0)
        {
            const auto numData = channelDataBytes (status);
            if (size - pos < (size_t) numData)
                return damaged ("its last event is cut short");

            event.kind = Event::Kind::channel;
            event.numBytes = (juce::uint8) (1 + numData);
            event.bytes[0] = status;
            for (int i = 0; i < numData; ++i)
            {
                if (data[pos + (size_t) i] >= 0x80)
                    return damaged ("a status byte stands where a data byte belongs");
                event.bytes[(size_t) i + 1] = data[pos + (size_t) i];
            }
            pos += (size_t) numData;
            runningStatus = status;
            events.push_back (event);
            continue;
        }

        if (status == 0xf0 || status == 0xf7)
        {
            // System exclusive, or an escape: a length, then that many bytes, skipped.
            juce::uint32 length = 0;
            if (!readVariableLength (data, size, pos, length) || length > size - pos)
                return damaged ("a system exclusive event is cut short");
            pos += length;
            continue;
        }

        if (status == metaStatus)
        {
            if (pos >= size)
                return damaged ("a meta event is cut short");
            const auto type = data[pos++];
            juce::uint32 length = 0;
            if (!readVariableLength (data, size, pos, length) || length > size - pos)
                return damaged ("a meta event is cut short");

            const auto* body = data + pos;
            pos += length;

            if (type == metaEndOfTrack)
                return Result::read; // whatever follows in the chunk is not part of the track

            if (type == metaTempo || type == metaTimeSignature)
            {
                // Both mark the tempo map (the timing is worked out from one mark to the next);
                // only a tempo event with its three bytes changes the tempo.
                if (type == metaTempo && length >= 3)
                {
                    event.kind = Event::Kind::tempo;
                    event.microsecondsPerQuarter = (body[0] << 16) | (body[1] << 8) | body[2];
                }
                else
                {
                    event.kind = Event::Kind::tempoMark;
                }
                events.push_back (event);
            }
            continue;
        }

        // System common and real-time messages have no place in a file; they are read over.
        const auto numData = (size_t) systemDataBytes (status);
        if (size - pos < numData)
            return damaged ("its last event is cut short");
        pos += numData;
    }

    return Result::read;
}
