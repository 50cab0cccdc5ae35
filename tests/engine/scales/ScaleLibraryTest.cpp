/*
 * Holds the built-in scales to a frozen table and to the rules for scale files. The first test
 * looks up each released row by id and by name and compares its notes as text, then checks that
 * ids match positions in the list. The second goes through the whole library, including scales
 * added after the table, and asks that each one passes ScaleFile::checkScale and has a name of its
 * own. A new scale therefore needs the next free id, a unique name and, past the first instrument
 * scales, its number of notes in that name.
 */
#include "engine/scales/ScaleLibrary.h"
#include "engine/scales/ScaleFile.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// One released scale, kept as plain text apart from the library, so that a change there shows up
// as a difference here.
struct Frozen
{
    // Also the scale's position in ScaleLibrary::getScales().
    int id;
    const char* name;
    const char* notes; // as ScaleFile::notesText writes them
};

// Every built-in scale as it was released. Sessions, the plugin's Scale parameter and recorded
// automation hold these ids: a row here is never changed or removed, only new rows are added.
const Frozen released[] {
    { 0, "D Kurd", "D3 F3 G3 A3 C4 D4 F4 G4 A4" },
    { 1, "Celtic", "D3 E3 G3 A3 B3 D4 E4 G4 A4" },
    { 2, "Integral", "D3 F3 G3 A3 B3 D4 F4 G4 B4" },
    { 3, "Hijaz", "D3 D#3 F#3 G3 A3 A#3 D4 D#4 F#4" },
    { 4, "Kurd 9 (D)", "D3 A3 A#3 C4 D4 E4 F4 G4 A4" },
    { 5, "Kurd 10 (D)", "D3 A3 A#3 C4 D4 E4 F4 G4 A4 C5" },
    { 6, "Kurd 12 (D)", "D3 A3 A#3 C4 D4 E4 F4 G4 A4 C5 (E3 F3)" },
    { 7, "Kurd Extended 16 (D)", "D3 A3 A#3 C4 D4 E4 F4 G4 A4 A#4 C5 D5 (A#2 C3 F3 G3)" },
    { 8, "Celtic Minor 9 (D)", "D3 A3 C4 D4 E4 F4 G4 A4 C5" },
    { 9, "Amara 9 (C)", "C3 G3 A#3 C4 D4 D#4 F4 G4 C5" },
    { 10, "Integral Hang 8 (D)", "D3 A3 A#3 C4 D4 E4 F4 A4" },
    { 11, "Hijaz 9 (D)", "D3 A3 A#3 C#4 D4 E4 F4 G4 A4" },
    { 12, "Hijaz Orion 9 (D)", "D3 A3 C4 D4 D#4 F#4 G4 A4 C5" },
    { 13, "Hijaz Orion 11 (D)", "D3 A3 C4 D4 D#4 F#4 G4 A4 C5 (F#3 G3)" },
    { 14, "Hijaz Orion 12 (D)", "D3 A3 C4 D4 D#4 F#4 G4 A4 C5 D5 (F#3 G3)" },
    { 15, "Annaziska 9 (C#)", "C#3 G#3 A3 B3 C#4 D#4 E4 F#4 G#4" },
    { 16, "Pygmy 9 (C#)", "C#3 F#3 G#3 A3 C#4 E4 F#4 G#4 A4" },
    { 17, "Pygmy 11 (C#)", "C#3 F#3 G#3 A3 C#4 E4 F#4 G#4 A4 (D3 E3)" },
    { 18, "Pygmy 10 (E)", "E3 A3 B3 C4 E4 G4 A4 B4 C5 E5" },
    { 19, "Low Pygmy 9 (F)", "F3 G3 G#3 C4 D#4 F4 G4 G#4 C5" },
    { 20, "Low Pygmy 12 (F)", "F3 G3 G#3 C4 D#4 F4 G4 G#4 C5 D#5 (C#3 D#3)" },
    { 21, "Low Pygmy 18 (F)", "F3 G3 G#3 C4 D#4 F4 G4 G#4 C5 D#5 F5 G5 (C3 C#3 D#3 A#3 C#4 G#5)" },
    { 22, "Low Pygmy 14 Mutant (F#)", "F#3 G#3 A3 C#4 E4 F#4 G#4 A4 B4 C#5 E5 F#5 (D3 E3)" },
    { 23, "Equinox 9 (E)", "E3 G3 B3 C4 D4 E4 F#4 G4 B4" },
    { 24, "Equinox 12 (E)", "E3 G3 B3 C4 D4 E4 F#4 G4 B4 C5 (C3 D3)" },
    { 25, "Equinox 14 (E)", "E3 G3 B3 C4 D4 E4 F#4 G4 B4 C5 (C3 D3 D5 E5)" },
    { 26, "Romanian Hijaz 9 (E)", "E3 A3 B3 C4 D#4 E4 F#4 G4 B4" },
    { 27, "Romanian Hijaz 10 (E)", "E3 A3 B3 C4 D#4 E4 F#4 G4 A4 B4" },
    { 28, "Saladin 9 (D)", "D3 G3 A3 C4 D4 D#4 F#4 G4 A4" },
    { 29, "Harmonic Minor 9 (E)", "E3 A3 B3 C4 D4 E4 F4 G#4 A4" },
    { 30, "Mystic 8 (D)", "D3 A3 A#3 D4 E4 F4 A4 C5" },
    { 31, "Magic Voyage 9 (D)", "D3 F3 A3 C4 D4 E4 F4 A4 C5" },
    { 32, "La Sirena 9 (E)", "E3 G3 B3 C#4 D4 E4 F#4 G4 B4" },
    { 33, "La Sirena 10 (E)", "E3 G3 B3 C#4 D4 E4 F#4 G4 B4 E5" },
    { 34, "Akebono 9 (F#)", "F#3 B3 C#4 D4 F#4 G4 B4 C#5 D5" },
    { 35, "Aegean 9 (C)", "C3 E3 G3 B3 C4 E4 F#4 G4 B4" },
    { 36, "Golden Gate 8 (C)", "C3 E3 G3 B3 C4 D4 F#4 G4" },
    { 37, "Sabye 9 (D)", "D3 G3 A3 B3 C#4 D4 E4 F#4 A4" },
    { 38, "Asha 15 Mutant (D)", "D3 A3 B3 C#4 D4 E4 F#4 G4 A4 B4 C#5 D5 (E3 F#3 G3)" },
    { 39, "Ysha Savita 9 (C)", "C3 G3 B3 C4 D4 E4 F4 G4 C5" },
    { 40, "Oxalis 9 (C)", "C3 E3 F3 G3 A3 C4 E4 F4 G4" },
    { 41, "Dorian 9 (D)", "D3 A3 B3 C4 D4 E4 F4 G4 A4" },
    { 42, "Aeolian 10 (F)", "F3 G#3 A#3 C4 C#4 D#4 F4 G4 G#4 C5" },
    { 43, "Major 10 (C)", "C3 G3 A3 B3 C4 D4 E4 F4 G4 A4" },
    { 44, "Mixolydian 9 (G)", "G3 D4 E4 F4 G4 A4 B4 D5 E5" },
    { 45, "Raga Desh 9 (C)", "C3 G3 A#3 C4 E4 F4 G4 A#4 C5" },
    { 46, "Ursa Minor 9 (D)", "D3 A3 A#3 D4 E4 F4 G4 A4 D5" },
    { 47, "Blues 9 (C#)", "C#3 G#3 B3 C#4 E4 F#4 G4 G#4 B4" },
};
} // namespace

