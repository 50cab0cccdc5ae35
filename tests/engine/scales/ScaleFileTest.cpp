/*
 * Checks the scale text format in both directions: text becomes a scale or is refused with an
 * exact reason, and a scale is written back as text. Table rows from good() and bad() feed one
 * parameterised test, which takes the refusal path when a row has a problem, and otherwise
 * compares the scale and sends it through the writer and the parser again. Plain tests then cover
 * reading from disk, the written form, and the rules that a scale built in memory must also meet.
 */
#include "engine/scales/ScaleFile.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
using Notes = std::vector<int>;

// One row of either table. The problem field decides how the row is tested: null means the text
// must be read, anything else is the full reason expected. good() and bad() fill the fields by
// position, so a change in their order must be made there too.
struct FileRow
{
    // Also becomes the last part of the test's name, so it has to be unique within its table and
    // made of letters, digits or underscores.
    const char* name;
    // A std::string and not a C string, because a row may hold zero bytes, as BinaryJunk does.
    std::string bytes;
    // Good files: the scale read.
    const char* scaleName = nullptr;
    // MIDI numbers with the first note leading, then the other top notes, then the bottom notes,
    // wherever the brackets stood in the text.
    Notes notes {};
    // How many entries at the end of notes are bottom notes.
    int bottomNotes = 0;
    // Bad files: the reason, exactly.
    const char* problem = nullptr;
};

// GoogleTest prints a parameter through this operator when a test fails. It must stay in the
// namespace of FileRow to be found, and it gives the short name instead of the file's bytes.
std::ostream& operator<< (std::ostream& os, const FileRow& row)
{
    return os << row.name;
}

// Leaves problem null, which sends the row down the reading path.
FileRow good (const char* name, std::string bytes, const char* scaleName, Notes notes, int bottomNotes = 0)
{
    return { name, std::move (bytes), scaleName, std::move (notes), bottomNotes, nullptr };
}

// The scale fields stay empty, as the test returns before it looks at them.
FileRow bad (const char* name, std::string bytes, const char* problem)
{
    return { name, std::move (bytes), nullptr, {}, 0, problem };
}

// The text and the numbers below describe the same nine notes, so they must change together. D3 is
// 50 because C-1 is 0: (3 + 1) * 12 + 2. Bb3 is (3 + 1) * 12 + 10 = 58.
const std::string kurd9 = "D3 A3 Bb3 C4 D4 E4 F4 G4 A4";
const Notes kurd9Notes { 50, 57, 58, 60, 62, 64, 65, 67, 69 };

/** count notes rising by semitones from first, as note names. */
std::string chromatic (int first, int count)
{
    // Indexed by note % 12, so first must not be negative. For 52, 52 % 12 = 4 gives E and 52 / 12
    // - 1 = 3 gives the octave: E3.
    static const char* names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    std::string text;
    for (int note = first; note < first + count; ++note)
        text += std::string (text.empty() ? "" : " ") + names[note % 12] + std::to_string (note / 12 - 1);
    return text;
}

// The numbers that chromatic() spells for the same arguments; a good row calls both with equal
// values.
Notes rising (int first, int count)
{
    Notes notes;
    for (int i = 0; i < count; ++i)
        notes.push_back (first + i);
    return notes;
}

class ScaleFileParsing : public testing::TestWithParam<FileRow>
{
};
} // namespace

