#include "engine/VorluneEngine.h"
#include "ReferenceEngine.h"
#include "Rendering.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#if JUCE_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;

/** A sample holding one value at every frame but the last, which is 0, so that the hit's tail
    (the last frame held through the release) is silent. */
SampleManager::SampleData constantSample (float value, int frames = 4800, int numChannels = 1)
{
    return makeSample (numChannels, frames, rate, [=] (int, int i)
                       { return i == frames - 1 ? 0.0f : value; });
}

juce::AudioBuffer<float> renderBlock (VorluneEngine& engine, int numFrames, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> block (2, numFrames);
    engine.render (block, midi);
    return block;
}

/** Renders frames in blocks of 512 and returns the last block. */
juce::AudioBuffer<float> renderFrames (VorluneEngine& engine, int frames)
{
    juce::AudioBuffer<float> block;
    for (int done = 0; done < frames; done += 512)
        block = renderBlock (engine, juce::jmin (512, frames - done));
    return block;
}

/** An engine prepared for 48 kHz stereo with the reverb's wet path off, so that the output is
    the tone-filtered voice sum times the reverb's dry gain (2 × 1.0) and the master gain. */
void prepareDry (VorluneEngine& engine)
{
    engine.prepare (rate, 512, 2);
    engine.setReverbAmount (0.0f);
    engine.setMasterVolume (1.0f);
    renderFrames (engine, 4800); // the reverb's parameter smoothing settles
}

/** The value a constant sample hit with a velocity plays, read back from the output of a dry
    engine in the hit's sustain, where the low-pass passes it unchanged (up to rounding). */
float sustainedValue (VorluneEngine& engine, float velocity)
{
    const auto block = renderFrames (engine, 3000);
    return block.getSample (0, block.getNumSamples() - 1) / (0.9f * velocity * 2.0f);
}

/** Writes the sample once for each of the three velocity layers a hit can choose. */
void writeEveryLayer (const TemporaryFolder& folder, const juce::String& notePath, const SampleManager::SampleData& data)
{
    for (int layer = 1; layer <= 3; ++layer)
        writeSample (folder / (notePath + "_vel" + juce::String (layer) + ".wav"), data);
}

/** Every value finite and within a bound. */
bool finiteAndBounded (const juce::AudioBuffer<float>& block, float bound)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (!std::isfinite (block.getSample (c, i)) || std::abs (block.getSample (c, i)) > bound)
                return false;
    return true;
}
} // namespace

//==============================================================================
// The whole engine against the plain per-frame engine, sample for sample.

