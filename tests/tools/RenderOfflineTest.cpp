/*
 * Checks the way from a MIDI file to rendered audio against known times and against the engine
 * itself. The tests write MIDI files and sample kits into a temporary folder, load the events into
 * a MidiPerformance and pass it to an OfflineRenderer, whose blocks are collected and joined into
 * one buffer. Two of them then drive a VorluneEngine by hand with the same settings and compare
 * sample by sample. That comparison depends on the system random generator, which the whole
 * process shares, so it is seeded after the samples are loaded and right before the first block.
 */
#include "MidiFiles.h"
#include "MidiPerformance.h"
#include "OfflineRenderer.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
using Blocks = std::vector<juce::AudioBuffer<float>>;

// Highest absolute sample over all channels of one block; a block without channels or samples
// gives 0.
float peakOf (const juce::AudioBuffer<float>& block)
{
    float peak = 0.0f;
    for (int c = 0; c < block.getNumChannels(); ++c)
        peak = juce::jmax (peak, block.getMagnitude (c, 0, block.getNumSamples()));
    return peak;
}

// Takes the maximum over the single-block overload. An empty list gives 0, so a render that
// delivered nothing fails a "louder than" check just as a silent one does.
float peakOf (const Blocks& blocks)
{
    float peak = 0.0f;
    for (const auto& b : blocks)
        peak = juce::jmax (peak, peakOf (b));
    return peak;
}

/** A small kit: notes 50 and 53 in three layers, two takes each, 0.2 s decaying tones. */
void writeKit (const juce::File& kit)
{
    // Writes twelve files, from D3/hit_vel1_rr1.wav to F3/hit_vel3_rr2.wav. Within a folder the
    // tone value runs 257, 264, 307, 314, 357, 364, so no two files are alike and a different
    // choice of layer or take shows up in the samples.
    for (const auto* folder : { "D3", "F3" })
        for (int layer = 1; layer <= 3; ++layer)
            for (int take = 1; take <= 2; ++take)
                writeToneWav (kit.getChildFile (folder).getChildFile ("hit_vel" + juce::String (layer) + "_rr" + juce::String (take) + ".wav"),
                              9600, 1, 48000.0, 200.0 + 50.0 * layer + 7.0 * take, 0.8f);
}

/** Type 1, 480 ticks per quarter, 120 bpm then 60 bpm from tick 480; the notes on two tracks. */
const std::vector<MidiNote> songNotes {
    { 1, 0, 50, 100 },   // 0 s
    { 2, 240, 53, 40 },  // 0.25 s
    { 1, 960, 50, 127 }, // 0.5 s + 480 ticks at one second per quarter = 1.5 s
};
// Each entry is a tick and the microseconds per quarter note from there on. Ticks 0 to 480 take
// 0.5 s; after that 480 ticks take a full second.
const std::vector<TempoChange> songTempi { { 0, 500000 }, { 480, 1000000 } };

// Loads the kit, renders the performance and returns the blocks in the order they were delivered.
// Failures are recorded with EXPECT because the ASSERT macros need a function returning void;
// after a failure the caller gets the blocks that arrived until then. The summary is filled
// through the reference.
Blocks renderWithRenderer (const juce::File& kit, const MidiPerformance& performance, const OfflineRenderer::Settings& settings,
                           OfflineRenderer::Summary& summary)
{
    OfflineRenderer renderer (settings);
    juce::String error;
    EXPECT_TRUE (renderer.loadSamples (kit, error)) << error;

    Blocks blocks;
    EXPECT_TRUE (renderer.render (
        performance, [&blocks] (const juce::AudioBuffer<float>& b)
        {
            // The block is kept for after the callback has returned. Returning true lets the
            // render go on; false would end it with an error.
            blocks.emplace_back (b);
            return true; },
        summary, error))
        << error;
    return blocks;
}
} // namespace