// The reasons are compared word for word, line number included, so a reworded message in the
// parser needs its row changed here.
TEST_P (ScaleFileParsing, ReadsGoodFilesWholeAndRefusesBadOnesWithTheirReason)
{
    const auto& row = GetParam();
    const auto reading = ScaleFile::parse (row.bytes);

    // A refused row ends here: it has no scale name or notes to compare, and notes.front() below
    // needs a list that is not empty.
    if (row.problem != nullptr)
    {
        EXPECT_FALSE (reading.ok);
        EXPECT_EQ (reading.problem, juce::String::fromUTF8 (row.problem));
        return;
    }

    // Stops the test on a refusal and prints the parser's reason, since the checks that follow
    // would only compare an unread scale.
    ASSERT_TRUE (reading.ok) << reading.problem;
    EXPECT_EQ (reading.scale.name, juce::String::fromUTF8 (row.scaleName));
    EXPECT_EQ (reading.scale.toMidiNotes(), row.notes);
    EXPECT_EQ (reading.scale.bottomNotes, row.bottomNotes);
    // The root is the first note written, not the lowest. In BottomNoteBelowTheDing it stays 50
    // although the bottom note Bb2 is 46.
    EXPECT_EQ (reading.scale.rootNote, row.notes.front());
    // A scale from a file carries no built-in id.
    EXPECT_EQ (reading.scale.id, ScalePreset::noId);

    // What the format writes reads back as the same scale.
    const auto again = ScaleFile::parse (ScaleFile::toText (reading.scale).toStdString());
    // The text may differ from the row's, since Bb3 is written as A#3 and brackets move to the
    // end, so the drums are compared and not the bytes.
    ASSERT_TRUE (again.ok) << again.problem;
    EXPECT_TRUE (again.scale.hasSameDrumAs (reading.scale));
}

// The sharp and flat signs are UTF-8 bytes in literals split before the octave: in one literal the
// 5 would be taken as a further digit of the hex escape. BracketsOnTheirOwnAndPerNote has E3 and
// F3 in separate brackets, and both move to the end as 52 and 53. EightNotes and TwentyOneNotes
// sit on the two limits of the note count, and the last row on both ends of the pitch range, 12
// and 115.
INSTANTIATE_TEST_SUITE_P (
    Good, ScaleFileParsing,
    testing::Values (
        good ("NameThenNotes", "Kurd 9 (D)\n" + kurd9 + "\n", "Kurd 9 (D)", kurd9Notes),
        good ("CommentsBlankLinesAndNotesOverLines", "# my drum\n\n  # tuned in 2023\nMy Kurd\n\nD3 A3 Bb3\n  C4 D4 E4\n# top\nF4 G4 A4", "My Kurd", kurd9Notes),
        good ("WindowsLineEndsAndAByteOrderMark", "\xef\xbb\xbfMy Kurd\r\n" + kurd9 + "\r\n", "My Kurd", kurd9Notes),
        good ("CommasTabsAndLowerCase", "Kurd\nd3,a3,\tbb3, c4 d4 e4 f4 g4 a4", "Kurd", kurd9Notes),
        good ("SharpsFlatsAndTheirSigns", "Mix\nD3 A#3 B3 C4 D4 E4 F4 G4 A4 C\xe2\x99\xaf"
                                          "5 E\xe2\x99\xad"
                                          "5",
              "Mix", { 50, 58, 59, 60, 62, 64, 65, 67, 69, 73, 75 }),
        good ("BottomNotesInBrackets", "Kurd 12\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4 C5 (E3 F3)", "Kurd 12", { 50, 57, 58, 60, 62, 64, 65, 67, 69, 72, 52, 53 }, 2),
        good ("BracketsOnTheirOwnAndPerNote", "Kurd 12\nD3 ( E3 ) A3 Bb3 C4 D4 E4 F4\n(F3) G4 A4 C5", "Kurd 12", { 50, 57, 58, 60, 62, 64, 65, 67, 69, 72, 52, 53 }, 2),
        good ("BottomNoteBelowTheDing", "Deep\n" + kurd9 + " (Bb2 C3)", "Deep", { 50, 57, 58, 60, 62, 64, 65, 67, 69, 46, 48 }, 2),
        good ("NameKeepsItsBracketsAndUnicode", "Équinoxe (E) \xe2\x80\x93 9+3\n" + chromatic (52, 9), "Équinoxe (E) – 9+3", rising (52, 9)),
        good ("EightNotes", "Eight\n" + chromatic (50, 8), "Eight", rising (50, 8)),
        good ("TwentyOneNotes", "Twenty-one\n" + chromatic (40, 21), "Twenty-one", rising (40, 21)),
        good ("LowestAndHighestNotes", "Range\nC0 " + chromatic (100, 6) + " G8", "Range", { 12, 100, 101, 102, 103, 104, 105, 115 })),
    [] (const testing::TestParamInfo<FileRow>& info)
    { return std::string (info.param.name); });