namespace
{
/** A folder of mono and stereo, 44.1 and 48 kHz samples of a few notes, layers and takes, with
    decaying noise so that every frame differs. */
void writeMixedFolder (const TemporaryFolder& folder, int seed)
{
    juce::Random random (seed);
    int index = 0;
    for (const auto* noteFolder : { "D3", "F3", "A3", "D4" })
        for (int layer = 1; layer <= 3; ++layer)
            for (int take = 1; take <= (layer == 1 ? 3 : 2); ++take)
            {
                const int channels = 1 + (index % 2);
                const double sampleRate = index % 3 == 0 ? 44100.0 : 48000.0;
                const int frames = 4000 + random.nextInt (40000);
                const auto data = makeSample (channels, frames, sampleRate, [&] (int, int i)
                                              { return (random.nextFloat() * 2.0f - 1.0f) * std::exp (-4.0f * (float) i / (float) frames); });
                writeSample (folder / (juce::String (noteFolder) + "/hit_vel" + juce::String (layer) + "_rr" + juce::String (take) + ".wav"), data);
                ++index;
            }
}

/** The tuning and the filling of missing notes a session starts with, and what they change to
    at block 100 (and back to the defaults at block 180). */
struct SessionRow
{
    const char* name;
    float tuning = 440.0f;
    bool fill = false;
    std::optional<std::pair<float, bool>> changedAtBlock100 {};
};

std::ostream& operator<< (std::ostream& os, const SessionRow& row)
{
    return os << row.name;
}

/** One seeded session of hits, MIDI, control changes and loads, in blocks of changing sizes
    (larger than the prepared 512 too); returns every block rendered. With damps, hands damp
    notes and the whole drum, All Sound Off comes now and then, and note-offs damp for a while. */
template <typename Engine>
std::vector<juce::AudioBuffer<float>> playSession (Engine& engine, const juce::File& folder, const juce::File& otherFolder,
                                                   const SessionRow& row = { "Defaults" }, bool withDamps = false)
{
    seedDetune (5);
    juce::String error;
    engine.prepare (rate, 512, 2);
    engine.loadScale (folder, error);
    if (row.tuning != 440.0f || row.fill)
    {
        engine.setTuning (row.tuning);
        engine.setFillMissingNotes (row.fill);
    }

    std::vector<juce::AudioBuffer<float>> blocks;
    const std::vector<int> sizes { 512, 1, 300, 4096, 64, 2048, 511 };
    const std::vector<int> notes { 50, 53, 57, 62, 61 }; // 61 has no samples

    for (int block = 0; block < 260; ++block)
    {
        juce::MidiBuffer midi;
        if (block % 3 == 0)
            engine.triggerNote (notes[(size_t) block % notes.size()], 0.15f + 0.1f * (float) (block % 9));
        if (block % 5 == 1)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1 + block % 16, notes[(size_t) (block / 5) % notes.size()], (juce::uint8) (20 + block % 100)), 0);
            midi.addEvent (juce::MidiMessage::noteOn (2, 53, (juce::uint8) 0), 10);
            midi.addEvent (juce::MidiMessage::noteOff (1, 50), 11);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 12);
            const juce::uint8 sysex[] { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
            midi.addEvent (sysex, (int) sizeof (sysex), 13);
            midi.addEvent (juce::MidiMessage::noteOn (3, 57, 0.9f), 200);
        }
        if (block == 40) // more hits than voices: voice 0 is taken again and again
            for (int i = 0; i < 70; ++i)
                engine.triggerNote (notes[(size_t) i % 4], 0.9f);
        if (block == 60)
            engine.setTone (0.0f);
        if (block == 70)
            engine.setReverbAmount (1.0f);
        if (block == 80)
            engine.setMasterVolume (0.5f);
        if (block == 90)
            engine.setTone (1.0f);
        if (block == 100 && row.changedAtBlock100.has_value())
        {
            engine.setTuning (row.changedAtBlock100->first);
            engine.setFillMissingNotes (row.changedAtBlock100->second);
        }
        if (block == 180 && row.changedAtBlock100.has_value())
        {
            engine.setTuning (440.0f);
            engine.setFillMissingNotes (false);
        }
        if (block == 120)
            engine.loadScale (otherFolder, error);
        if (block == 150)
            engine.loadScale (folder.getChildFile ("missing"), error);
        if (block == 160)
            engine.loadScale (folder, error);
        if (block == 200)
            engine.prepare (rate, 256, 2);

        if (withDamps)
        {
            if (block % 7 == 2)
                engine.dampNote (notes[(size_t) (block / 7) % notes.size()]);
            if (block == 45 || block == 171)
                engine.dampAll();
            if (block % 23 == 12)
                midi.addEvent (juce::MidiMessage::allSoundOff (1 + block % 16), 5);
            if (block % 17 == 3)
                midi.addEvent (juce::MidiMessage::allNotesOff (2), 7);
            if (block == 30 || block == 140)
                engine.setNoteOffDamps (true);
            if (block == 100 || block == 230)
                engine.setNoteOffDamps (false);
        }

        juce::AudioBuffer<float> buffer (2, sizes[(size_t) block % sizes.size()]);
        engine.render (buffer, midi);
        blocks.push_back (buffer);
    }

    return blocks;
}
} // namespace

class EngineSession : public testing::TestWithParam<SessionRow>
{
};

// The defaults are today's engine exactly; a tuning and filled notes repitch with the plain
// engine's arithmetic, sample for sample.
TEST_P (EngineSession, MatchesThePlainEngineSampleForSample)
{
    TemporaryFolder folder, otherFolder;
    writeMixedFolder (folder, 1);
    writeMixedFolder (otherFolder, 2);

    VorluneEngine engine;
    const auto actual = playSession (engine, folder.get(), otherFolder.get(), GetParam());

    ReferenceEngine reference;
    const auto expected = playSession (reference, folder.get(), otherFolder.get(), GetParam());

    ASSERT_EQ (actual.size(), expected.size());
    int sounding = 0;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        ASSERT_EQ (firstDifference (actual[i], expected[i]), -1) << "block " << i;
        sounding += isSilent (actual[i]) ? 0 : 1;
    }
    EXPECT_GT (sounding, 200);
}