TEST (RenderMidiPerformance, MergesTracksAndFollowsTheTempoMap)
{
    const TemporaryFolder scratch;
    const auto file = scratch / "song.mid";

    struct Row
    {
        const char* name;
        int fileType;
        std::vector<MidiNote> notes;
    };
    // A type 0 file holds everything on one track; type 1 spreads the same notes over three.
    std::vector<MidiNote> singleTrack = songNotes;
    // Moves all notes to track 0 and leaves their ticks alone, so both rows must give the same
    // times.
    for (auto& n : singleTrack)
        n.track = 0;

    for (const auto& row : { Row { "type 1", 1, songNotes }, Row { "type 0", 0, singleTrack } })
    {
        SCOPED_TRACE (row.name);
        writeMidi (file, row.notes, songTempi, 480, row.fileType);

        MidiPerformance performance;
        juce::String error;
        ASSERT_TRUE (performance.load (file, error)) << error;
        EXPECT_EQ (performance.getNumNoteOns(), 3);

        std::vector<std::pair<double, int>> noteOns;
        for (const auto& e : performance.getEvents())
            if (e.message.isNoteOn())
                noteOns.emplace_back (e.seconds, e.message.getNoteNumber());

        // Stops here on a wrong count, since the lines below index the first three entries.
        ASSERT_EQ (noteOns.size(), 3u);
        EXPECT_NEAR (noteOns[0].first, 0.0, 1e-9);
        EXPECT_NEAR (noteOns[1].first, 0.25, 1e-9);
        EXPECT_NEAR (noteOns[2].first, 1.5, 1e-9);
        // Note 53 comes from another track than the two 50s around it in the type 1 file, so
        // finding it in the middle shows that the tracks are merged by time and not appended one
        // after the other.
        EXPECT_EQ (noteOns[1].second, 53);

        // The last note-off (tick 1080) ends the performance: 1.5 s + 120 ticks at 1 s per quarter.
        EXPECT_NEAR (performance.getEndSeconds(), 1.75, 1e-9);
    }
}

// With an SMPTE time format the ticks are fractions of a second and no tempo is involved: 25
// frames of 40 ticks make 1000 ticks per second, so tick 500 falls at 0.5 s.
TEST (RenderMidiPerformance, ReadsSmpteTime)
{
    const TemporaryFolder scratch;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), 500.0);
    juce::MidiFile midi;
    midi.setSmpteTimeFormat (25, 40); // 1000 ticks per second
    midi.addTrack (track);
    juce::FileOutputStream out (scratch / "smpte.mid");
    midi.writeTo (out, 0);
    // The stream is still open when the file is loaded below, so its buffered bytes must be
    // written out first.
    out.flush();

    MidiPerformance performance;
    juce::String error;
    ASSERT_TRUE (performance.load (scratch / "smpte.mid", error)) << error;
    // The note-on stands alone, without a note-off, and is the one event expected: the
    // end-of-track marker that closes a MIDI track does not count.
    ASSERT_EQ (performance.getEvents().size(), 1u);
    EXPECT_NEAR (performance.getEvents()[0].seconds, 0.5, 1e-9);
}

TEST (RenderMidiPerformance, RefusesWhatIsNoUsableMidiFile)
{
    const TemporaryFolder scratch;
    writeMidi (scratch / "good.mid", songNotes, songTempi);
    // The bytes of a valid file are the starting point for the damaged ones, so each of those
    // differs from a loadable file in one respect.
    juce::MemoryBlock good;
    (scratch / "good.mid").loadFileAsData (good);

    writeMidi (scratch / "type2.mid", songNotes, songTempi, 480, 2);
    (scratch / "truncated.mid").replaceWithData (good.getData(), good.getSize() - 7);
    (scratch / "empty.mid").create();
    writeText (scratch / "text.mid", "this is not MIDI");

    // Zero ticks per quarter note would divide by zero in the tempo map.
    auto zeroDivision = good;
    // Bytes 12 and 13 of a standard MIDI file hold the time division: they follow the 4-byte tag,
    // the 4-byte length, the format and the track count.
    static_cast<char*> (zeroDivision.getData())[12] = 0;
    static_cast<char*> (zeroDivision.getData())[13] = 0;
    (scratch / "zero.mid").replaceWithData (zeroDivision.getData(), zeroDivision.getSize());

    // Each file name is paired with a part of the message it must cause. The first file is never
    // created.
    const std::vector<std::pair<const char*, const char*>> rows {
        { "missing.mid", "MIDI file does not exist" },
        { "type2.mid", "type 2" },
        { "truncated.mid", "is not a standard MIDI file" },
        { "empty.mid", "is not a standard MIDI file" },
        { "text.mid", "is not a standard MIDI file" },
        { "zero.mid", "unusable time division" },
    };
    for (const auto& [name, expected] : rows)
    {
        MidiPerformance performance;
        juce::String error;
        EXPECT_FALSE (performance.load (scratch / name, error)) << name;
        EXPECT_TRUE (error.contains (expected)) << name << ": " << error;
    }
}

