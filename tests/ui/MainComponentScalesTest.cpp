// The main screen's scales: the list (built-in, the player's own, a sample folder's layout),
// every note of a 21-note scale from the keys, transposition, tuning and the filling of
// missing notes, each played against the plain reference engine driven by hand.

#include "PadDriving.h"
#include "ScreenDriving.h"
#include "engine/scales/UserScales.h"

using namespace testsupport;

namespace
{
constexpr int blocksPerHit = 24;

/** The notes the drum shows, in zone order. */
std::vector<int> shownNotes (const VorlunePadComponent& pad)
{
    std::vector<int> notes;
    for (const auto& zone : pad.getZones())
        notes.push_back (zone.note);
    return notes;
}

class ScreenScales : public ScreenFixture
{
protected:
    void TearDown() override
    {
        ScreenFixture::TearDown();
        UserScales::getUserFolder().deleteRecursively();
    }

    /** Chooses the list's item of that text, as a player picking it would. */
    void chooseScale (const juce::String& name)
    {
        auto& box = child<ScaleBox>();
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            if (box.getItemText (i) == name)
            {
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
                return;
            }
        }
        FAIL() << "the scale list has no " << name;
    }

    static juce::File writeUserScale (const juce::String& fileName, const juce::String& text)
    {
        const auto file = UserScales::getUserFolder().getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }
};
} // namespace

TEST_F (ScreenScales, EveryNoteOfATwentyOneNoteScalePlaysFromTheKeys)
{
    loadSamples();
    writeUserScale ("big.scale", "Twenty-one\nD3 A3 A#3 C4 D4 E4 F4 G4 A4 D#3 F#3 G#3 B3 C#4 D#4 F#4 (E3 F3 G3 G#4 A#4)");
    screen->refreshScaleList();
    chooseScale ("Twenty-one");

    const auto notes = screen->getActiveNotes();
    ASSERT_EQ (notes.size(), 21u);
    EXPECT_EQ (shownNotes (child<VorlunePadComponent>()), notes);
    EXPECT_EQ (child<VorlunePadComponent>().getZones().back().bottom, true);

    // All 21 keys at once, in order; the reference gets the notes in the same order.
    seedDetune();
    for (const auto key : juce::String ("ASDFGHJKLQWERTYUIOP[]"))
        EXPECT_TRUE (screen->keyPressed (juce::KeyPress ((int) key, 0, juce::CharacterFunctions::toLowerCase (key)), screen.get()));
    const auto played = renderScreen (*screen, blocksPerHit);

    seedDetune();
    for (const auto note : notes)
        reference.triggerNote (note, 0.85f);
    expectSameSound (played, renderEngine (reference, blocksPerHit), true);
}

TEST_F (ScreenScales, TranspositionMovesTheDrumAndTheKeysAndTuningRepitchesEveryHit)
{
    loadSamples();
    chooseScale ("Kurd 9 (D)");
    auto& transpose = knob ("Transpose");
    auto& tuning = knob ("Tuning");

    transpose.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (shownNotes (child<VorlunePadComponent>()), (std::vector<int> { 52, 59, 60, 62, 64, 66, 67, 69, 71 }));
    tuning.setValue (432.0, juce::sendNotificationSync);

    seedDetune();
    screen->keyPressed (juce::KeyPress ('g', 0, 'g'), screen.get());
    press (child<VorlunePadComponent>(), child<VorlunePadComponent>().getZones()[0].centre);
    const auto played = renderScreen (*screen, blocksPerHit);

    seedDetune();
    reference.setTuning (432.0f);
    reference.triggerNote (64, 0.85f);
    reference.triggerNote (52, 1.0f);
    expectSameSound (played, renderEngine (reference, blocksPerHit), true);

    // Out of range values are held at the ends.
    transpose.setValue (-40.0, juce::sendNotificationSync);
    EXPECT_EQ (shownNotes (child<VorlunePadComponent>()).front(), 50 - 12);
}

TEST_F (ScreenScales, ANoteTheFolderLacksIsMarkedAndWithFillingPlaysItsNeighbour)
{
    loadSamples();               // notes 50 to 71
    pumpPending();               // the load's completion marks what the folder lacks
    chooseScale ("Kurd 10 (D)"); // its last note, C5 (72), has no samples
    const auto& zones = child<VorlunePadComponent>().getZones();
    EXPECT_EQ (zones[9].sound, VorlunePadComponent::Sound::missing);
    EXPECT_EQ (zones[0].sound, VorlunePadComponent::Sound::recorded);

    seedDetune();
    screen->keyPressed (juce::KeyPress ('q', 0, 'q'), screen.get());
    EXPECT_EQ (peak (renderScreen (*screen, blocksPerHit)), 0.0f);
    renderEngine (reference, blocksPerHit); // the same blocks go by on both sides

    toggle ("Fill missing notes").setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (zones[9].sound, VorlunePadComponent::Sound::borrowed);
    EXPECT_EQ (zones[9].sourceNote, 71);

    seedDetune();
    screen->keyPressed (juce::KeyPress ('q', 0, 'q'), screen.get());
    const auto played = renderScreen (*screen, blocksPerHit);

    seedDetune();
    reference.setFillMissingNotes (true);
    reference.triggerNote (72, 0.85f);
    expectSameSound (played, renderEngine (reference, blocksPerHit), true);
}

TEST_F (ScreenScales, AFoldersLayoutIsOfferedFirstAndAPlayersBadFilesAreListedWithTheirReasons)
{
    TemporaryFolder withLayout;
    writeEveryPresetNote (withLayout.get());
    writeText (withLayout / "layout.scale", "My drum 9+2\nD3 A3 A#3 C4 D4 E4 F4 G4 A4 (E3 F3)");
    writeUserScale ("short.scale", "Short\nD3 A3");

    screen->loadSampleFolder (withLayout.get());
    ASSERT_TRUE (pumpUntil ([this]
                            { return !screen->isLoadingSamples(); }));
    pumpPending();

    auto& box = child<ScaleBox>();
    EXPECT_EQ (box.getItemText (0), "My drum 9+2");
    EXPECT_EQ (box.getItemId (0), ScaleBox::folderLayoutItemId);
    EXPECT_EQ (screen->getActiveScale().name, "D Kurd"); // offered, not chosen for the player
    bool listedWithReason = false;
    for (int i = 0; i < box.getNumItems(); ++i)
        listedWithReason = listedWithReason || (box.getItemText (i) == "short.scale: it has 2 notes; a scale has 8 to 21" && !box.isItemEnabled (box.getItemId (i)));
    EXPECT_TRUE (listedWithReason);

    chooseScale ("My drum 9+2");
    EXPECT_EQ (shownNotes (child<VorlunePadComponent>()), (std::vector<int> { 50, 57, 58, 60, 62, 64, 65, 67, 69, 52, 53 }));
    EXPECT_EQ (child<VorlunePadComponent>().getZones()[10].bottom, true);

    // Another folder without a layout: the scale in use stays, listed on its own.
    loadSamples();
    pumpPending();
    EXPECT_EQ (screen->getActiveScale().name, "My drum 9+2");
    EXPECT_EQ (box.getSelectedId(), ScaleBox::inUseItemId);
    EXPECT_EQ (box.getText(), "My drum 9+2");
}