INSTANTIATE_TEST_SUITE_P (
    VorluneEngine, EngineSession,
    testing::Values (SessionRow { "Defaults" },
                     SessionRow { "A432", 432.0f },
                     SessionRow { "A415FillingMissingNotes", 415.0f, true },
                     SessionRow { "TuningAndFillChangedWhilePlaying", 440.0f, false, std::pair<float, bool> { 466.0f, true } }),
    [] (const testing::TestParamInfo<SessionRow>& info)
    { return std::string (info.param.name); });
TEST (VorluneEngine, MatchesThePlainEngineSampleForSampleWithDamps)
{
    TemporaryFolder folder, otherFolder;
    writeMixedFolder (folder, 6);
    writeMixedFolder (otherFolder, 7);

    VorluneEngine engine;
    const auto actual = playSession (engine, folder.get(), otherFolder.get(), SessionRow { "Defaults" }, true);

    ReferenceEngine reference;
    const auto expected = playSession (reference, folder.get(), otherFolder.get(), SessionRow { "Defaults" }, true);

    ASSERT_EQ (actual.size(), expected.size());
    int sounding = 0, silent = 0;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        ASSERT_EQ (firstDifference (actual[i], expected[i]), -1) << "block " << i;
        sounding += isSilent (actual[i]) ? 0 : 1;
        silent += isSilent (actual[i]) ? 1 : 0;
    }
    EXPECT_GT (sounding, 150);
    EXPECT_GT (silent, 5) << "All Sound Off silenced some blocks";
}

//==============================================================================
// Samples are kept at their recorded precision and turned into floats as the voices read them:
// every kind of file plays exactly what the plain engine plays from JUCE's own floats for it.

struct PrecisionCase
{
    const char* name;
    WavFormat format;
};

void PrintTo (const PrecisionCase& row, std::ostream* os)
{
    *os << row.name;
}

class StoredPrecision : public testing::TestWithParam<PrecisionCase>
{
};

TEST_P (StoredPrecision, PlaysTheReadersFloatsBitForBit)
{
    const auto& format = GetParam().format;
    TemporaryFolder folder;
    juce::Random random (format.bitsPerSample * 10 + format.numChannels);

    // Decaying noise over the whole range, full scale both ways among it, in files of several
    // lengths and rates.
    for (const auto* note : { "D3", "A3" })
        for (int layer = 1; layer <= 3; ++layer)
        {
            auto fileFormat = format;
            fileFormat.sampleRate = layer == 2 ? 44100 : 48000;
            const int frames = 3000 + random.nextInt (9000);
            const auto seed = random.nextInt();
            ASSERT_TRUE (writeWav (folder / (juce::String (note) + "/hit_vel" + juce::String (layer) + ".wav"), fileFormat, frames,
                                   [seed, frames] (int frame, int channel)
                                   {
                                       if (frame % 101 == 3)
                                           return frame % 2 == 0 ? 1.0 : -1.0;
                                       juce::Random noise (seed + frame * 7 + channel);
                                       return (noise.nextDouble() * 2.0 - 1.0) * std::exp (-3.0 * frame / frames);
                                   }));
        }

    const auto play = [&folder] (auto& engine)
    {
        seedDetune (9);
        juce::String error;
        engine.prepare (rate, 512, 2);
        EXPECT_TRUE (engine.loadScale (folder.get(), error)) << error;

        std::vector<juce::AudioBuffer<float>> blocks;
        const std::vector<int> sizes { 512, 300, 64, 1000 };
        for (int block = 0; block < 90; ++block)
        {
            if (block % 2 == 0)
                engine.triggerNote (block % 4 == 0 ? 50 : 57, 0.1f + 0.1f * (float) (block % 10));
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (2, sizes[(size_t) block % sizes.size()]);
            engine.render (buffer, midi);
            blocks.push_back (buffer);
        }
        return blocks;
    };

    VorluneEngine engine;
    const auto actual = play (engine);
    ReferenceEngine reference;
    const auto expected = play (reference);

    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ (firstDifference (actual[i], expected[i]), -1) << "block " << i;
    EXPECT_FALSE (isSilent (actual.back()));
}

