#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Standard MIDI files made on the fly, for the tests of the programs that read them. */
namespace testsupport
{
/** One note event of a generated MIDI file, in ticks. */
struct MidiNote
{
    int track = 0;
    int tick = 0;
    int note = 50;
    int velocity = 100;
    int lengthTicks = 120;
};

/** One tempo change, in ticks and microseconds per quarter note. */
struct TempoChange
{
    int tick = 0;
    int microsecondsPerQuarter = 500000;
};

/** One controller message of a generated MIDI file, in ticks. */
struct MidiControl
{
    int track = 0;
    int tick = 0;
    int controller = 120; // All Sound Off
    int value = 0;
    int channel = 1;
};

/** A standard MIDI file with the notes (and the controller messages) on their tracks and the
    tempo map on track 0. */
void writeMidi (const juce::File& file, const std::vector<MidiNote>& notes, const std::vector<TempoChange>& tempi,
                int ticksPerQuarter = 480, int fileType = 1, const std::vector<MidiControl>& controls = {});
} // namespace testsupport