namespace
{
// Appends the blocks into one stereo buffer. Blocks may differ in length but need at least two
// channels; an empty list gives two channels with no frames.
juce::AudioBuffer<float> joined (const Blocks& blocks)
{
    juce::AudioBuffer<float> all (2, 0);
    for (const auto& b : blocks)
    {
        const auto at = all.getNumSamples();
        // The third argument keeps the frames already copied while the buffer grows; without it
        // the earlier blocks would be lost.
        all.setSize (2, at + b.getNumSamples(), true);
        for (int c = 0; c < 2; ++c)
            all.copyFrom (c, at, b, c, 0, b.getNumSamples());
    }
    return all;
}

using Timing = VorluneEngine::MidiTiming;

// One row of the timed tests. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct TimingCase
{
    const char* name;
    Timing timing;
};

class RenderOfflineTiming : public testing::TestWithParam<TimingCase>
{
};
} // namespace

// The renderer must sound exactly like the engine driven block by block with the same seed and
// the events at the frames where they fall, in the timing asked for: the proof that tempo map,
// block placement, control values and seeding all reach the engine as a host or live play
// would deliver them.
TEST_P (RenderOfflineTiming, SoundsExactlyLikeTheEngineDrivenDirectly)
{
    const auto timing = GetParam().timing;
    const TemporaryFolder scratch;
    writeKit (scratch / "kit");
    writeMidi (scratch / "song.mid", songNotes, songTempi);

    MidiPerformance performance;
    juce::String error;
    ASSERT_TRUE (performance.load (scratch / "song.mid", error)) << error;

    OfflineRenderer::Settings settings;
    settings.seed = 1234;
    settings.timing = timing;
    OfflineRenderer::Summary summary;
    const auto rendered = renderWithRenderer (scratch / "kit", performance, settings, summary);

    // The last event is a note-off at 1.75 s, frame 84000. In live timing the file's length
    // moves in blocks: that event falls into block 164, and every piece is a whole block.
    if (timing == Timing::startOfBlock)
    {
        // Frame 84000 lies in block 164, counted from 0, because 164 * 512 = 83968. Up to and
        // including that block there are 165 blocks, or 84480 frames.
        EXPECT_EQ (summary.eventFrames, 165 * 512);
        for (const auto& b : rendered)
            ASSERT_EQ (b.getNumSamples(), 512);
    }
    else
    {
        // The count includes the frame of the last event itself, hence 84000 + 1.
        EXPECT_EQ (summary.eventFrames, 84001);
    }
    EXPECT_EQ (summary.noteOns, 3);

    const auto sound = joined (rendered);
    EXPECT_EQ (summary.framesWritten, (juce::int64) sound.getNumSamples());
    ASSERT_GE ((juce::int64) sound.getNumSamples(), summary.eventFrames);

    VorluneEngine engine;
    // Rate, block size and the three controls must equal what the renderer uses when the settings
    // name only seed and timing. The comparison is for exact equality, so a changed default there
    // has to be changed here too.
    engine.prepare (48000.0, 512, 2);
    engine.setMasterVolume (0.85f);
    engine.setReverbAmount (0.25f);
    engine.setTone (0.55f);
    ASSERT_TRUE (engine.loadScale (scratch / "kit", error)) << error;
    // Seeded after the renderer has finished and the samples are loaded, so random numbers drawn
    // by either do not shift the sequence the hits use.
    juce::Random::getSystemRandom().setSeed (1234);

    // Frames 0, 12000 and 72000: blocks 0, 23 (offset 224) and 140 (offset 320).
    const std::map<int, std::pair<int, juce::MidiMessage>> hits {
        { 0, { 0, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100) } },
        { 23, { 224, juce::MidiMessage::noteOn (1, 53, (juce::uint8) 40) } },
        { 140, { 320, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 127) } },
    };

    juce::AudioBuffer<float> block (2, 512);
    for (int b = 0; b * 512 < sound.getNumSamples(); ++b)
    {
        juce::MidiBuffer midi;
        // Only note-ons are fed in here, while the performance also holds note-offs. The match
        // therefore also shows that the note-offs leave the sound unchanged.
        if (const auto hit = hits.find (b); hit != hits.end())
            midi.addEvent (hit->second.second, hit->second.first);
        engine.render (block, midi, timing);

        // The rendered sound may end inside a block, so the comparison stops at its last frame
        // although the engine fills all 512.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512 && b * 512 + i < sound.getNumSamples(); ++i)
                ASSERT_EQ (block.getSample (c, i), sound.getSample (c, b * 512 + i)) << "block " << b << " channel " << c << " frame " << i;
    }

    // Two silent outputs would compare equal above, so the render must also be audible.
    EXPECT_GT (peakOf (rendered), 0.01f) << "silent render: the engine is not in place yet";
}