INSTANTIATE_TEST_SUITE_P (
    VorluneEngine, StoredPrecision,
    testing::Values (PrecisionCase { "int8Mono", pcmFormat (1, 8) }, PrecisionCase { "int8Stereo", pcmFormat (2, 8) },
                     PrecisionCase { "int8FourChannels", pcmFormat (4, 8) }, PrecisionCase { "int16Mono", pcmFormat (1, 16) },
                     PrecisionCase { "int16Stereo", pcmFormat (2, 16) }, PrecisionCase { "int16FourChannels", pcmFormat (4, 16) },
                     PrecisionCase { "int24Mono", pcmFormat (1, 24) }, PrecisionCase { "int24Stereo", pcmFormat (2, 24) },
                     PrecisionCase { "int24FourChannels", pcmFormat (4, 24) }, PrecisionCase { "int32Mono", pcmFormat (1, 32) },
                     PrecisionCase { "int32Stereo", pcmFormat (2, 32) }, PrecisionCase { "int32FourChannels", pcmFormat (4, 32) },
                     PrecisionCase { "floatMono", floatFormat (1) }, PrecisionCase { "floatStereo", floatFormat (2) },
                     PrecisionCase { "floatFourChannels", floatFormat (4) }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
// Voices, hits and MIDI.

class LoadedEngine : public testing::Test
{
protected:
    void SetUp() override
    {
        // Note 60 (C4) plays 1.0, note 62 (D4) plays 0.0 (silent), note 64 (E4) plays 0.5.
        writeEveryLayer (folder, "C4/c", constantSample (1.0f, 480000));
        writeEveryLayer (folder, "D4/d", constantSample (0.0f, 480000));
        writeEveryLayer (folder, "E4/e", constantSample (0.5f, 480000));

        prepareDry (engine);
        juce::String error;
        ASSERT_TRUE (engine.loadScale (folder.get(), error)) << error;
        seedDetune (11);
    }

    TemporaryFolder folder;
    VorluneEngine engine;
};

TEST_F (LoadedEngine, AllVoicesBusyTakesVoiceZeroAgainAndAgain)
{
    engine.triggerNote (60, 0.3f); // voice 0: the only one that sounds
    for (int i = 1; i < 64; ++i)
        engine.triggerNote (62, 0.3f); // voices 1 to 63: silent samples
    EXPECT_NEAR (sustainedValue (engine, 0.3f), 1.0f, 1.0e-4f);

    engine.triggerNote (62, 0.3f); // all busy: cuts voice 0 off
    const auto afterCut = renderFrames (engine, 3000);
    EXPECT_NEAR (afterCut.getSample (0, afterCut.getNumSamples() - 1), 0.0f, 1.0e-6f);

    engine.triggerNote (64, 0.3f); // again voice 0
    EXPECT_NEAR (sustainedValue (engine, 0.3f), 0.5f, 1.0e-4f);
    engine.triggerNote (60, 0.3f); // and again, cutting the hit before
    EXPECT_NEAR (sustainedValue (engine, 0.3f), 1.0f, 1.0e-4f);
}

TEST_F (LoadedEngine, MidiNoteOnsWithVelocityZeroAndNoteOffsStartNothing)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64), 5);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 6);
    EXPECT_TRUE (isSilent (renderBlock (engine, 512, midi)));
    EXPECT_TRUE (isSilent (renderFrames (engine, 4800)));

    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (10, 60, (juce::uint8) 127), 0);
    renderBlock (engine, 512, midi);
    EXPECT_NEAR (sustainedValue (engine, 1.0f), 1.0f, 1.0e-4f);

    // A note-off does not end the hit: it rings on.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (10, 60), 0);
    renderBlock (engine, 512, midi);
    EXPECT_NEAR (sustainedValue (engine, 1.0f), 1.0f, 1.0e-4f);
}

TEST_F (LoadedEngine, NoteOnsAnywhereInABlockStartAtItsFirstFrameInBufferOrder)
{
    VorluneEngine direct;
    prepareDry (direct);
    juce::String error;
    ASSERT_TRUE (direct.loadScale (folder.get(), error));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 102), 300);
    seedDetune (3);
    const auto fromMidi = renderBlock (engine, 512, midi);

    seedDetune (3);
    direct.triggerNote (60, 64 * (1.0f / 127.0f)); // the velocity byte divided by 127
    direct.triggerNote (64, 102 * (1.0f / 127.0f));
    const auto fromHits = renderBlock (direct, 512);

    EXPECT_EQ (firstDifference (fromMidi, fromHits), -1);
    EXPECT_NE (fromMidi.getSample (0, 0), 0.0f);
}