INSTANTIATE_TEST_SUITE_P (
    Bad, ScaleFileParsing,
    testing::Values (
        bad ("UnknownNote", "Kurd\nD3 A3 H3 C4 D4 E4 F4 G4 A4", "line 2: \"H3\" is not a note (write notes like D3, Bb3 or F#4)"),
        bad ("NoteWithoutOctave", "Kurd\n\nD3 A3 Bb3\nC4 D E4 F4 G4 A4", "line 4: \"D\" is not a note (write notes like D3, Bb3 or F#4)"),
        bad ("LongJunkTokenIsCut", "Kurd\nD3 " + std::string (500, 'x'), "line 2: \"xxxxxxxxxxxxxxxxxxxx...\" is not a note (write notes like D3, Bb3 or F#4)"),
        bad ("TooFewNotes", "Kurd\nD3 A3 Bb3 C4 D4 E4 F4", "it has 7 notes; a scale has 8 to 21"),
        bad ("TooManyNotes", "Big\n" + chromatic (40, 22), "it has 22 notes; a scale has 8 to 21"),
        bad ("FarTooManyNotesStopEarly", "Huge\n" + chromatic (20, 90), "it has more than 21 notes; a scale has 8 to 21"),
        bad ("NoNotes", "Just a name\n", "it has 0 notes; a scale has 8 to 21"),
        bad ("Duplicate", "Kurd\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4 D4", "line 2: D4 is listed twice"),
        bad ("DuplicateSpelledAnotherWay", "Kurd\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4 A#3", "line 2: A#3 is the same note as Bb3, listed before"),
        bad ("DuplicateOfABottomNote", "Kurd\n" + kurd9 + " (E3 E3)", "line 2: E3 is listed twice"),
        bad ("OutOfRange", "Kurd\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4 A8", "line 2: A8 lies outside the notes a scale may use (C0 to G8)"),
        bad ("DingOnTheBottom", "Kurd\n(D3) A3 Bb3 C4 D4 E4 F4 G4 A4", "the first note (the ding, in the middle of the drum) cannot be a bottom note"),
        bad ("BracketNeverClosed", "Kurd\n" + kurd9 + " (E3 F3", "a bottom-note bracket is never closed"),
        bad ("BracketInsideBracket", "Kurd\n" + kurd9 + " (E3 (F3))", "line 2: a bottom-note bracket opens inside another"),
        bad ("ClosingBracketAlone", "Kurd\n" + kurd9 + " E3)", "line 2: \")\" closes no bracket"),
        bad ("Empty", "", "it holds no scale: its first line that is not a comment is the scale's name, the notes follow"),
        bad ("OnlyComments", "# nothing yet\n\n", "it holds no scale: its first line that is not a comment is the scale's name, the notes follow"),
        bad ("NameTooLong", std::string (61, 'n') + "\n" + kurd9, "its name is longer than 60 characters"),
        bad ("BinaryJunk", std::string ("RIFF\x10\0\0\0WAVEfmt ", 16) + kurd9, "it holds binary data, not text"),
        bad ("NameNotUtf8", "Kurd \xff\xfe\n" + kurd9, "its name is not valid UTF-8 text"),
        bad ("OverlongUtf8InTheName", "Kurd \xc0\xaf\n" + kurd9, "its name is not valid UTF-8 text"),
        bad ("NotesNotUtf8", "Kurd\n" + kurd9 + "\n\xe2\x82", "line 3 is not valid UTF-8 text"),
        bad ("TooLarge", "Kurd\n" + kurd9 + "\n#" + std::string (70000, ' '), "it is larger than 64 KB (a scale file is a few lines of text)")),
    [] (const testing::TestParamInfo<FileRow>& info)
    { return std::string (info.param.name); });

