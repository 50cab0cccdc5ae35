#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Turns a MIDI file's ticks into seconds through its tempo map, going forward in time: each
    question goes on from where the last one stopped, so converting every event of a file costs
    one pass over its events and one over its tempo changes together, however many there are.

    The arithmetic is juce::MidiFile::convertTimestampTicksToSeconds's, step for step, so that
    every event lands on the very same double: the time is summed from one mark of the map to
    the next (tempo and time-signature events alike), starting at 120 beats per minute, and
    marks at one tick take effect together, the last tempo among them winning. */
class TempoMap
{
public:
    struct Mark
    {
        juce::int64 tick = 0;
        bool setsTempo = false;         // false for a mark that changes no tempo (time signature)
        int microsecondsPerQuarter = 0; // when setsTempo
    };

    /** marks in tick order, those at one tick in the order of their tracks and then of the
        file (a stable sort of the tracks' marks, taken track after track). */
    TempoMap (short timeDivision, std::vector<Mark> marks);

    /** The time of a tick, in seconds from the start. Ticks must be asked in ascending order
        (equal ticks may repeat). */
    double secondsAt (juce::int64 tick) noexcept;

private:
    const short timeDivision;
    const std::vector<Mark> marks;
    const double secondsPerTickUnit; // one tick at one second per quarter note
    size_t next = 0;                 // the first mark not yet passed
    double lastMarkTick = 0.0, secondsAtLastMark = 0.0;
    double secondsPerTick;
    juce::int64 lastTickAsked = 0;
};