TEST_F (LoadedEngine, MasterVolumeZeroSilencesEverythingIncludingTheReverbTail)
{
    engine.setReverbAmount (1.0f);
    engine.triggerNote (60, 1.0f);
    engine.triggerNote (64, 0.5f);
    renderFrames (engine, 9600);

    engine.setMasterVolume (0.0f);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (isSilent (renderBlock (engine, 512)));

    engine.setMasterVolume (0.5f);
    EXPECT_FALSE (isSilent (renderBlock (engine, 512)));
}

TEST_F (LoadedEngine, AFailedLoadFreesEveryVoiceAndLeavesEveryHitSilent)
{
    // Dry: once the voices stop, the filter's short ring dies away to exact silence.
    engine.setReverbAmount (0.0f);
    for (int i = 0; i < 10; ++i)
        engine.triggerNote (60 + 2 * (i % 3), 0.9f);
    ASSERT_FALSE (isSilent (renderFrames (engine, 4800)));

    const auto missing = folder.get().getChildFile ("nowhere");
    juce::String error;
    EXPECT_FALSE (engine.loadScale (missing, error));
    EXPECT_EQ (error, "Sample folder does not exist: " + missing.getFullPathName());

    EXPECT_TRUE (isSilent (renderFrames (engine, 4800))); // no voice
    engine.triggerNote (60, 0.9f);
    EXPECT_TRUE (isSilent (renderFrames (engine, 4800)));

    TemporaryFolder empty;
    EXPECT_FALSE (engine.loadScale (empty.get(), error));
    EXPECT_EQ (error, "No valid WAV files found under " + empty.get().getFullPathName());

    // The engine stays usable: a later good load sounds again.
    EXPECT_TRUE (engine.loadScale (folder.get(), error));
    engine.triggerNote (60, 0.9f);
    EXPECT_NEAR (sustainedValue (engine, 0.9f), 1.0f, 1.0e-4f);
}

// A load stopped before its end (a newer request took its place) changes nothing: the set
// playing plays on.
TEST_F (LoadedEngine, ACancelledLoadKeepsTheSetPlaying)
{
    TemporaryFolder other;
    writeEveryLayer (other, "C4/c", constantSample (0.25f));

    SampleManager::LoadReport report;
    report.onProgress = [] (int, int)
    { return false; };
    juce::String error;
    EXPECT_FALSE (engine.loadScale (other.get(), error, &report));
    EXPECT_EQ (error, "Sample loading was cancelled");

    engine.setReverbAmount (0.0f);
    engine.triggerNote (60, 0.9f);
    EXPECT_NEAR (sustainedValue (engine, 0.9f), 1.0f, 1.0e-4f);
}

//==============================================================================
// Velocity layer and take through the engine: every sample plays its own constant,
// layer × 0.1 + take × 0.01.

struct Hit
{
    int note;
    float velocity;
    int expectedLayer; // 0: silent
    int expectedTake;
};

