/*
 * Checks by ear, so to speak, that keys, pad hits, knobs and MIDI on the screen reach its engine
 * correctly: the same actions are made directly on a reference engine and the two recordings are
 * compared. For a match, both sides need the same samples, the same order of hits and the same
 * number of rendered blocks. The random detune is reseeded before each side plays, or equal hits
 * would sound different. MIDI is handed over from a second thread and collected by the next
 * rendered block.
 */
#include "PadDriving.h"
#include "ScreenDriving.h"

#include <thread>

using namespace testsupport;

namespace
{
constexpr int blocksPerHit = 24; // about a quarter of a second at 48 kHz

// The outer index is the number given to choosePreset, the inner one the position of the key in
// the row a, s, d, f, g, h, j, k, l, and also of the zone on the pad. The notes are written out
// here rather than read from the scale library, so a changed scale makes these tests fail.
const std::vector<std::vector<int>> presetNotes {
    { 50, 53, 55, 57, 60, 62, 65, 67, 69 }, // D Kurd
    { 50, 52, 55, 57, 59, 62, 64, 67, 69 }, // Celtic
    { 50, 53, 55, 57, 59, 62, 65, 67, 71 }, // Integral
    { 50, 51, 54, 55, 57, 58, 62, 63, 66 }, // Hijaz
};

/** A key as the window would deliver it, in plain values: test parameters live until after
    JUCE's leak check at exit, so they hold no JUCE objects. */
struct Key
{
    int code;
    int modifiers;
    juce::juce_wchar text;

    // Builds the JUCE object at the moment of use, so that it is gone again when the test ends.
    juce::KeyPress press() const { return juce::KeyPress (code, modifiers, text); }
};

// Expects a lower-case letter; with shift, 'l' - 'a' + 'A' gives 'L'. The capital goes into both
// the key code and the text, together with the shift modifier.
constexpr Key letterKey (char c, bool shift = false)
{
    const auto character = (juce::juce_wchar) (shift ? c - 'a' + 'A' : c);
    return { (int) character, shift ? juce::ModifierKeys::shiftModifier : 0, character };
}

// Whether a key is consumed and whether it sounds are separate: 'q' is consumed but has position
// -1, while 'x' is neither consumed nor heard.
struct KeyRow
{
    const char* name;
    int preset;
    Key key;
    bool consumed;
    int position; // into the preset's notes, or -1 for no note
};

// Lets GoogleTest name the row in its messages; without it, the row would be printed as raw bytes.
std::ostream& operator<< (std::ostream& os, const KeyRow& row)
{
    return os << row.name;
}

// The same key as a ready JUCE object, for tests that have no parameters and so may hold one.
juce::KeyPress letter (char c, bool shift = false)
{
    return letterKey (c, shift).press();
}

class ScreenKeys : public ScreenFixture,
                   public testing::WithParamInterface<KeyRow>
{
};

class ScreenPlaying : public ScreenFixture
{
};
} // namespace

TEST_P (ScreenKeys, PlayTheActivePresetsNoteAtFixedVelocity)
{
    const auto& row = GetParam();
    loadSamples();
    choosePreset (row.preset);

    seedDetune();
    // The key is pressed even in rows that expect silence, so a key that wrongly plays a note
    // shows up in the recording.
    EXPECT_EQ (screen->keyPressed (row.key.press(), screen.get()), row.consumed);
    const auto played = renderScreen (*screen, blocksPerHit);

    seedDetune();
    // For position -1 the reference is not struck at all and what it renders is the expected
    // silence. Otherwise the row picks the note: HijazShiftK has preset 3 and position 7, which is
    // note 63.
    if (row.position >= 0)
        reference.triggerNote (presetNotes[(size_t) row.preset][(size_t) row.position], 0.85f);
    const auto expected = renderEngine (reference, blocksPerHit);

    expectSameSound (played, expected, row.position >= 0);
}

