/*
 * Checks how the manager selects and transposes the active scale. The first four presets are
 * compared with fixed note lists, and the other tests use those lists as their reference.
 * Selection is by index, and a refused index leaves the active scale as it was. Transposition
 * changes the active notes only, never the preset they come from.
 */
#include "engine/scales/ScalePresetManager.h"

#include <gtest/gtest.h>

namespace
{
using Notes = std::vector<int>;

// The notes are MIDI numbers in the preset's own order.
struct PresetRow
{
    const char* name;
    Notes notes;
};

// The row number is both the preset's index and its id, so the order matters.
const std::vector<PresetRow> expectedPresets {
    { "D Kurd", { 50, 53, 55, 57, 60, 62, 65, 67, 69 } },
    { "Celtic", { 50, 52, 55, 57, 59, 62, 64, 67, 69 } },
    { "Integral", { 50, 53, 55, 57, 59, 62, 65, 67, 71 } },
    { "Hijaz", { 50, 51, 54, 55, 57, 58, 62, 63, 66 } },
};
} // namespace

TEST (ScalePresetManager, HoldsTheFourPresetsFirstInOrderWithTheFirstActive)
{
    const ScalePresetManager manager;
    const auto& presets = manager.getPresets();
    ASSERT_GT (presets.size(), expectedPresets.size()); // the built-in library follows them

    for (size_t i = 0; i < expectedPresets.size(); ++i)
    {
        SCOPED_TRACE (expectedPresets[i].name);
        EXPECT_EQ (presets[i].name, juce::String (expectedPresets[i].name));
        EXPECT_EQ (presets[i].rootNote, 50);
        EXPECT_EQ (presets[i].toMidiNotes(), expectedPresets[i].notes);
        // Intervals count semitones from the root, so the first one is 0.
        EXPECT_EQ (presets[i].intervals.front(), 0);
        EXPECT_EQ (presets[i].bottomNotes, 0);
        EXPECT_EQ (presets[i].id, (int) i);
    }

    EXPECT_EQ (manager.getActivePreset().name, juce::String ("D Kurd"));
    EXPECT_EQ (manager.getTransposition(), 0);
    EXPECT_EQ (manager.getActiveNotes(), expectedPresets[0].notes);
}

TEST (ScalePresetManager, AcceptsEveryValidIndexAndRefusesTheRest)
{
    ScalePresetManager manager;

    for (int index = 0; index < 4; ++index)
    {
        EXPECT_TRUE (manager.setActivePresetIndex (index));
        EXPECT_EQ (manager.getActivePreset().toMidiNotes(), expectedPresets[(size_t) index].notes);
    }

    // The presets' size is the first index past the end. Hijaz, index 3, was the last one
    // accepted, so it must still be active after each refusal.
    for (const int bad : { -1, (int) manager.getPresets().size(), 1000, std::numeric_limits<int>::min() })
    {
        EXPECT_FALSE (manager.setActivePresetIndex (bad)) << bad;
        EXPECT_EQ (manager.getActivePreset().name, juce::String ("Hijaz")) << bad;
    }
}

TEST (ScalePresetManager, NoteListsAndCopiesAreIndependentOfThePreset)
{
    const ScalePresetManager manager;
    const auto& original = manager.getPresets().front();

    auto notes = original.toMidiNotes();
    // Changes the returned list only; a second call must still start at 50.
    notes[0] = 99;
    EXPECT_EQ (original.toMidiNotes().front(), 50);

    auto copy = original;
    copy.name = "Changed";
    copy.rootNote = 40;
    copy.intervals[1] = 11;
    EXPECT_EQ (original.name, juce::String ("D Kurd"));
    EXPECT_EQ (original.toMidiNotes(), expectedPresets[0].notes);

    ScalePreset assigned;
    assigned = original;
    assigned.intervals.clear();
    EXPECT_EQ (original.intervals.size(), 9u);
    // Only the root and one interval were changed: 40 + 11 = 51 in second place, while the third
    // note is still 5 above the root, 45.
    EXPECT_EQ (copy.toMidiNotes(), (Notes { 40, 51, 45, 47, 50, 52, 55, 57, 59 }));
}

TEST (ScalePresetManager, TransposesTheActiveScaleWithinAnOctaveEitherWay)
{
    ScalePresetManager manager;
    manager.setActivePresetIndex (3);

    manager.setTransposition (2);
    // Each note of Hijaz rises by 2, so 50 becomes 52.
    EXPECT_EQ (manager.getActiveNotes(), (Notes { 52, 53, 56, 57, 59, 60, 64, 65, 68 }));
    EXPECT_EQ (manager.getActivePreset().toMidiNotes(), expectedPresets[3].notes); // the scale itself stays

    // Values beyond an octave are limited, not refused: -40 becomes -12 and 13 becomes 12.
    manager.setTransposition (-40);
    EXPECT_EQ (manager.getTransposition(), -12);
    manager.setTransposition (13);
    EXPECT_EQ (manager.getTransposition(), 12);

    // A player's scale, bottom notes and all, moves the same way and survives a new list.
    ScalePreset mine { "Mine", 50, { 0, 7, 8, 10, 12, 14, 15, 17, 19, 2, 3 }, 2 };
    // The last two intervals, 2 and 3, are the bottom notes; at -1 they sound as 50 + 2 - 1 = 51
    // and 52.
    manager.setActiveScale (mine);
    manager.setUserScales ({});
    // The value replaces the 12 set before and does not add to it, so the first note is 50 - 1 =
    // 49.
    manager.setTransposition (-1);
    EXPECT_EQ (manager.getActiveNotes(), (Notes { 49, 56, 57, 59, 61, 63, 64, 66, 68, 51, 52 }));
    EXPECT_EQ (manager.getActivePreset().bottomNotes, 2);
}
