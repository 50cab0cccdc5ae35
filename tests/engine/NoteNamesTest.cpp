/*
 * Checks the conversion between note names and MIDI note numbers in both directions. A table of
 * typed names, good and bad, goes through the parser; then every note from 0 to 127 is named and
 * parsed back, and the sample folders' naming is held to the same names.
 */
#include "engine/NoteNames.h"
#include "engine/samples/SampleNaming.h"

#include <gtest/gtest.h>

namespace
{
struct NameRow
{
    const char* text;
    int note; // -1: not a note
};

// GoogleTest prints a failing row through this, quotes included, so that the empty name and stray
// spaces show.
std::ostream& operator<< (std::ostream& os, const NameRow& row)
{
    return os << '"' << row.text << '"';
}

class NoteNameReading : public testing::TestWithParam<NameRow>
{
};
} // namespace

TEST_P (NoteNameReading, ReadsWhatAPlayerWrites)
{
    // Decoded as UTF-8 because some rows hold the multi-byte flat and sharp signs.
    EXPECT_EQ (NoteNames::parseNoteName (juce::String::fromUTF8 (GetParam().text)), GetParam().note);
}

// C-1 is note 0, so D3 is (3 + 1) * 12 + 2 = 50. An accidental may cross the octave: Cb4 is 60 - 1
// = 59. The literals are split before "3" because a hex escape would take that digit as its own.
INSTANTIATE_TEST_SUITE_P (
    Names, NoteNameReading,
    testing::Values (
        NameRow { "D3", 50 }, NameRow { "d3", 50 }, NameRow { "C4", 60 }, NameRow { "Bb3", 58 }, NameRow { "A#3", 58 },
        NameRow { "C#4", 61 }, NameRow { "Db4", 61 }, NameRow { "Cb4", 59 }, NameRow { "B#3", 60 }, NameRow { "E#3", 53 },
        NameRow { "Fb3", 52 }, NameRow { "C-1", 0 }, NameRow { "G9", 127 }, NameRow { "Bb\xe2\x99\xad"
                                                                                      "3",
                                                                                      -1 },
        NameRow { "B\xe2\x99\xad"
                  "3",
                  58 },
        NameRow { "F\xe2\x99\xaf"
                  "3",
                  54 },
        // Not notes: another letter, no octave, two accidentals, upper-case flat, spaces, a
        // second digit, a sign other than one minus, beyond MIDI's notes.
        NameRow { "H3", -1 }, NameRow { "D", -1 }, NameRow { "Dbb3", -1 }, NameRow { "D##3", -1 }, NameRow { "DB3", -1 },
        NameRow { " D3", -1 }, NameRow { "D3 ", -1 }, NameRow { "D10", -1 }, NameRow { "D03", -1 }, NameRow { "D+3", -1 },
        NameRow { "D-2", -1 }, NameRow { "Cb-1", -1 }, NameRow { "G#9", -1 }, NameRow { "", -1 }, NameRow { "3", -1 }));

TEST (NoteNames, NameEveryNoteBothWaysAndKeepTheNoteFoldersRule)
{
    for (int note = 0; note < 128; ++note)
    {
        EXPECT_EQ (NoteNames::parseNoteName (NoteNames::nameOf (note)), note);
        EXPECT_EQ (NoteNames::parseNoteName (NoteNames::nameOf (note, true)), note);
        // A note folder is named as a scale file names the note, sharps only.
        EXPECT_EQ (SampleNaming::folderNameForNote (note), NoteNames::nameOf (note));
        EXPECT_EQ (SampleNaming::parseMidiNoteFromFolderName (NoteNames::nameOf (note)), note);
    }
    EXPECT_EQ (NoteNames::nameOf (61), "C#4");
    EXPECT_EQ (NoteNames::nameOf (61, true), "Db4");
    // The octave rounds down below note 0; truncating -1 / 12 to 0 would give "B-1", the name of
    // note 11.
    EXPECT_EQ (NoteNames::nameOf (-1), "B-2");
    EXPECT_EQ (&SampleNaming::getNoteNames(), &NoteNames::sharpNames()); // one table
}