// The row names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P (
    Keys, ScreenKeys,
    testing::Values (
        KeyRow { "AIsTheCentralNote", 0, letterKey ('a'), true, 0 },
        KeyRow { "LIsTheNinthNote", 0, letterKey ('l'), true, 8 },
        KeyRow { "FIsTheFourthNote", 0, letterKey ('f'), true, 3 },
        KeyRow { "ShiftAPlaysTheSameNote", 0, letterKey ('a', true), true, 0 },
        KeyRow { "ShiftLPlaysTheSameNote", 0, letterKey ('l', true), true, 8 },
        KeyRow { "CelticH", 1, letterKey ('h'), true, 5 },
        KeyRow { "IntegralL", 2, letterKey ('l'), true, 8 },
        KeyRow { "HijazS", 3, letterKey ('s'), true, 1 },
        KeyRow { "HijazShiftK", 3, letterKey ('k', true), true, 7 },
        KeyRow { "OtherLetterNotConsumed", 0, letterKey ('x'), false, -1 },
        // q to ] play positions 10 to 21: beyond a nine-note scale they are taken, silently.
        KeyRow { "QBeyondANineNoteScaleIsSilent", 0, letterKey ('q'), true, -1 },
        KeyRow { "ClosingBracketBeyondANineNoteScaleIsSilent", 0, Key { ']', 0, ']' }, true, -1 },
        KeyRow { "ShiftedOtherLetterNotConsumed", 0, letterKey ('z', true), false, -1 },
        KeyRow { "DigitNotConsumed", 0, Key { '1', 0, '1' }, false, -1 },
        KeyRow { "SemicolonNextToLNotConsumed", 0, Key { ';', 0, ';' }, false, -1 },
        KeyRow { "ArrowKeyNotConsumed", 0, Key { juce::KeyPress::leftKey, 0, 0 }, false, -1 },
        // The space bar damps everything: consumed, and nothing sounds.
        KeyRow { "SpaceIsConsumedAndPlaysNothing", 0, Key { juce::KeyPress::spaceKey, 0, ' ' }, true, -1 }),
    [] (const testing::TestParamInfo<KeyRow>& info)
    { return std::string (info.param.name); });

TEST_F (ScreenPlaying, ChoosingAPresetRemapsKeysAndZones)
{
    loadSamples();
    auto& pad = child<VorlunePadComponent>();

    // One screen and one reference go through all four presets. Whatever still rings from one
    // preset is carried into the next on both sides, so the reference must not be struck more or
    // less often than the screen.
    for (int preset = 0; preset < 4; ++preset)
    {
        SCOPED_TRACE ("preset " + std::to_string (preset));
        choosePreset (preset);

        std::vector<int> shown;
        // Compared in order, which also fixes that zone 0 has the central note and the last zone
        // the ninth.
        for (const auto& zone : pad.getZones())
            shown.push_back (zone.note);
        EXPECT_EQ (shown, presetNotes[(size_t) preset]);

        // The last key and the last ring zone both play the new preset's ninth note.
        seedDetune();
        // The key plays at the fixed 0.85 and the hit at the zone's centre at 1.0. The reference
        // repeats them in this order, since the detune values are drawn from the seed one after
        // the other.
        screen->keyPressed (letter ('l'), screen.get());
        press (pad, pad.getZones().back().centre);
        const auto played = renderScreen (*screen, blocksPerHit);

        seedDetune();
        reference.triggerNote (presetNotes[(size_t) preset][8], 0.85f);
        reference.triggerNote (presetNotes[(size_t) preset][8], 1.0f);
        expectSameSound (played, renderEngine (reference, blocksPerHit), true);
    }
}

TEST_F (ScreenPlaying, AZoneHitReachesTheEngineWithItsVelocityUnchanged)
{
    loadSamples();
    auto& pad = child<VorlunePadComponent>();
    const auto& ringZone = pad.getZones()[3];

    // Half way out from the centre of ring zone 3: velocity 0.5, layer 2.
    seedDetune();
    press (pad, ringZone.centre + juce::Point<float> (ringZone.radius * 0.5f, 0.0f));
    const auto played = renderScreen (*screen, blocksPerHit);

    seedDetune();
    // No preset is chosen here, so D Kurd is active, and its position 3 is note 57.
    reference.triggerNote (57, 0.5f);
    expectSameSound (played, renderEngine (reference, blocksPerHit), true);
}

