// Damping through the engine: a hand on one note or on the whole drum, MIDI's All Sound Off, and
// note-offs that damp when the switch is on (and change nothing when it is off).

#include "Rendering.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "engine/InstrumentConstants.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;
const int fadeFrames = InstrumentConstants::dampFrames (rate);

constexpr int lowNote = 60;   // C4: the note damped
constexpr int highNote = 64;  // E4: the note that rings on
constexpr int shortNote = 67; // G4: a hit whose sample ends after 0.2 s

/** A decaying tone with two partials, every layer of a note. */
void writeNote (const TemporaryFolder& folder, const char* noteFolder, double frequency, double seconds)
{
    const int frames = (int) (seconds * rate);
    const auto data = makeSample (1, frames, rate, [=] (int, int i)
                                  {
                                      const double t = i / rate;
                                      const double w = juce::MathConstants<double>::twoPi * frequency * t;
                                      return (float) (std::exp (-1.5 * t) * (0.6 * std::sin (w + 0.3) + 0.25 * std::sin (2.0 * w + 1.0))); });
    for (int layer = 1; layer <= 3; ++layer)
        writeSample (folder / (juce::String (noteFolder) + "/n_vel" + juce::String (layer) + ".wav"), data);
}

const juce::File& noteFolder()
{
    static const TemporaryFolder folder;
    static const bool written = [&]
    {
        writeNote (folder, "C4", 261.63, 3.0);
        writeNote (folder, "E4", 329.63, 3.0);
        writeNote (folder, "G4", 392.0, 0.2);
        return true;
    }();
    (void) written;
    return folder.get();
}

/** A prepared and loaded engine with its own detune generator, the controls at the given reverb. */
std::unique_ptr<VorluneEngine> makeEngine (float reverb, int blockSize = 512)
{
    auto engine = std::make_unique<VorluneEngine>();
    engine->prepare (rate, blockSize, 2);
    engine->useOwnDetuneGenerator (5);
    engine->setMasterVolume (1.0f);
    engine->setReverbAmount (reverb);
    engine->setTone (0.55f);
    juce::String error;
    EXPECT_TRUE (engine->loadScale (noteFolder(), error)) << error;
    return engine;
}

/** Left channel of every frame rendered, in blocks; before each block, act may send messages or
    add MIDI (at frames inside the block) for the block starting at the given frame. */
using BlockAction = std::function<void (VorluneEngine&, juce::MidiBuffer&, int firstFrame)>;

std::vector<float> play (VorluneEngine& engine, int frames, int blockSize, const BlockAction& act,
                         VorluneEngine::MidiTiming timing = VorluneEngine::MidiTiming::sampleAccurate)
{
    std::vector<float> left;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += blockSize)
    {
        const int length = juce::jmin (blockSize, frames - start);
        midi.clear();
        if (act)
            act (engine, midi, start);
        block.setSize (2, length, false, false, true);
        engine.render (block, midi, timing);
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + length);
    }
    return left;
}

float peakOf (const std::vector<float>& signal, int from, int to)
{
    float result = 0.0f;
    for (int i = juce::jmax (0, from); i < juce::jmin ((int) signal.size(), to); ++i)
        result = juce::jmax (result, std::abs (signal[(size_t) i]));
    return result;
}

float largestStep (const std::vector<float>& signal, int from, int to)
{
    float result = 0.0f;
    for (int i = juce::jmax (1, from); i < juce::jmin ((int) signal.size(), to); ++i)
        result = juce::jmax (result, std::abs (signal[(size_t) i] - signal[(size_t) i - 1]));
    return result;
}

std::vector<float> minus (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> result (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        result[i] = a[i] - b[i];
    return result;
}

/** The first frame at which two renders differ in their bits, or -1. */
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (int) i;
    return a.size() == b.size() ? -1 : (int) juce::jmin (a.size(), b.size());
}
} // namespace