// A failure here means that saved ids would bring back another scale; the library has to change
// back, not the table.
TEST (ScaleLibrary, KeepsEveryReleasedScaleUnderItsIdWithItsNameAndNotes)
{
    const auto& scales = ScaleLibrary::getScales();
    // At least as many, not exactly as many, so that new scales can be added before their rows
    // are.
    ASSERT_GE (scales.size(), std::size (released));

    for (const auto& row : released)
    {
        // Adds the scale's name to any failure inside the loop, which would otherwise look the
        // same for every row.
        SCOPED_TRACE (row.name);
        const auto* scale = ScaleLibrary::findById (row.id);
        // Ends the test at the first missing id, as the checks below dereference the pointer.
        ASSERT_NE (scale, nullptr);
        EXPECT_EQ (scale->id, row.id);
        EXPECT_EQ (scale->name, juce::String::fromUTF8 (row.name));
        // One comparison covers pitch, order and the split into top and bottom notes, because
        // bottom notes are written in brackets at the end.
        EXPECT_EQ (ScaleFile::notesText (*scale), row.notes);
        // Compares addresses: both lookups must reach the same entry, which a second scale of the
        // same name placed earlier could prevent.
        EXPECT_EQ (ScaleLibrary::findByName (row.name), scale);
    }

    // Ids run from 0 without a gap and stay within the fixed capacity.
    for (size_t i = 0; i < scales.size(); ++i)
        EXPECT_EQ (scales[i].id, (int) i);
    // Adding scales past this capacity fails here.
    EXPECT_LE ((int) scales.size(), ScaleLibrary::idCapacity);
    // Both neighbours of the valid range give null, and so does a name that differs only in case.
    EXPECT_EQ (ScaleLibrary::findById (-1), nullptr);
    EXPECT_EQ (ScaleLibrary::findById ((int) scales.size()), nullptr);
    EXPECT_EQ (ScaleLibrary::findByName ("d kurd"), nullptr);
}

// Runs over the library itself and not the table, so a scale added without a row is checked too.
TEST (ScaleLibrary, EveryScaleIsPlayableAndNamedApart)
{
    std::set<juce::String> names;
    int withBottomNotes = 0;
    for (const auto& scale : ScaleLibrary::getScales())
    {
        SCOPED_TRACE (scale.name);
        EXPECT_EQ (ScaleFile::checkScale (scale), "");
        // insert() reports false in second when the name is already in the set.
        EXPECT_TRUE (names.insert (scale.name).second) << "a second scale of this name";
        // The makers' scales name their number of notes, so none reads as one of the four.
        if (scale.id >= ScaleLibrary::numInstrumentScales)
        {
            // The space after the number is part of the match: Kurd Extended 16 (D) has 12 top and
            // 4 bottom notes, so its name must contain "16 ".
            EXPECT_TRUE (scale.name.contains (juce::String (scale.getNumNotes()) + " ")) << "the name does not count the notes";
        }
        withBottomNotes += scale.bottomNotes > 0 ? 1 : 0;
    }
    // Lower bounds only, so a larger library still passes; the table alone has 48 names and 11
    // scales with bottom notes.
    EXPECT_GE (names.size(), 24u);
    EXPECT_GE (withBottomNotes, 8);
}