TEST_F (ScreenPlaying, ARightClickDampsItsFieldAndTheSpaceBarDampsEverything)
{
    loadSamples();
    auto& pad = child<VorlunePadComponent>();
    // A copy, so the centres and notes used below do not depend on what the presses do to the pad.
    const auto zones = pad.getZones();

    seedDetune();
    press (pad, zones[0].centre);
    press (pad, zones[3].centre);
    press (pad, zones[5].centre);
    // Rendering 10 blocks before the right click lets the three notes sound first. The reference
    // has to use the same lengths, 10, 24 and 24, so that each damping falls on the same block.
    auto played = renderScreen (*screen, 10);
    rightPress (pad, zones[3].centre);
    const auto afterRightClick = renderScreen (*screen, blocksPerHit);
    EXPECT_TRUE (screen->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, 0, ' '), screen.get()));
    const auto afterSpace = renderScreen (*screen, blocksPerHit);
    // The three parts are joined into one recording and compared as a whole, so the notes that
    // should ring on are checked as well as the damped ones.
    played.insert (played.end(), afterRightClick.begin(), afterRightClick.end());
    played.insert (played.end(), afterSpace.begin(), afterSpace.end());

    seedDetune();
    reference.triggerNote (zones[0].note, 1.0f);
    reference.triggerNote (zones[3].note, 1.0f);
    reference.triggerNote (zones[5].note, 1.0f);
    auto expected = renderEngine (reference, 10);
    // Damps note 57 alone; 50 and 62 ring on until dampAll.
    reference.dampNote (zones[3].note);
    const auto expectedAfterRightClick = renderEngine (reference, blocksPerHit);
    reference.dampAll();
    const auto expectedAfterSpace = renderEngine (reference, blocksPerHit);
    expected.insert (expected.end(), expectedAfterRightClick.begin(), expectedAfterRightClick.end());
    expected.insert (expected.end(), expectedAfterSpace.begin(), expectedAfterSpace.end());

    expectSameSound (played, expected, true);
}

TEST_F (ScreenPlaying, NothingSoundsBeforeAFolderIsLoaded)
{
    screen->keyPressed (letter ('a'), screen.get());
    auto& pad = child<VorlunePadComponent>();
    press (pad, pad.getZones()[0].centre);
    // Exactly zero, not just quiet: the key and the zone hit must add nothing to the output.
    EXPECT_EQ (peak (renderScreen (*screen, blocksPerHit)), 0.0f);
}

TEST_F (ScreenPlaying, StartUpSendsTheKnobValuesAfterPrepare)
{
    // The fixture prepared the screen as the device does in the constructor, then ran the
    // message loop once. The reference got prepare, then 0.85, 0.25 and 0.55.
    loadSamples();

    seedDetune();
    screen->keyPressed (letter ('a'), screen.get());
    const auto played = renderScreen (*screen, blocksPerHit);

    seedDetune();
    reference.triggerNote (50, 0.85f);
    expectSameSound (played, renderEngine (reference, blocksPerHit), true);

    // The comparison can tell: an engine that kept prepare's tone, or the default volume,
    // sounds different.
    for (const auto& [volume, tone] : { std::pair { 0.85f, 0.5f }, std::pair { 0.8f, 0.55f } })
    {
        // A fresh engine for each pair, prepared before its values are set, in the same order as
        // the reference. Each pair has one value right and one wrong, so volume and tone are each
        // shown to matter on their own.
        VorluneEngine other;
        other.prepare (sampleRate, blockSize, 2);
        other.setMasterVolume (volume);
        other.setReverbAmount (0.25f);
        other.setTone (tone);
        juce::String error;
        ASSERT_TRUE (other.loadScale (sampleFolder(), error));
        seedDetune();
        other.triggerNote (50, 0.85f);
        EXPECT_NE (renderEngine (other, blocksPerHit), played) << "volume " << volume << ", tone " << tone;
    }
}

TEST_F (ScreenPlaying, KnobsDriveTheEngineUnscaled)
{
    loadSamples();
    // The synchronous notification calls the listeners inside setValue, so the new values are
    // passed on before the key is pressed.
    knob ("Volume").setValue (0.4, juce::sendNotificationSync);
    knob ("Reverb").setValue (0.9, juce::sendNotificationSync);
    knob ("Tone").setValue (0.1, juce::sendNotificationSync);

    seedDetune();
    screen->keyPressed (letter ('d'), screen.get());
    const auto played = renderScreen (*screen, blocksPerHit);

    // The reference takes the same numbers as the knobs, so any scaling on the way from knob to
    // engine would break the match. The key 'd' is position 2, note 55.
    reference.setMasterVolume (0.4f);
    reference.setReverbAmount (0.9f);
    reference.setTone (0.1f);
    seedDetune();
    reference.triggerNote (55, 0.85f);
    expectSameSound (played, renderEngine (reference, blocksPerHit), true);
}

