// How vorlune-render reads MIDI files: to the last bit as JUCE's own reader times them, in time
// linear in their events (n log n for merging tracks), and with a clear refusal for whatever
// breaks the format or the limits.

#include "MidiFileBytes.h"
#include "MidiFiles.h"
#include "MidiPerformance.h"
#include "StandardMidiFile.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
// The form both readers' results are brought to, so that JUCE's messages and the renderer's events
// can be compared one by one.
struct TimedMessage
{
    double seconds;
    std::vector<juce::uint8> bytes;

    // The times are compared with plain equality, without a tolerance, because the comparison has
    // to catch a difference in the last bit. A tolerance here would let rounding differences
    // through.
    bool operator== (const TimedMessage& other) const { return seconds == other.seconds && bytes == other.bytes; }
};

// GoogleTest prints a mismatch through this operator.
std::ostream& operator<< (std::ostream& os, const TimedMessage& m)
{
    // 17 is the number of decimal places; the default text of a double would show two times that
    // differ only in their last bits as equal.
    os << juce::String (m.seconds, 17) << " s:";
    // Without the cast to int each byte would be printed as a character.
    for (const auto b : m.bytes)
        os << " " << (int) b;
    return os;
}

/** The reference: juce::MidiFile reads the file and converts its times; the channel messages
    of all tracks, stably sorted by time, as the renderer used to take them. */
std::vector<TimedMessage> readWithJuce (const midifile::Bytes& bytes, double& endSeconds)
{
    // With false the stream keeps no copy and reads straight from the caller's bytes, which
    // outlive it here.
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    juce::MidiFile midi;
    // With false JUCE adds no note-offs of its own; added ones would show up as messages that the
    // file does not hold. A failure is only recorded, since the ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_TRUE (midi.readFrom (stream, false));
    // Until this call the time stamps are ticks, so it has to come before any of them is read as
    // seconds.
    midi.convertTimestampTicksToSeconds();

    std::vector<TimedMessage> messages;
    endSeconds = 0.0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& m = holder->message;
            // The end is taken before the filter below, so meta and system exclusive events count
            // towards it although they are not kept.
            endSeconds = juce::jmax (endSeconds, m.getTimeStamp());
            if (!m.isMetaEvent() && !m.isSysEx())
                messages.push_back ({ m.getTimeStamp(), { m.getRawData(), m.getRawData() + m.getRawDataSize() } });
        }
    }
    // The tracks were appended one after the other. At equal times a stable sort keeps that order,
    // and the file's order within a track; a plain sort could swap them and upset the comparison
    // by index.
    std::stable_sort (messages.begin(), messages.end(), [] (const auto& a, const auto& b)
                      { return a.seconds < b.seconds; });
    return messages;
}

// The renderer's side of the comparison. The events are taken in the order getEvents gives them
// and are not sorted here, so that their order is tested along with their times.
std::vector<TimedMessage> readWithPerformance (const midifile::Bytes& bytes, double& endSeconds)
{
    MidiPerformance performance;
    juce::String error;
    EXPECT_TRUE (performance.loadFromBytes (bytes.data(), bytes.size(), "test.mid", error)) << error;

    std::vector<TimedMessage> messages;
    for (const auto& e : performance.getEvents())
        messages.push_back ({ e.seconds, { e.message.getRawData(), e.message.getRawData() + e.message.getRawDataSize() } });
    endSeconds = performance.getEndSeconds();
    return messages;
}

/** Three tracks of random events: note-ons (some in running status), controllers, program
    changes and pitch bends, tempo changes on every track (some at one tick, some at the tick
    of other events), time signatures, system exclusive and text events. Note-offs are left
    out: JUCE's reader reorders a note-on after a note-off of its note at the same tick, which
    the renderer, which plays only note-ons, has no use for. */