TEST (ScaleFile, ReadsAFileAndRefusesTenMegabytesWithoutReadingThem)
{
    const TemporaryFolder folder;
    const auto file = folder / "kurd.scale";
    ASSERT_TRUE (writeText (file, "Kurd 9 (D)\n" + juce::String (kurd9) + "\n"));
    const auto reading = ScaleFile::read (file);
    ASSERT_TRUE (reading.ok) << reading.problem;
    EXPECT_EQ (reading.scale.toMidiNotes(), kurd9Notes);

    // A sparse file of 10 MB of nothing: refused by its size, before any byte is read.
    const auto huge = folder / "huge.scale";
    {
        // The block closes the stream, so the whole file is on disk before it is read.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        out.writeText ("Huge\n", false, false, nullptr);
        // Moving past the end and writing one byte there makes the file 10 * 1024 * 1024 + 1 bytes
        // long with only six bytes written.
        ASSERT_TRUE (out.setPosition (10 * 1024 * 1024));
        out.writeByte ('\n');
    }
    const auto refused = ScaleFile::read (huge);
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.problem, "it is larger than 64 KB (a scale file is a few lines of text)");

    // Only the refusal is checked for these two, not its wording.
    EXPECT_FALSE (ScaleFile::read (folder / "missing.scale").ok);
    EXPECT_FALSE (ScaleFile::read (folder.get()).ok); // a folder is no scale file
}

TEST (ScaleFile, WritesNotesWithSharpsAndBottomNotesLastAndChecksAnyScale)
{
    // The name is passed apart from the notes, so the notes text has no name line.
    auto reading = ScaleFile::parseNotes ("Kurd 12 (D)", "D3 A3 Bb3 C4 D4 E4 F4 G4 A4 C5 (E3 F3)");
    ASSERT_TRUE (reading.ok) << reading.problem;
    EXPECT_EQ (ScaleFile::notesText (reading.scale), "D3 A3 A#3 C4 D4 E4 F4 G4 A4 C5 (E3 F3)");
    EXPECT_EQ (ScaleFile::toText (reading.scale), "Kurd 12 (D)\nD3 A3 A#3 C4 D4 E4 F4 G4 A4 C5 (E3 F3)\n");

    // Each check below breaks one thing in a valid scale. Copying reading.scale again in between
    // keeps an earlier fault from being the one reported.
    auto scale = reading.scale;
    EXPECT_EQ (ScaleFile::checkScale (scale), "");
    scale.name = "";
    EXPECT_EQ (ScaleFile::checkScale (scale), "the scale has no name");
    scale.name = "Tab\tin the name";
    EXPECT_EQ (ScaleFile::checkScale (scale), "its name holds a control character");
    scale = reading.scale;
    // With 12 bottom notes out of 12 the count reaches back to the first note, which must stay on
    // top.
    scale.bottomNotes = scale.getNumNotes();
    EXPECT_EQ (ScaleFile::checkScale (scale), "the first note (the ding, in the middle of the drum) cannot be a bottom note");
    scale = reading.scale;
    // Interval 2 is 8, so notes 2 and 3 both become 50 + 8 = 58, named A#3.
    scale.intervals[3] = scale.intervals[2];
    EXPECT_EQ (ScaleFile::checkScale (scale), "A#3 is listed twice");
    scale = reading.scale;
    // The first note is then 5, and 5 / 12 - 1 = -1 gives the octave in F-1.
    scale.rootNote = 5;
    EXPECT_EQ (ScaleFile::checkScale (scale), "F-1 lies outside the notes a scale may use (C0 to G8)");
    scale = reading.scale;
    // Bottom notes stand last, so cutting to seven removes both of them and their count has to go
    // to 0 as well.
    scale.intervals.resize (7);
    scale.bottomNotes = 0;
    EXPECT_EQ (ScaleFile::checkScale (scale), "it has 7 notes; a scale has 8 to 21");
}