//==============================================================================
// A hand on one note, at any moment of its hit. Three engines play alike but for the damp: one
// damps the low note, one lets it ring, and one plays it at velocity 0 (silent, yet drawing its
// detune and taking its voice as the others do), which leaves the high note alone. Reverb off,
// so that what remains after the fade is the notes themselves.

struct HandDampRow
{
    const char* name;
    int blockSize;
    int dampAtFrame; // after the hits at frame 0; a block boundary
    int dampedNote;
    int ownStepsFrom; // where the note's own steps are measured from, up to the fade's end
};

void PrintTo (const HandDampRow& row, std::ostream* os)
{
    *os << row.name;
}

class HandDamp : public testing::TestWithParam<HandDampRow>
{
};

TEST_P (HandDamp, FadesTheNoteSixtyDecibelsWithinTheReleaseWithoutAClickAndLeavesTheOtherRinging)
{
    const auto& row = GetParam();
    const int frames = row.dampAtFrame + fadeFrames + 48000;

    const auto run = [&] (float dampedVelocity, bool damp)
    {
        auto engine = makeEngine (0.0f, row.blockSize);
        play (*engine, 4800, 512, {}); // the reverb's and the filter's settings settle
        return play (*engine, frames, row.blockSize, [&] (VorluneEngine& e, juce::MidiBuffer&, int first)
                     {
                         if (first == 0)
                         {
                             e.triggerNote (row.dampedNote, dampedVelocity);
                             e.triggerNote (highNote, 0.9f);
                         }
                         if (damp && first == row.dampAtFrame)
                             e.dampNote (row.dampedNote); });
    };

    const auto damped = run (0.9f, true);
    const auto undamped = run (0.9f, false);
    const auto highAlone = run (0.0f, false);

    // The damped note's part of the sound, and what it would have been.
    const auto dampedPart = minus (damped, highAlone);
    const auto undampedPart = minus (undamped, highAlone);
    const int fadeEnd = row.dampAtFrame + fadeFrames;

    const auto firstChange = firstDifference (damped, undamped);
    EXPECT_GE (firstChange, row.dampAtFrame) << "nothing changes before the damp";
    EXPECT_LE (firstChange, row.dampAtFrame + 4) << "the fade's first levels differ from 1 by little more than rounding";
    EXPECT_GT (peakOf (undampedPart, fadeEnd, fadeEnd + 4800), 0.001f) << "the undamped note still sounds";
    EXPECT_LE (peakOf (dampedPart, fadeEnd, frames), 0.001f * peakOf (undampedPart, fadeEnd, fadeEnd + 4800))
        << "60 dB below its undamped self once the release is over";
    EXPECT_LE (largestStep (dampedPart, row.dampAtFrame, fadeEnd + 100), largestStep (undampedPart, row.ownStepsFrom, fadeEnd + 100))
        << "no step larger than the note's own";

    // The high note rings on as if the low one had never been there.
    EXPECT_GT (peakOf (highAlone, fadeEnd, frames), 0.1f);
    EXPECT_LE (peakOf (minus (damped, highAlone), fadeEnd + 480, frames), 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Engine, HandDamp,
                          testing::Values (HandDampRow { "inTheAttack", 16, 32, lowNote, 0 },
                                           HandDampRow { "inTheDecay", 64, 512, lowNote, 0 },
                                           HandDampRow { "inTheSustain", 512, 24064, lowNote, 24064 - 4800 },
                                           // Once its sample has ended a hit holds its last frame
                                           // while the release fades it: a level without steps
                                           // of its own, held against the hit's steps from its start.
                                           HandDampRow { "afterItsSampleEnded", 512, 24064, shortNote, 0 }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

TEST (EngineDamp, DampingANoteThatDoesNotSoundChangesNothing)
{
    const auto run = [] (bool damp)
    {
        auto engine = makeEngine (0.25f);
        return play (*engine, 48000, 512, [damp] (VorluneEngine& e, juce::MidiBuffer&, int first)
                     {
                         if (first == 0)
                             e.triggerNote (lowNote, 0.7f);
                         if (damp && first == 4096)
                             e.dampNote (highNote); });
    };
    EXPECT_EQ (firstDifference (run (true), run (false)), -1);
}

TEST (EngineDamp, AHandDampLeavesTheRoomRingingWhereAllSoundOffSilencesIt)
{
    const auto run = [] (bool allSoundOff)
    {
        auto engine = makeEngine (1.0f);
        return play (*engine, 48000, 512, [allSoundOff] (VorluneEngine& e, juce::MidiBuffer& midi, int first)
                     {
                         if (first == 0)
                             for (const int note : { lowNote, highNote, shortNote })
                                 e.triggerNote (note, 0.9f);
                         if (first == 12288)
                         {
                             if (allSoundOff)
                                 midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);
                             else
                                 e.dampAll();
                         } });
    };

    const auto handDamp = run (false);
    const auto soundOff = run (true);
    const int fadeEnd = 12288 + fadeFrames;

    // The room's tail after the hand: audible, and dying away.
    EXPECT_GT (peakOf (handDamp, fadeEnd, fadeEnd + 4800), 0.01f);
    EXPECT_LT (peakOf (handDamp, 40000, 48000), peakOf (handDamp, fadeEnd, fadeEnd + 4800));
    EXPECT_EQ (peakOf (soundOff, fadeEnd, 48000), 0.0f);
    EXPECT_EQ (firstDifference (handDamp, soundOff), fadeEnd) << "the same fade; then only the room differs";
}

//==============================================================================
// All Sound Off at frame k of a block: the sound until k is untouched, everything (the reverb
// included) is exactly silent from k plus the fade on, and the block size changes nothing.

struct SoundOffRow
{
    const char* name;
    int blockSize;
    int eventFrame; // of the whole performance
    VorluneEngine::MidiTiming timing;
    int silentFrom; // where exact silence must begin
};

void PrintTo (const SoundOffRow& row, std::ostream* os)
{
    *os << row.name;
}

class AllSoundOff : public testing::TestWithParam<SoundOffRow>
{
};

std::vector<float> playWithSoundOff (int blockSize, int eventFrame, VorluneEngine::MidiTiming timing, int frames)
{
    auto engine = makeEngine (0.8f, blockSize);
    return play (
        *engine, frames, blockSize, [&] (VorluneEngine& e, juce::MidiBuffer& midi, int first)
        {
            if (first == 0)
                for (const int note : { lowNote, highNote })
                    e.triggerNote (note, 1.0f);
            if (eventFrame >= first && eventFrame < first + blockSize)
                midi.addEvent (juce::MidiMessage::allSoundOff (3), eventFrame - first); },
        timing);
}

TEST_P (AllSoundOff, SilencesEverythingExactlyFromTheEndOfTheFadeOn)
{
    const auto& row = GetParam();
    constexpr int frames = 40000;
    const auto withEvent = playWithSoundOff (row.blockSize, row.eventFrame, row.timing, frames);
    const auto without = playWithSoundOff (row.blockSize, frames * 2, row.timing, frames);

    const auto firstChange = firstDifference (withEvent, without);
    EXPECT_GE (firstChange, row.silentFrom - fadeFrames) << "nothing changes before the event";
    EXPECT_LE (firstChange, row.silentFrom - fadeFrames + 1);
    EXPECT_GT (std::abs (withEvent[(size_t) row.silentFrom - 1]), 0.0f) << "the tails ring until the fade's end";
    EXPECT_GT (peakOf (without, row.silentFrom, frames), 0.05f);
    for (int i = row.silentFrom; i < frames; ++i)
        ASSERT_EQ (withEvent[(size_t) i], 0.0f) << "frame " << i;

    // The same sound whatever the host's block size.
    if (row.timing == VorluneEngine::MidiTiming::sampleAccurate)
    {
        for (const int otherSize : { 32, 512 })
            EXPECT_EQ (firstDifference (withEvent, playWithSoundOff (otherSize, row.eventFrame, row.timing, frames)), -1) << otherSize;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Engine, AllSoundOff,
    testing::Values (
        SoundOffRow { "atTheFirstFrameOfABlock", 512, 10240, VorluneEngine::MidiTiming::sampleAccurate, 10240 + fadeFrames },
        SoundOffRow { "inTheMiddleOfABlock", 512, 10240 + 300, VorluneEngine::MidiTiming::sampleAccurate, 10540 + fadeFrames },
        SoundOffRow { "atTheLastFrameOfABlock", 512, 10240 + 511, VorluneEngine::MidiTiming::sampleAccurate, 10751 + fadeFrames },
        SoundOffRow { "inSmallBlocks", 32, 10240 + 17, VorluneEngine::MidiTiming::sampleAccurate, 10257 + fadeFrames },
        SoundOffRow { "inOneFrameBlocks", 1, 10240 + 17, VorluneEngine::MidiTiming::sampleAccurate, 10257 + fadeFrames },
        SoundOffRow { "liveTimingActsAtTheBlocksStart", 512, 10240 + 300, VorluneEngine::MidiTiming::startOfBlock, 10240 + fadeFrames }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (EngineDamp, AHitWithinTheFadeAfterAllSoundOffKeepsTheRoomAndALaterOneFindsItCleared)
{
    // The low note at the given velocity, All Sound Off at frame 10240, the high note at hitAt.
    const auto run = [] (float lowVelocity, int hitAt)
    {
        auto engine = makeEngine (0.8f);
        return play (*engine, 30000, 512, [=] (VorluneEngine& e, juce::MidiBuffer& midi, int first)
                     {
                         if (first == 0)
                             e.triggerNote (lowNote, lowVelocity);
                         if (first == 10240)
                             midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);
                         if (hitAt >= first && hitAt < first + 512)
                             midi.addEvent (juce::MidiMessage::noteOn (1, highNote, (juce::uint8) 100), hitAt - first); });
    };

    // A hit during the fade: the old sound still fades, but the tails are not cut under the new
    // note.
    const auto early = run (1.0f, 10240 + 700);
    EXPECT_EQ (firstDifference (early, run (1.0f, 1000000)), 10240 + 700);
    EXPECT_GT (peakOf (early, 10240 + fadeFrames, 30000), 0.05f);

    // After the fade the room is cleared: a hit then sounds exactly as it does on an engine that
    // never sounded (its low note struck at velocity 0, to draw the same detune).
    const int late = 10240 + fadeFrames + 1000;
    const auto afterClear = run (1.0f, late);
    const auto neverSounded = run (0.0f, late);
    EXPECT_EQ (peakOf (neverSounded, 0, late), 0.0f);
    EXPECT_EQ (peakOf (afterClear, 10240 + fadeFrames, late), 0.0f);
    EXPECT_GT (peakOf (afterClear, late, 30000), 0.05f);
    const std::vector<float> tail (afterClear.begin() + late, afterClear.end()), freshTail (neverSounded.begin() + late, neverSounded.end());
    EXPECT_EQ (firstDifference (tail, freshTail), -1);
}

//==============================================================================
// Note-offs: ignored with the switch off, as they always were; with it on, a note-off damps
// its note only, and All Notes Off damps everything (the room rings on either way).

struct ReleaseMessageRow
{
    const char* name;
    std::vector<juce::uint8> bytes;
    bool dampsLow;  // with the switch on
    bool dampsHigh; // with the switch on
};

void PrintTo (const ReleaseMessageRow& row, std::ostream* os)
{
    *os << row.name;
}

class NoteOffDamps : public testing::TestWithParam<ReleaseMessageRow>
{
};

/** The low and the high note struck at the given velocities, then the message at frame 10300
    (in the middle of a block); the switch set before the first block. Reverb off, so that what
    still sounds after a damp is the notes that were not damped. */
std::vector<float> playWithMessage (const std::vector<juce::uint8>& bytes, bool switchOn, VorluneEngine::MidiTiming timing,
                                    float lowVelocity = 0.9f, float highVelocity = 0.8f)
{
    auto engine = makeEngine (0.0f);
    engine->setNoteOffDamps (switchOn);
    return play (
        *engine, 30000, 512, [&] (VorluneEngine& e, juce::MidiBuffer& midi, int first)
        {
            if (first == 0)
            {
                e.triggerNote (lowNote, lowVelocity);
                e.triggerNote (highNote, highVelocity);
            }
            if (first == 10240 && !bytes.empty())
                midi.addEvent (bytes.data(), (int) bytes.size(), 60); },
        timing);
}

TEST_P (NoteOffDamps, OffChangesNothingOnDampsTheNotesItReleases)
{
    const auto& row = GetParam();

    for (const auto timing : { VorluneEngine::MidiTiming::sampleAccurate, VorluneEngine::MidiTiming::startOfBlock })
    {
        SCOPED_TRACE (timing == VorluneEngine::MidiTiming::sampleAccurate ? "sample-accurate" : "live");
        const auto none = playWithMessage ({}, false, timing);
        EXPECT_EQ (firstDifference (playWithMessage (row.bytes, false, timing), none), -1) << "switch off";

        const auto switchedOn = playWithMessage (row.bytes, true, timing);
        if (!row.dampsLow && !row.dampsHigh)
        {
            EXPECT_EQ (firstDifference (switchedOn, none), -1) << "switch on";
            continue;
        }

        // The damp starts at the message (live play: at its block's first frame) ...
        const int dampFrame = timing == VorluneEngine::MidiTiming::sampleAccurate ? 10300 : 10240;
        const auto firstChange = firstDifference (switchedOn, none);
        EXPECT_GE (firstChange, dampFrame);
        EXPECT_LE (firstChange, dampFrame + 1);

        // ... and after its fade only the notes it did not release still sound, as if alone
        // (the others struck at velocity 0, to draw the same detunes).
        const auto remaining = playWithMessage ({}, false, timing, row.dampsLow ? 0.0f : 0.9f, row.dampsHigh ? 0.0f : 0.8f);
        const int settled = dampFrame + fadeFrames + 480;
        EXPECT_LE (peakOf (minus (switchedOn, remaining), settled, 30000), 1.0e-6f);
        EXPECT_GT (peakOf (none, settled, 30000), 0.1f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Engine, NoteOffDamps,
    testing::Values (ReleaseMessageRow { "noteOffOfTheLowNote", { 0x80, lowNote, 64 }, true, false },
                     ReleaseMessageRow { "noteOffOnAnotherChannel", { 0x8b, highNote, 0 }, false, true },
                     ReleaseMessageRow { "noteOnWithVelocityZero", { 0x92, lowNote, 0 }, true, false },
                     ReleaseMessageRow { "allNotesOff", { 0xb0, 123, 0 }, true, true },
                     ReleaseMessageRow { "noteOffOfANoteNotSounding", { 0x80, 70, 0 }, false, false },
                     ReleaseMessageRow { "sustainPedal", { 0xb0, 64, 127 }, false, false },
                     ReleaseMessageRow { "resetAllControllers", { 0xb0, 121, 0 }, false, false },
                     ReleaseMessageRow { "noteOffCutShort", { 0x80, lowNote }, false, false }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================

TEST (EngineDamp, ADampOfEverythingSentIntoAFullMailboxStillComesAfterTheHitsBeforeIt)
{
    auto engine = makeEngine (0.0f);
    play (*engine, 4800, 512, {});

    // No block takes the messages for a while: the mailbox fills with hits, and the damp of
    // everything that follows must still arrive, after them.
    for (int i = 0; i < EngineCommandQueue::capacity + 100; ++i)
        engine->triggerNote (i % 2 == 0 ? lowNote : highNote, 0.9f);
    engine->dampAll();

    const auto sound = play (*engine, fadeFrames + 4800, 512, {});
    EXPECT_GT (std::abs (sound[0]), 0.0f);
    EXPECT_EQ (peakOf (sound, fadeFrames + 100, fadeFrames + 4800), 0.0f);
}