midifile::Bytes randomFile (juce::Random& random, std::uint16_t division)
{
    // Every value is drawn from the caller's generator, so each call continues its sequence and
    // gives another file; an added or removed draw changes all that follow.
    std::vector<midifile::Track> tracks (3);
    for (auto& track : tracks)
    {
        // The status byte of the event just written if that was a note-on, otherwise 0 or 0xff,
        // which no note-on status equals. It starts afresh with each track, as running status does
        // not carry over.
        std::uint8_t lastStatus = 0;
        for (int i = 0; i < 400; ++i)
        {
            // One step in four is drawn from 0 to 1999 ticks, the others from 0 to 2, so many
            // events share a tick, within a track and across tracks, and the order of ties is put
            // to the test.
            const auto delta = (std::uint32_t) (random.nextInt (4) == 0 ? random.nextInt (2000) : random.nextInt (3));
            switch (random.nextInt (10))
            {
                case 0:
                    // From 200000 to 1699999 microseconds per quarter note, that is from 300 down
                    // to about 35 beats per minute.
                    track.tempo (delta, (std::uint32_t) (200000 + random.nextInt (1500000)));
                    lastStatus = 0xff; // running status is not used right after a meta event here
                    break;
                case 1:
                    track.timeSignature (delta, 3 + random.nextInt (5), 2);
                    lastStatus = 0xff;
                    break;
                case 2:
                    // The random byte stays below 128, since a set top bit would make it a status
                    // byte inside the message.
                    track.sysex (delta, { 0x43, 0x10, (std::uint8_t) random.nextInt (128), 0xf7 });
                    lastStatus = 0xff;
                    break;
                case 3:
                    track.meta (delta, 0x01, { 'h', 'i' });
                    lastStatus = 0xff;
                    break;
                case 4:
                    track.message (delta, { (std::uint8_t) (0xb0 | random.nextInt (16)), (std::uint8_t) random.nextInt (128), (std::uint8_t) random.nextInt (128) });
                    lastStatus = 0;
                    break;
                case 5:
                    // A program change carries one data byte, where the controller above carries
                    // two.
                    track.message (delta, { (std::uint8_t) (0xc0 | random.nextInt (16)), (std::uint8_t) random.nextInt (128) });
                    lastStatus = 0;
                    break;
                case 6:
                    track.message (delta, { 0xe2, (std::uint8_t) random.nextInt (128), (std::uint8_t) random.nextInt (128) });
                    lastStatus = 0;
                    break;
                // Takes 7, 8 and 9, so about three events in ten are note-ons and two in a row are
                // common enough to use running status.
                default:
                {
                    // Only channels 0 and 1 are used, so the status often equals the one before.
                    const auto status = (std::uint8_t) (0x90 | random.nextInt (2));
                    // The velocity runs from 1 to 127 and is never 0, because a note-on of
                    // velocity 0 means a note-off, which this file must not hold. The last
                    // argument asks for running status only directly after a note-on of the same
                    // channel.
                    track.noteOn (delta, 40 + random.nextInt (40), 1 + random.nextInt (127), status & 0x0f, status == lastStatus);
                    lastStatus = status;
                }
            }
        }
        // The track may end up to 499 ticks after its last event, so the end time is checked apart
        // from the time of the last message.
        track.endOfTrack ((std::uint32_t) random.nextInt (500));
    }
    // In format 1 the tracks sound together, so a tempo change on one of them also moves the later
    // events of the others.
    return midifile::file (1, division, tracks);
}
} // namespace

TEST (RenderMidiReading, TimesEveryEventToTheLastBitAsJucesReaderDoes)
{
    // The fixed seed makes a failing round come back on the next run.
    juce::Random random (20240611);
    // The first two are ticks per quarter note. With the top bit set, the high byte is the
    // negative frame rate and the low byte the ticks per frame: 0xe7 is -25 and 0x28 is 40, giving
    // 1000 ticks a second; 0xe250 gives 30 times 80, or 2400. Tempo changes do not affect the time
    // in these.
    for (const std::uint16_t division : { (std::uint16_t) 480, (std::uint16_t) 96, (std::uint16_t) 0xe728 /* 25 fps, 40 ticks */, (std::uint16_t) 0xe250 /* 30 fps, 80 ticks */ })
    {
        for (int round = 0; round < 5; ++round)
        {
            SCOPED_TRACE ("division " + std::to_string (division) + ", round " + std::to_string (round));
            const auto bytes = randomFile (random, division);

            double juceEnd = 0.0, end = 0.0;
            const auto expected = readWithJuce (bytes, juceEnd);
            const auto read = readWithPerformance (bytes, end);

            // Has to stop the test on a mismatch, as the loop below indexes both lists by the size
            // of one.
            ASSERT_EQ (read.size(), expected.size());
            for (size_t i = 0; i < read.size(); ++i)
                ASSERT_EQ (read[i], expected[i]) << "event " << i;
            EXPECT_EQ (end, juceEnd);
        }
    }
}