TEST_P (RenderOfflineTiming, EndsTheTailOnceTheSoundHasDiedOut)
{
    const auto timing = GetParam().timing;
    const TemporaryFolder scratch;
    writeKit (scratch / "kit");
    writeMidi (scratch / "one.mid", { { 0, 0, 50, 120 } }, { { 0, 500000 } });

    MidiPerformance performance;
    juce::String error;
    ASSERT_TRUE (performance.load (scratch / "one.mid", error)) << error;

    OfflineRenderer::Settings settings;
    settings.seed = 5;
    settings.timing = timing;
    OfflineRenderer::Summary summary;
    const auto sound = joined (renderWithRenderer (scratch / "kit", performance, settings, summary));
    const auto length = sound.getNumSamples();
    ASSERT_GT (length, 0);
    // The render has to end because the sound died out, not because the time limit was reached.
    EXPECT_FALSE (summary.tailCut);

    // A hit rings for its 0.2 s sample and the envelope's 1.8 s release, then the reverb decays.
    EXPECT_GT (summary.framesWritten, summary.eventFrames + 48000) << "no tail: the engine is not in place yet";

    // The file ends with sound: its last frame (in live timing, its last block) reaches -90 dBFS.
    const auto lastUnit = timing == Timing::startOfBlock ? 512 : 1;
    float lastPeak = 0.0f;
    for (int c = 0; c < 2; ++c)
        lastPeak = juce::jmax (lastPeak, sound.getMagnitude (c, length - lastUnit, lastUnit));
    EXPECT_GE (lastPeak, OfflineRenderer::silenceLevel);

    // What the file leaves out is silence: the same engine, seeded alike, stays below -90 dBFS
    // from there for the following two seconds.
    VorluneEngine engine;
    engine.prepare (48000.0, 512, 2);
    engine.setMasterVolume (0.85f);
    engine.setReverbAmount (0.25f);
    engine.setTone (0.55f);
    ASSERT_TRUE (engine.loadScale (scratch / "kit", error));
    juce::Random::getSystemRandom().setSeed (5);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // Runs on for 96000 frames past the end of the file, which is two seconds at 48 kHz.
    for (int b = 0; b * 512 < length + 96000; ++b)
    {
        midi.clear();
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 120), 0);
        engine.render (block, midi, timing);

        // Skips the frames that belong to the file. With a length of 1000, block 0 checks nothing,
        // block 1 starts at frame 488 and later blocks start at 0.
        for (int i = juce::jmax (0, length - b * 512); i < 512; ++i)
            ASSERT_LT (juce::jmax (std::abs (block.getSample (0, i)), std::abs (block.getSample (1, i))), OfflineRenderer::silenceLevel) << "frame " << b * 512 + i;
    }
}

