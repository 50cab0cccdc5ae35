#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** The events of a standard MIDI file, read straight from its bytes by the file format's rules.

    Reading costs time and memory in proportion to the file's size and its number of events,
    whatever the events say: a file is refused, with a reason, when it is larger than
    maxFileBytes, holds more than maxEvents events, or breaks the format (a chunk or an event
    cut short, a data byte with no status before it, a length field longer than four bytes).

    What is kept: channel messages (note-ons and everything else on a channel, running status
    resolved), the tempo and time-signature meta events that make up the tempo map, and the
    tick of every event. System exclusive and other meta events are skipped over by their
    lengths; a track ends at its end-of-track event or with its chunk. Chunks other than the
    header and the tracks are skipped. */
class StandardMidiFile
{
public:
    /** Larger files are refused before they are read: a real performance is a few hundred
        kilobytes, and even a million events fit in a few megabytes. */
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

    /** More events than this (in all tracks together, meta events included) are refused: far
        above any performance played or written by hand, and small enough that every later
        stage (tempo map, sorting, rendering) stays well under a second per step. */
    static constexpr int maxEvents = 1'000'000;

    struct Event
    {
        enum class Kind : juce::uint8
        {
            channel,   // a channel message: bytes[0 .. numBytes)
            tempo,     // a tempo change to microsecondsPerQuarter
            tempoMark, // a time-signature event, or a tempo event too short to hold one
        };

        juce::int64 tick = 0; // from the start of its track
        int track = 0;        // counted from 0 in file order
        Kind kind = Kind::channel;
        juce::uint8 numBytes = 0;
        std::array<juce::uint8, 3> bytes {};
        int microsecondsPerQuarter = 0;
    };

    enum class Result
    {
        read,
        notMidi,      // no standard MIDI file, or a damaged one: reason says what is wrong
        beyondLimits, // too large or too many events: reason says which limit, as a predicate
    };

    /** Reads the bytes of a whole file; anything but Result::read comes with the reason. */
    Result read (const juce::uint8* data, size_t size, juce::String& reason);

    int getFileType() const noexcept { return fileType; }
    int getNumTracks() const noexcept { return numTracks; }

    /** The header's time division: ticks per quarter note when positive; when negative, minus
        the SMPTE frames per second in the high byte and ticks per frame in the low byte. */
    short getTimeDivision() const noexcept { return timeDivision; }

    /** Every event kept, track after track, each track in file order (so in tick order). */
    const std::vector<Event>& getEvents() const noexcept { return events; }

    /** The largest tick of any event, kept or skipped. */
    juce::int64 getLastTick() const noexcept { return lastTick; }

private:
    Result readTrack (const juce::uint8* data, size_t size, int track, juce::String& reason);

    int fileType = 0;
    int numTracks = 0;
    short timeDivision = 0;
    juce::int64 lastTick = 0;
    int numEventsRead = 0;
    std::vector<Event> events;
};