// Each row holds a file and the times of the note-ons that must come out of it. Apart from the row
// with a tempo change, a file has 120 beats per minute by default, so 480 ticks at 480 per quarter
// note are 0.5 s.
TEST (RenderMidiReading, ReadsWhatTheFormatAllows)
{
    const auto noteAt = [] (double seconds)
    { return std::vector<double> { seconds }; };

    midifile::Track plain;
    plain.noteOn (480, 50, 90).endOfTrack();
    const auto standard = midifile::file (0, 480, { plain }); // the note at 0.5 s

    struct Row
    {
        const char* name;
        midifile::Bytes bytes;
        std::vector<double> noteOnSeconds;
    };
    std::vector<Row> rows;

    rows.push_back ({ "plain", standard, noteAt (0.5) });
    {
        // A RIFF MIDI file (.rmi) wraps the standard one.
        midifile::Bytes riff { 'R', 'I', 'F', 'F' };
        // The 12 counts what stands between this field and the wrapped file: "RMID", "data" and
        // the data's length, four bytes each.
        midifile::bigEndian (riff, (std::uint32_t) standard.size() + 12, 4);
        riff.insert (riff.end(), { 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a' });
        midifile::bigEndian (riff, (std::uint32_t) standard.size(), 4);
        riff.insert (riff.end(), standard.begin(), standard.end());
        rows.push_back ({ "RIFF wrapped", riff, noteAt (0.5) });
    }
    {
        // A chunk of an unknown kind between the header and the track is skipped.
        auto bytes = standard;
        midifile::Bytes alien;
        midifile::chunk (alien, "XFIH", { 1, 2, 3 });
        // The header chunk takes 14 bytes: four of name, four of length and six of content. The
        // insertion therefore lands right before the track chunk.
        bytes.insert (bytes.begin() + 14, alien.begin(), alien.end());
        rows.push_back ({ "unknown chunk", bytes, noteAt (0.5) });
    }
    {
        // A header longer than six bytes: the rest of it is skipped.
        midifile::Bytes header;
        // Format 0, one track and 480 ticks per quarter note, then two bytes more than the usual
        // six.
        midifile::bigEndian (header, 0, 2);
        midifile::bigEndian (header, 1, 2);
        midifile::bigEndian (header, 480, 2);
        header.insert (header.end(), { 9, 9 });
        midifile::Bytes bytes;
        midifile::chunk (bytes, "MThd", header);
        midifile::chunk (bytes, "MTrk", plain.data);
        rows.push_back ({ "long header", bytes, noteAt (0.5) });
    }
    {
        midifile::Track noEnd;
        noEnd.noteOn (480, 50, 90);
        rows.push_back ({ "track without its end event", midifile::file (0, 480, { noEnd }), noteAt (0.5) });
    }
    {
        midifile::Track afterEnd;
        // The second note would come at 960 ticks, or 1.0 s; the expected list without it shows
        // that reading stops at the end event.
        afterEnd.noteOn (480, 50, 90).endOfTrack().noteOn (480, 51, 90);
        rows.push_back ({ "events after the end of the track", midifile::file (0, 480, { afterEnd }), noteAt (0.5) });
    }
    {
        midifile::Track shortTempo;
        // A tempo takes three bytes. This event has one, so it must leave the default tempo in
        // force and the note at 0.5 s.
        shortTempo.meta (0, 0x51, { 0x01 }).noteOn (480, 50, 90).endOfTrack();
        rows.push_back ({ "tempo event too short to hold a tempo", midifile::file (0, 480, { shortTempo }), noteAt (0.5) });
    }
    {
        midifile::Track system;
        // 0xf2 is followed by two data bytes and 0xf8 by none. A wrong length for either would
        // shift everything after it and garble the note.
        system.message (0, { 0xf2, 0x10, 0x20 }).message (0, { 0xf8 }).noteOn (480, 50, 90).endOfTrack();
        rows.push_back ({ "system messages read over", midifile::file (0, 480, { system }), noteAt (0.5) });
    }
    {
        midifile::Track escaped;
        // The skipped bytes start with 0x90, which would pass for a note-on if the reader looked
        // inside instead of going by the length.
        escaped.sysex (0, { 0x90, 0x10 }, 0xf7).noteOn (480, 50, 90).endOfTrack();
        rows.push_back ({ "escaped bytes skipped by their length", midifile::file (0, 480, { escaped }), noteAt (0.5) });
    }
    {
        midifile::Track slow;
        // One second per quarter note puts 480 ticks at 1.0 s. The second note-on falls on the
        // same tick with velocity 0 and must be missing from both the list and the count.
        slow.tempo (0, 1000000).noteOn (480, 50, 90).noteOn (0, 52, 0).endOfTrack();
        rows.push_back ({ "tempo change, and a note-on of velocity 0 is no hit", midifile::file (0, 480, { slow }), noteAt (1.0) });
    }

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        MidiPerformance performance;
        juce::String error;
        ASSERT_TRUE (performance.loadFromBytes (row.bytes.data(), row.bytes.size(), "test.mid", error)) << error;

        std::vector<double> noteOns;
        for (const auto& e : performance.getEvents())
            if (e.message.isNoteOn())
                noteOns.push_back (e.seconds);
        EXPECT_EQ (noteOns, row.noteOnSeconds);
        EXPECT_EQ (performance.getNumNoteOns(), (int) row.noteOnSeconds.size());
    }
}

// Each row is refused with a message of its own, so a file turned down for another reason than the
// intended one fails the test.
TEST (RenderMidiReading, RefusesWhatBreaksTheFormatOrTheLimits)
{
    midifile::Track plain;
    plain.noteOn (0, 50, 90).noteOn (10, 52, 90).endOfTrack();
    const auto good = midifile::file (0, 480, { plain });

    // The bytes given are the whole content of the track, with no end event added, so the fault
    // lies in the events themselves.
    const auto withTrack = [] (const midifile::Bytes& trackBytes)
    {
        midifile::Track t;
        t.data = trackBytes;
        return midifile::file (0, 480, { t });
    };

    auto truncated = good;
    // Cuts into the end event while the track chunk's length still counts the lost bytes.
    truncated.resize (truncated.size() - 3);
    auto type3 = good;
    // Byte 9 is the low byte of the format, which follows the chunk's name and length and is
    // stored high byte first.
    type3[9] = 3;
    auto shortHeader = good;
    // Byte 7 is the low byte of the header's length, lowered from 6 to 4.
    shortHeader[7] = 4;
    auto missingTrack = good;
    missingTrack[11] = 2; // type 0 claiming two tracks
    auto type1TwoTracks = midifile::file (1, 480, { plain, plain });
    // Takes away the whole second track chunk, its content and the eight bytes of name and length,
    // while the header still claims two tracks.
    type1TwoTracks.resize (type1TwoTracks.size() - plain.data.size() - 8);

    struct Row
    {
        const char* name;
        midifile::Bytes bytes;
        const char* message;
    };
    // In a time step a set top bit announces another byte, so four times 0x81 asks for a fifth,
    // one more than allowed. The system exclusive event claims 0x7f, or 127, bytes and has one;
    // the meta event claims 64 and has one. The last message spells out the limit, so it has to
    // change along with StandardMidiFile::maxEvents.
    const std::vector<Row> rows {
        { "empty", {}, "no MIDI file header" },
        { "text", { 'n', 'o', 't', ' ', 'M', 'I', 'D', 'I', ' ', 'a', 't', ' ', 'a', 'l', 'l' }, "no MIDI file header" },
        { "RIFF without a MIDI file inside", { 'R', 'I', 'F', 'F', 0, 0, 0, 4, 'R', 'M', 'I', 'D' }, "no MIDI file header" },
        { "header shorter than six bytes", shortHeader, "header is damaged" },
        { "unknown format", type3, "unknown format (3)" },
        { "type 0 claiming two tracks", missingTrack, "type 0 but claims 2 tracks" },
        { "a track missing", type1TwoTracks, "ends after 1 of its 2 tracks" },
        { "track chunk cut short", truncated, "track 1 is cut short" },
        { "event cut short", withTrack ({ 0x00, 0x90, 0x32 }), "its last event is cut short" },
        { "data byte without status", withTrack ({ 0x00, 0x32, 0x40 }), "a data byte comes without a status byte" },
        { "status byte among data bytes", withTrack ({ 0x00, 0x90, 0x32, 0x90 }), "a status byte stands where a data byte belongs" },
        { "time step of five bytes", withTrack ({ 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x32, 0x40 }), "a time step runs past its end or over four bytes" },
        { "time step without an event", withTrack ({ 0x00, 0x90, 0x32, 0x40, 0x10 }), "ends after a time step" },
        { "system exclusive longer than its track", withTrack ({ 0x00, 0xf0, 0x7f, 0x01 }), "a system exclusive event is cut short" },
        { "meta event longer than its track", withTrack ({ 0x00, 0xff, 0x01, 0x40, 0x41 }), "a meta event is cut short" },
        { "more events than the limit", midifile::manyEventsAtOneTick (StandardMidiFile::maxEvents + 1), "holds more than 1000000 events, the most that can be rendered" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        MidiPerformance performance;
        juce::String error;
        EXPECT_FALSE (performance.loadFromBytes (row.bytes.data(), row.bytes.size(), "test.mid", error));
        EXPECT_TRUE (error.startsWith ("test.mid ")) << error;
        EXPECT_TRUE (error.contains (row.message)) << error;
        // A refused file must leave no events behind, not even those read before the fault.
        EXPECT_TRUE (performance.getEvents().empty());
    }
}

TEST (RenderMidiReading, RefusesFilesThatAreNoRegularFilesOrTooLarge)
{
    const TemporaryFolder scratch;
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait forever; the
    // loader has to refuse it without such an open.
    const auto fifo = scratch / "pipe.mid";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto huge = scratch / "huge.mid";
    {
        // The inner scope closes the stream, so the file has its full size on disk before it is
        // loaded.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (StandardMidiFile::maxFileBytes)); // sparse: one byte too many
        out.writeByte (0);
    }

    // The folder row expects the message for a missing file, since a folder does not count as an
    // existing file.
    const std::vector<std::pair<juce::File, const char*>> rows {
        { fifo, "is not a regular file" },
        { huge, "MIDI files of more than 64 MB are refused" },
        { juce::File ("/dev/null"), "is not a regular file" },
        { scratch.get(), "MIDI file does not exist" },
    };
    for (const auto& [file, message] : rows)
    {
        MidiPerformance performance;
        juce::String error;
        EXPECT_FALSE (performance.load (file, error)) << file.getFullPathName();
        EXPECT_TRUE (error.contains (message)) << error;
    }
}

TEST (RenderMidiReading, EventsAtTheLimitAreRead)
{
    // The end event counts towards the limit too: with a limit of 1000000, 999999 note-ons and the
    // end of the track fill it exactly.
    const auto bytes = midifile::manyEventsAtOneTick (StandardMidiFile::maxEvents - 1); // and the end of the track
    MidiPerformance performance;
    juce::String error;
    ASSERT_TRUE (performance.loadFromBytes (bytes.data(), bytes.size(), "test.mid", error)) << error;
    EXPECT_EQ (performance.getNumNoteOns(), StandardMidiFile::maxEvents - 1);
}