TEST (VorluneEngine, ChoosesLayerAndTakeByVelocityAndTheFirstLayersTakeCount)
{
    TemporaryFolder folder;
    const auto writeTake = [&] (const char* note, int layer, int take)
    {
        writeSample (folder / (juce::String (note) + "/x_vel" + juce::String (layer) + "_rr" + juce::String (take) + ".wav"),
                     constantSample ((float) layer * 0.1f + (float) take * 0.01f));
    };

    for (int take = 1; take <= 4; ++take) // D4: takes 1-4 in layer 1, 1-2 in layer 2, 1 in layer 3
        writeTake ("D4", 1, take);
    writeTake ("D4", 2, 1);
    writeTake ("D4", 2, 2);
    writeTake ("D4", 3, 1);
    for (int take = 1; take <= 4; ++take) // E4: four takes in layer 1, two in layer 3
        writeTake ("E4", 1, take);
    writeTake ("E4", 3, 1);
    writeTake ("E4", 3, 2);
    writeTake ("F4", 2, 1); // F4: layer 2 only

    VorluneEngine engine;
    prepareDry (engine);
    juce::String error;
    ASSERT_TRUE (engine.loadScale (folder.get(), error)) << error;

    const std::vector<Hit> hits {
        { 62, 0.2f, 1, 1 }, { 62, 0.5f, 2, 2 }, { 62, 0.9f, 3, 1 }, // the worked example
        { 62, 0.6f, 2, 1 },
        { 62, 0.3f, 1, 1 },
        { 62, 0.75f, 3, 1 },
        { 64, 1.0f, 3, 1 },
        { 64, 1.0f, 3, 2 },
        { 64, 1.0f, 3, 1 }, // takes 1, 2, 3, 4, 1 drawn
        { 64, 1.0f, 3, 1 },
        { 64, 1.0f, 3, 1 },
        { 64, 0.39f, 1, 2 },
        { 65, 0.3f, 0, 0 }, // no layer-1 file: take count 0, layer 1 missing
        { 65, 0.5f, 2, 1 },
        { 66, 0.9f, 0, 0 }, // a note without samples
    };

    for (const auto& hit : hits)
    {
        SCOPED_TRACE (juce::String (hit.note) + " at " + juce::String (hit.velocity));
        engine.triggerNote (hit.note, hit.velocity);
        const float value = sustainedValue (engine, hit.velocity);
        EXPECT_NEAR (value, (float) hit.expectedLayer * 0.1f + (float) hit.expectedTake * 0.01f, 1.0e-4f);
        renderFrames (engine, 2400); // past the sample's end: the voice goes on silently
    }
}

//==============================================================================
// prepare, the tone control and device rates.

TEST (VorluneEngine, ASecondPrepareRestoresReverbAndToneButKeepsTheMasterGain)
{
    TemporaryFolder folder;
    writeMixedFolder (folder, 3);
    juce::String error;

    VorluneEngine restarted, fresh;
    ASSERT_TRUE (restarted.loadScale (folder.get(), error));
    ASSERT_TRUE (fresh.loadScale (folder.get(), error));

    restarted.prepare (rate, 512, 2);
    restarted.setReverbAmount (1.0f);
    restarted.setTone (0.0f);
    restarted.setMasterVolume (0.3f);
    renderFrames (restarted, 20000);
    restarted.prepare (rate, 512, 2);

    fresh.prepare (rate, 512, 2);
    fresh.setMasterVolume (0.3f);

    // Once the reverb's parameter smoothing has settled on silence, both play the same.
    renderFrames (restarted, 4800);
    renderFrames (fresh, 4800);

    const auto play = [] (VorluneEngine& engine)
    {
        seedDetune (8);
        std::vector<juce::AudioBuffer<float>> blocks;
        for (int block = 0; block < 60; ++block)
        {
            if (block % 10 == 0)
                engine.triggerNote (block % 20 == 0 ? 50 : 57, 0.8f);
            blocks.push_back (renderBlock (engine, 512));
        }
        return blocks;
    };

    const auto a = play (restarted);
    const auto b = play (fresh);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (firstDifference (a[i], b[i]), -1) << "block " << i;
    EXPECT_FALSE (isSilent (a.back()));
}

struct ToneCase
{
    double deviceRate;
    float tone;
    double cutoff; // where the low-pass passes 0.707 (Q 0.707)
};

class ToneCutoff : public testing::TestWithParam<ToneCase>
{
};