// ---------------------------------------------------------------------------------------------
// MIDI input

namespace
{
/** Delivers messages from a thread of its own, as the MIDI input device does. */
void receiveOnMidiThread (MainComponent& screen, const std::vector<juce::MidiMessage>& messages)
{
    std::thread midiThread ([&]
                            {
                                for (const auto& message : messages)
                                    screen.handleIncomingMidiMessage (nullptr, message); });
    // Waiting for the thread here means that all messages are handed over before the caller
    // renders, and that the references the thread uses stay valid while it runs.
    midiThread.join();
}

// Events at the same position keep the order in which they were added, so the reference sees the
// messages in the order the screen received them.
juce::MidiBuffer atPositionZero (const std::vector<juce::MidiMessage>& messages)
{
    juce::MidiBuffer buffer;
    for (const auto& message : messages)
        buffer.addEvent (message, 0);
    return buffer;
}
} // namespace

TEST_F (ScreenPlaying, MidiBetweenBlocksReachesTheEngineOnceWithTheNextBlock)
{
    loadSamples();

    // Mixes channels, a controller and both forms of note-off, so a message that is filtered,
    // changed or reordered on the way can show up as a difference in sound.
    const std::vector<juce::MidiMessage> first {
        juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100),
        juce::MidiMessage::controllerEvent (1, 7, 90),
        juce::MidiMessage::noteOn (10, 62, (juce::uint8) 127),
        juce::MidiMessage::noteOff (1, 50),
        juce::MidiMessage::noteOn (2, 66, (juce::uint8) 0), // a note-off in disguise
    };
    const std::vector<juce::MidiMessage> second { juce::MidiMessage::noteOn (3, 57, (juce::uint8) 40) };

    seedDetune();
    // Two blocks are rendered first so that the messages arrive while the rendering is under way.
    // A message lost, or delivered again with a later block, would change the recording.
    auto played = renderScreen (*screen, 2);
    receiveOnMidiThread (*screen, first);
    const auto afterFirst = renderScreen (*screen, blocksPerHit);
    receiveOnMidiThread (*screen, second);
    const auto afterSecond = renderScreen (*screen, blocksPerHit);
    played.insert (played.end(), afterFirst.begin(), afterFirst.end());
    played.insert (played.end(), afterSecond.begin(), afterSecond.end());

    seedDetune();
    auto expected = renderEngine (reference, 2);
    const auto expectedFirst = renderEngine (reference, blocksPerHit, atPositionZero (first));
    const auto expectedSecond = renderEngine (reference, blocksPerHit, atPositionZero (second));
    expected.insert (expected.end(), expectedFirst.begin(), expectedFirst.end());
    expected.insert (expected.end(), expectedSecond.begin(), expectedSecond.end());

    expectSameSound (played, expected, true);
}

TEST_F (ScreenPlaying, MidiBeyondTheCapIsDroppedNewestFirst)
{
    loadSamples();

    // Nothing collects the messages for a while (no audio device, say): the first
    // maxPendingMidiEvents are kept, the ones after them dropped.
    std::vector<juce::MidiMessage> flood;
    // One fewer than the cap, which leaves room for just the note-on of 53 after them. The
    // remainder keeps the controller value within 0 to 127.
    for (int i = 0; i < MainComponent::maxPendingMidiEvents - 1; ++i)
        flood.push_back (juce::MidiMessage::controllerEvent (1, 1, i % 128));
    flood.push_back (juce::MidiMessage::noteOn (1, 53, (juce::uint8) 127)); // the last one kept
    flood.push_back (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127)); // dropped
    flood.push_back (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127)); // dropped

    seedDetune();
    receiveOnMidiThread (*screen, flood);
    auto played = renderScreen (*screen, blocksPerHit);
    // The next block's messages are collected afresh.
    receiveOnMidiThread (*screen, { juce::MidiMessage::noteOn (1, 65, (juce::uint8) 127) });
    const auto later = renderScreen (*screen, blocksPerHit);
    played.insert (played.end(), later.begin(), later.end());

    seedDetune();
    // The reference gets only note 53, so the match relies on the controller messages making no
    // sound of their own. If 60 or 69 got through, it would be heard; if 65 were missing, the
    // first render would not have made room again.
    auto expected = renderEngine (reference, blocksPerHit, atPositionZero ({ juce::MidiMessage::noteOn (1, 53, (juce::uint8) 127) }));
    const auto expectedLater = renderEngine (reference, blocksPerHit, atPositionZero ({ juce::MidiMessage::noteOn (1, 65, (juce::uint8) 127) }));
    expected.insert (expected.end(), expectedLater.begin(), expectedLater.end());

    expectSameSound (played, expected, true);
}

