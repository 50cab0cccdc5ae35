#include "MidiPerformance.h"

#include "StandardMidiFile.h"
#include "TempoMap.h"

#include <algorithm>
#include <sys/stat.h>

void MidiPerformance::clear()
{
    events.clear();
    endSeconds = 0.0;
    numNoteOns = 0;
    numTracks = 0;
    fileType = 0;
}

bool MidiPerformance::load (const juce::File& file, juce::String& error)
{
    clear();

    const auto path = file.getFullPathName();
    struct stat info = {};
    if (::stat (path.toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
    {
        error = "MIDI file does not exist: " + path;
        return false;
    }

    // A FIFO or a device would block the read or never end; only a file's bytes are read.
    if (!S_ISREG (info.st_mode))
    {
        error = path + " is not a regular file";
        return false;
    }
    if ((juce::int64) info.st_size > StandardMidiFile::maxFileBytes)
    {
        error = path + " is " + juce::String ((juce::int64) info.st_size) + " bytes long; MIDI files of more than " + juce::String (StandardMidiFile::maxFileBytes / (1024 * 1024)) + " MB are refused";
        return false;
    }

    juce::FileInputStream stream (file);
    if (!stream.openedOk())
    {
        error = "cannot read MIDI file " + path + ": " + stream.getStatus().getErrorMessage();
        return false;
    }

    // One byte more than the limit is read, so that a file that grew meanwhile is refused too.
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (ssize_t) StandardMidiFile::maxFileBytes + 1);
    return loadFromBytes (bytes.getData(), bytes.getSize(), path, error);
}

bool MidiPerformance::loadFromBytes (const void* data, size_t size, const juce::String& name, juce::String& error)
{
    clear();

    StandardMidiFile midi;
    juce::String reason;
    switch (midi.read (static_cast<const juce::uint8*> (data), size, reason))
    {
        case StandardMidiFile::Result::read:
            break;
        case StandardMidiFile::Result::notMidi:
            error = name + " is not a standard MIDI file, or it is damaged (" + reason + ")";
            return false;
        case StandardMidiFile::Result::beyondLimits:
            error = name + " " + reason;
            return false;
    }

    if (midi.getFileType() == 2)
    {
        error = name + " is a type 2 MIDI file (independent patterns); only types 0 and 1 can be rendered";
        return false;
    }

    // Zero ticks per quarter note, or zero ticks per SMPTE frame, would divide by zero.
    const auto division = midi.getTimeDivision();
    if (division == 0 || (division < 0 && (division & 0xff) == 0))
    {
        error = name + " has an unusable time division (" + juce::String (division) + ")";
        return false;
    }

    // The events come track after track, each track in tick order: a stable sort by tick
    // merges the tracks and keeps simultaneous events in track order, then file order. The
    // tempo map's marks are merged alike.
    std::vector<const StandardMidiFile::Event*> channelEvents;
    std::vector<TempoMap::Mark> marks;
    for (const auto& event : midi.getEvents())
    {
        if (event.kind == StandardMidiFile::Event::Kind::channel)
            channelEvents.push_back (&event);
        else
            marks.push_back ({ event.tick, event.kind == StandardMidiFile::Event::Kind::tempo, event.microsecondsPerQuarter });
    }

    std::stable_sort (channelEvents.begin(), channelEvents.end(), [] (const auto* a, const auto* b)
                      { return a->tick < b->tick; });
    std::stable_sort (marks.begin(), marks.end(), [] (const auto& a, const auto& b)
                      { return a.tick < b.tick; });

    TempoMap tempoMap (division, std::move (marks));
    events.reserve (channelEvents.size());

    for (const auto* event : channelEvents)
    {
        const auto seconds = tempoMap.secondsAt (event->tick);
        juce::MidiMessage message (event->bytes.data(), event->numBytes, seconds);
        if (message.isNoteOn (false))
            ++numNoteOns;
        events.push_back ({ seconds, std::move (message) });
    }

    endSeconds = tempoMap.secondsAt (midi.getLastTick());
    numTracks = midi.getNumTracks();
    fileType = midi.getFileType();
    return true;
}
