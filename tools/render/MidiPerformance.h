#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A standard MIDI file (type 0 or 1) as one time line: every track merged, every time stamp
    turned into seconds through the file's tempo map.

    Loading costs time in proportion to the file's events (n log n for the merge of the
    tracks), whatever they hold: many events at one tick or many tempo changes cost no more
    than as many notes. The limits of StandardMidiFile apply: at most
    StandardMidiFile::maxEvents events and StandardMidiFile::maxFileBytes bytes. */
class MidiPerformance
{
public:
    struct Event
    {
        double seconds = 0.0;
        juce::MidiMessage message;
    };

    /** False with an error text when the file cannot be read, is no regular file, is no
        standard MIDI file (or a damaged one), is of type 2, has an unusable time division, or
        is beyond the limits. */
    bool load (const juce::File& file, juce::String& error);

    /** The same for the bytes of a file; name stands for the file in error texts. */
    bool loadFromBytes (const void* data, size_t size, const juce::String& name, juce::String& error);

    /** The channel messages (no meta events, no system exclusive), in time order; events at
        the same time keep their track order, then their order within the track. */
    const std::vector<Event>& getEvents() const noexcept { return events; }

    /** Time of the last event of any kind, meta events (such as the end of a track) included. */
    double getEndSeconds() const noexcept { return endSeconds; }

    int getNumNoteOns() const noexcept { return numNoteOns; }
    int getNumTracks() const noexcept { return numTracks; }
    int getFileType() const noexcept { return fileType; }

private:
    void clear();

    std::vector<Event> events;
    double endSeconds = 0.0;
    int numNoteOns = 0;
    int numTracks = 0;
    int fileType = 0;
};