TEST_F (ScreenPlaying, MidiThatDoesNotFitTheRoomIsDropped)
{
    loadSamples();

    // The pending messages have a fixed room of bytes too. A message larger than the whole
    // room is dropped; so is one arriving when the room is too full for it.
    const auto sysEx = [] (int rawSize)
    {
        // The JUCE call adds the start and end bytes of the SysEx message itself, so the body is
        // two bytes shorter than the raw size asked for.
        const std::vector<juce::uint8> body ((size_t) rawSize - 2, 0x11);
        return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
    };
    constexpr int perEvent = 6; // sample position and size in front of every event
    const auto noteOn = juce::MidiMessage::noteOn (1, 53, (juce::uint8) 127);
    // A note-on has 3 raw bytes, so it takes 6 + 3 = 9 bytes of the room.
    const auto used = perEvent + noteOn.getRawDataSize();

    seedDetune();
    // The first message is as large as the room even before its 6 extra bytes. The second SysEx
    // takes the room less 9 for the note and less 4, its own 6 included, so 4 bytes stay free and
    // the last note-on, which needs 9, does not fit.
    receiveOnMidiThread (*screen,
                         {
                             sysEx (MainComponent::maxPendingMidiBytes),                       // too large on its own
                             noteOn,                                                           // kept
                             sysEx (MainComponent::maxPendingMidiBytes - used - perEvent - 4), // fills all but 4 bytes
                             juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127),             // no room left
                         });
    const auto played = renderScreen (*screen, blocksPerHit);

    seedDetune();
    expectSameSound (played, renderEngine (reference, blocksPerHit, atPositionZero ({ noteOn })), true);
}

TEST_F (ScreenPlaying, TheNoteOffSwitchMakesMidiNoteOffsDampTheirNote)
{
    loadSamples();
    auto& noteOffDamps = toggle ("Note-off damps");
    EXPECT_FALSE (noteOffDamps.getToggleState());

    // Two notes are struck and one is released, so the recording shows both that 50 is damped and
    // that 57 is not.
    const std::vector<juce::MidiMessage> strike { juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100),
                                                  juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) };
    const std::vector<juce::MidiMessage> release { juce::MidiMessage::noteOff (1, 50) };
    // Renders 4 blocks between strike and release, so that the note is sounding when its note-off
    // comes.
    const auto session = [&]
    {
        receiveOnMidiThread (*screen, strike);
        auto played = renderScreen (*screen, 4);
        receiveOnMidiThread (*screen, release);
        const auto after = renderScreen (*screen, blocksPerHit);
        played.insert (played.end(), after.begin(), after.end());
        return played;
    };
    // Mirrors the session block for block on the reference. Both run twice on the same engines, so
    // what rings on from the first run is part of the second on either side.
    const auto expectedSession = [&]
    {
        auto expected = renderEngine (reference, 4, atPositionZero (strike));
        const auto after = renderEngine (reference, blocksPerHit, atPositionZero (release));
        expected.insert (expected.end(), after.begin(), after.end());
        return expected;
    };

    // Off: the note-off is ignored and the note rings on.
    seedDetune();
    const auto switchedOff = session();
    seedDetune();
    expectSameSound (switchedOff, expectedSession(), true);

    // On: the note-off damps its note, and only that one.
    noteOffDamps.setToggleState (true, juce::sendNotificationSync);
    reference.setNoteOffDamps (true);
    seedDetune();
    const auto switchedOn = session();
    seedDetune();
    expectSameSound (switchedOn, expectedSession(), true);
    EXPECT_NE (switchedOn, switchedOff);
}
