/*
 * Turns lists of notes, tempo changes and controller messages into a standard MIDI file. Events
 * are first sorted into one sequence per track, then the sequences are put in time order and
 * written out together.
 */
#include "MidiFiles.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace testsupport
{
void writeMidi (const juce::File& file, const std::vector<MidiNote>& notes, const std::vector<TempoChange>& tempi,
                int ticksPerQuarter, int fileType, const std::vector<MidiControl>& controls)
{
    // The highest track index used sets the count, so a track skipped in between is written empty;
    // track 0 exists even without notes, for the tempo map.
    int numTracks = 1;
    for (const auto& n : notes)
        numTracks = juce::jmax (numTracks, n.track + 1);
    for (const auto& c : controls)
        numTracks = juce::jmax (numTracks, c.track + 1);

    std::vector<juce::MidiMessageSequence> tracks ((size_t) numTracks);
    for (const auto& t : tempi)
    {
        auto m = juce::MidiMessage::tempoMetaEvent (t.microsecondsPerQuarter);
        m.setTimeStamp (t.tick);
        tracks[0].addEvent (m);
    }
    for (const auto& n : notes)
    {
        tracks[(size_t) n.track].addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), n.tick);
        tracks[(size_t) n.track].addEvent (juce::MidiMessage::noteOff (1, n.note), n.tick + n.lengthTicks);
    }
    for (const auto& c : controls)
        tracks[(size_t) c.track].addEvent (juce::MidiMessage::controllerEvent (c.channel, c.controller, c.value), c.tick);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    for (auto& track : tracks)
    {
        track.sort();
        track.updateMatchedPairs();
        midi.addTrack (track);
    }

    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out, fileType);
}
} // namespace testsupport