INSTANTIATE_TEST_SUITE_P (Timings, RenderOfflineTiming,
                          testing::Values (TimingCase { "SampleAccurate", Timing::sampleAccurate }, TimingCase { "Live", Timing::startOfBlock }),
                          [] (const testing::TestParamInfo<TimingCase>& info)
                          { return std::string (info.param.name); });

TEST (RenderOffline, CutsAnEndlessTailAtItsLimit)
{
    const TemporaryFolder scratch;
    // A 62-second tone outlasts the 60-second tail limit.
    writeToneWav (scratch / "kit/D3/long.wav", 62 * 8000, 1, 8000.0, 300.0, 0.5f, false);
    writeMidi (scratch / "one.mid", { { 0, 0, 50, 20 } }, { { 0, 500000 } });

    MidiPerformance performance;
    juce::String error;
    ASSERT_TRUE (performance.load (scratch / "one.mid", error));

    OfflineRenderer::Settings settings;
    settings.sampleRate = 16000.0;
    settings.seed = 1;
    OfflineRenderer::Summary summary;
    renderWithRenderer (scratch / "kit", performance, settings, summary);

    EXPECT_TRUE (summary.tailCut);
    // The limit is counted in whole blocks after the last event: 60 * 16000 / 512 is exactly 1875
    // blocks, or 960000 frames.
    EXPECT_EQ (summary.framesWritten, summary.eventFrames + (juce::int64) std::ceil (60.0 * 16000.0 / 512.0) * 512);
}

TEST (RenderOffline, StopsWhenAskedOrWhenTheWriterFails)
{
    const TemporaryFolder scratch;
    writeKit (scratch / "kit");
    writeMidi (scratch / "song.mid", songNotes, songTempi);
    MidiPerformance performance;
    juce::String error;
    ASSERT_TRUE (performance.load (scratch / "song.mid", error));

    OfflineRenderer renderer ({});
    ASSERT_TRUE (renderer.loadSamples (scratch / "kit", error));
    OfflineRenderer::Summary summary;

    int written = 0;
    const auto countingWriter = [&written] (const juce::AudioBuffer<float>&)
    {
        ++written;
        return true;
    };
    // The last argument is asked whether to go on and says no at once. One block has been written
    // by then, so the question comes after the writing.
    EXPECT_FALSE (renderer.render (performance, countingWriter, summary, error, [] (double, double)
                                   { return false; }));
    EXPECT_EQ (error, "interrupted");
    EXPECT_EQ (written, 1);

    // The same renderer is used again after the interruption, and the new error replaces the old
    // text.
    EXPECT_FALSE (renderer.render (
        performance, [] (const juce::AudioBuffer<float>&)
        { return false; },
        summary, error));
    EXPECT_EQ (error, "writing the audio failed");
}

TEST (RenderOffline, PlacesEventsAtTheFrameWhereTheyFall)
{
    EXPECT_EQ (OfflineRenderer::frameOf (0.25, 48000.0), 12000);
    EXPECT_EQ (OfflineRenderer::frameOf (1.5, 44100.0), 66150);
    // One third has no exact binary form, so the product has to be rounded and not cut off to give
    // 16000 reliably.
    EXPECT_EQ (OfflineRenderer::frameOf (1.0 / 3.0, 48000.0), 16000);
    // 0.0000104 * 48000 is 0.4992, just under half a frame.
    EXPECT_EQ (OfflineRenderer::frameOf (0.0000104, 48000.0), 0); // half a frame rounds to nearest
}
