#include "MidiPerformance.h"

#include <algorithm>

bool MidiPerformance::load (const juce::File& file, juce::String& error)
{
    events.clear();
    endSeconds = 0.0;
    numNoteOns = 0;
    numTracks = 0;
    fileType = 0;

    const auto path = file.getFullPathName();
    if (!file.existsAsFile())
    {
        error = "MIDI file does not exist: " + path;
        return false;
    }

    juce::FileInputStream stream (file);
    if (!stream.openedOk())
    {
        error = "cannot read MIDI file " + path + ": " + stream.getStatus().getErrorMessage();
        return false;
    }

    juce::MidiFile midi;
    int type = -1;
    if (!midi.readFrom (stream, false, &type))
    {
        error = path + " is not a standard MIDI file, or it is damaged";
        return false;
    }

    if (type == 2)
    {
        error = path + " is a type 2 MIDI file (independent patterns); only types 0 and 1 can be rendered";
        return false;
    }

    // Zero ticks per quarter note, or zero ticks per SMPTE frame, would divide by zero.
    const auto division = midi.getTimeFormat();
    if (division == 0 || (division < 0 && (division & 0xff) == 0))
    {
        error = path + " has an unusable time division (" + juce::String (division) + ")";
        return false;
    }

    midi.convertTimestampTicksToSeconds();
    numTracks = midi.getNumTracks();
    fileType = type;

    for (int t = 0; t < numTracks; ++t)
    {
        const auto* track = midi.getTrack (t);
        for (const auto* holder : *track)
        {
            const auto& message = holder->message;
            const auto seconds = message.getTimeStamp();
            endSeconds = juce::jmax (endSeconds, seconds);

            if (message.isMetaEvent() || message.isSysEx())
                continue;

            if (message.isNoteOn (false))
                ++numNoteOns;
            events.push_back ({ seconds, message });
        }
    }

    // Tracks were appended in order and each track is in time order, so a stable sort keeps
    // simultaneous events in track order.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
                      { return a.seconds < b.seconds; });
    return true;
}
