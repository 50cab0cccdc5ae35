// Writes the MIDI fuzzer's seed corpus: one small file for each construct a MIDI file may hold
// (running status, tempo and time-signature changes on several tracks, system exclusive and
// escapes, text events, SMPTE time, RIFF wrapping, unknown chunks, system messages, a track
// without its end event) and small versions of the files that once cost quadratic time.
//
//   vorlune_fuzz_midi_seeds FOLDER     (the committed corpus is tests/fuzz/midi/corpus)

#include "MidiFileBytes.h"

#include <iostream>

namespace
{
using midifile::Bytes;
using midifile::Track;

// Lays three note-ons of falling velocity 120 ticks apart, the later two in running status, then
// ends only the first note. No end event is added, so a caller can chain more events or
// endOfTrack.
Track someNotes (int note = 50)
{
    Track t;
    t.noteOn (0, note, 100).noteOn (120, note + 2, 60, 0, true).noteOn (120, note + 3, 30, 0, true);
    // The 0x80 message replaces the running status, so the velocity-0 note-on after it must write
    // its own 0x90.
    t.message (60, { 0x80, (std::uint8_t) note, 0 }).noteOn (0, note, 0, 0, false);
    return t;
}

// Each name becomes a file name in main, so a repeated name would overwrite an earlier seed.
std::vector<std::pair<const char*, Bytes>> seeds()
{
    std::vector<std::pair<const char*, Bytes>> all;

    all.push_back ({ "type0-notes-running-status", midifile::file (0, 480, { someNotes().endOfTrack (10) }) });

    {
        Track conductor;
        // Steps are relative: the tempo changes fall at ticks 0, 480 and 1440, the last on the
        // same tick as the 7/8 signature (denominator 2^3).
        conductor.tempo (0, 600000).timeSignature (0, 4, 2).meta (0, 0x03, { 'D', 'r', 'u', 'm' }).tempo (480, 400000).timeSignature (960, 7, 3).tempo (0, 900000).endOfTrack();
        Track drums = someNotes (50);
        // someNotes ends at tick 300, so this tempo lands at 540, between the conductor's changes
        // at 480 and 1440: a reader has to merge the tempo events of both tracks.
        drums.tempo (240, 500000).sysex (10, { 0x7e, 0x7f, 0x09, 0x01, 0xf7 }).noteOn (5, 53, 90).endOfTrack();
        Track more = someNotes (57);
        more.message (0, { 0xb0, 7, 100 }).message (0, { 0xc1, 12 }).message (30, { 0xe0, 0, 64 }).endOfTrack();
        all.push_back ({ "type1-three-tracks-tempo-map", midifile::file (1, 96, { conductor, drums, more }) });
    }

    // The high byte is the negated frame rate: 0xe7 is -25 and 0x28 is 40, giving 1000 ticks a
    // second.
    all.push_back ({ "smpte-25fps-40-ticks", midifile::file (0, 0xe728, { someNotes().endOfTrack() }) });
    all.push_back ({ "smpte-30fps-80-ticks", midifile::file (1, 0xe250, { someNotes(), someNotes (60).endOfTrack() }) });

    {
        const auto standard = midifile::file (0, 480, { someNotes().endOfTrack() });
        Bytes riff { 'R', 'I', 'F', 'F' };
        midifile::bigEndian (riff, (std::uint32_t) standard.size() + 12, 4);
        riff.insert (riff.end(), { 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a' });
        midifile::bigEndian (riff, (std::uint32_t) standard.size(), 4);
        riff.insert (riff.end(), standard.begin(), standard.end());
        all.push_back ({ "riff-wrapped", riff });
    }

    {
        auto bytes = midifile::file (0, 480, { someNotes().endOfTrack() });
        Bytes alien;
        midifile::chunk (alien, "XFIH", { 1, 2, 3, 4 });
        // The header chunk takes 14 bytes (type 4, length 4, body 6), so the foreign chunk lands
        // between it and the first track.
        bytes.insert (bytes.begin() + 14, alien.begin(), alien.end());
        all.push_back ({ "unknown-chunk", bytes });
    }

    {
        Track t;
        t.message (0, { 0xf2, 0x10, 0x20 }).message (0, { 0xf8 }).message (0, { 0xf3, 0x01 }).noteOn (10, 50, 80);
        // The escape's body starts with 0x90, which looks like a note-on; only its length of 2
        // tells a reader where the next event starts.
        t.sysex (0, { 0x90, 0x30 }, 0xf7).noteOn (10, 52, 80).endOfTrack();
        all.push_back ({ "system-messages-and-escapes", midifile::file (0, 480, { t }) });
    }

    {
        Track t = someNotes();
        // The same 480 ticks (five quarters) last no time at tempo 0 and about 84 seconds at
        // 0xffffff, the largest value three bytes hold.
        t.tempo (0, 0).noteOn (480, 50, 90).tempo (10, 0xffffff).noteOn (480, 50, 90);
        all.push_back ({ "extreme-tempi-no-end-of-track", midifile::file (0, 96, { t }) });
    }

    // Running status costs three bytes a note, so 2000 notes stay near 6 KB.
    all.push_back ({ "many-events-at-one-tick", midifile::manyEventsAtOneTick (2000) });
    all.push_back ({ "many-tempo-changes", midifile::manyTempoChanges (1000) });
    return all;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vorlune_fuzz_midi_seeds FOLDER\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    folder.createDirectory();
    for (const auto& [name, bytes] : seeds())
    {
        // Stops at the first failure, leaving the seeds already written in place.
        if (!midifile::write (folder.getChildFile (name), bytes))
        {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }
    }
    std::cout << "wrote " << seeds().size() << " seeds to " << folder.getFullPathName() << "\n";
    return 0;
}