TEST_P (ToneCutoff, ASineAtTheCutoffComesOutThreeDecibelsDown)
{
    const auto& row = GetParam();
    const auto amplitudeOfSine = [&] (double frequency)
    {
        TemporaryFolder folder;
        const int frames = (int) row.deviceRate;
        writeEveryLayer (folder, "C4/sine", makeSample (1, frames, row.deviceRate, [&] (int, int i)
                                                        { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / row.deviceRate); }));
        VorluneEngine engine;
        engine.prepare (row.deviceRate, 512, 2);
        engine.setReverbAmount (0.0f);
        engine.setTone (row.tone);
        juce::String error;
        EXPECT_TRUE (engine.loadScale (folder.get(), error));
        juce::AudioBuffer<float> silence (2, 4096);
        juce::MidiBuffer midi;
        engine.render (silence, midi);
        seedDetune (2);
        engine.triggerNote (60, 1.0f);

        // RMS over a stretch of the sustain, well after the decay.
        double sumOfSquares = 0.0;
        int counted = 0;
        for (int done = 0; done < frames / 2; done += 512)
        {
            juce::AudioBuffer<float> block (2, 512);
            engine.render (block, midi);
            if (done > frames / 4)
            {
                for (int i = 0; i < 512; ++i)
                    sumOfSquares += juce::square ((double) block.getSample (0, i));
                counted += 512;
            }
        }
        return (float) std::sqrt (sumOfSquares / counted);
    };

    const float passed = amplitudeOfSine (row.cutoff) / amplitudeOfSine (row.cutoff / 20.0);
    EXPECT_NEAR (passed, 0.707f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (VorluneEngine, ToneCutoff,
                          testing::Values (ToneCase { 48000.0, 0.0f, 900.0 },
                                           ToneCase { 48000.0, 0.5f, 6450.0 },
                                           ToneCase { 48000.0, 1.0f, 12000.0 },
                                           ToneCase { 44100.0, 0.5f, 6450.0 },
                                           // Below 24 kHz the cutoff is held at 0.45 × the rate.
                                           ToneCase { 22050.0, 1.0f, 0.45 * 22050.0 },
                                           ToneCase { 16000.0, 0.8f, 0.45 * 16000.0 }));

TEST (VorluneEngine, EveryBlockSizeAndDeviceRateGivesFiniteOutput)
{
    TemporaryFolder folder;
    writeMixedFolder (folder, 4);

    for (const double deviceRate : { 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (const int blockSize : { 1, 17, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (deviceRate) + " Hz, " + juce::String (blockSize) + " frames");
            VorluneEngine engine;
            engine.prepare (deviceRate, 512, 2); // blocks larger than announced too
            engine.setReverbAmount (1.0f);
            engine.setTone (1.0f);
            juce::String error;
            ASSERT_TRUE (engine.loadScale (folder.get(), error));

            juce::MidiBuffer midi;
            const int frames = (int) (deviceRate / 4.0);
            for (int done = 0, block = 0; done < frames; done += blockSize, ++block)
            {
                if (block % juce::jmax (1, 2000 / blockSize) == 0)
                    for (const int note : { 50, 53, 57, 62 })
                        engine.triggerNote (note, 0.95f);

                juce::AudioBuffer<float> buffer (2, blockSize);
                engine.render (buffer, midi);
                ASSERT_TRUE (finiteAndBounded (buffer, 20.0f)) << "at frame " << done;
            }
        }
    }
}

TEST (VorluneEngine, RendersBeforePrepareAndBlocksWiderThanPrepared)
{
    TemporaryFolder folder;
    writeMixedFolder (folder, 5);
    juce::String error;
    juce::MidiBuffer midi;

    VorluneEngine unprepared;
    ASSERT_TRUE (unprepared.loadScale (folder.get(), error));
    unprepared.triggerNote (50, 0.3f);
    juce::AudioBuffer<float> block (2, 512);
    unprepared.render (block, midi);
    EXPECT_TRUE (finiteAndBounded (block, 20.0f));

    // Prepared for one channel, given three: the filter has one channel's history only.
    VorluneEngine narrow;
    narrow.prepare (rate, 512, 1);
    ASSERT_TRUE (narrow.loadScale (folder.get(), error));
    narrow.triggerNote (50, 0.3f);
    for (const int channels : { 1, 2, 3 })
    {
        juce::AudioBuffer<float> wide (channels, 700);
        narrow.render (wide, midi);
        EXPECT_TRUE (finiteAndBounded (wide, 20.0f)) << channels;
        EXPECT_FALSE (isSilent (wide)) << channels;
    }
}

//==============================================================================
// Threads: the audio thread always waits for a hit (a load: see SharedSamplesTest.cpp).

TEST_F (LoadedEngine, HitsAndControlsFromAnotherThreadNeverCostASilentBlock)
{
    engine.triggerNote (60, 1.0f); // sounds for ten seconds
    renderFrames (engine, 4800);

    std::atomic<bool> done { false };
    std::thread messageThread ([&]
                               {
                                   for (int i = 0; ! done; ++i)
                                   {
                                       engine.triggerNote (64, 0.5f);
                                       engine.setTone ((float) (i % 10) / 10.0f);
                                       engine.setReverbAmount (0.0f);
                                   } });

    int silentBlocks = 0;
    for (int block = 0; block < 3000; ++block)
        silentBlocks += isSilent (renderBlock (engine, 64)) ? 1 : 0;

    done = true;
    messageThread.join();
    EXPECT_EQ (silentBlocks, 0);
}
