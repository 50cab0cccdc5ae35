#pragma once

#include <juce_core/juce_core.h>

/** How a sample folder names what it holds: the one home of the note-folder names (read with the
    instrument's note names, NoteNames) and of the velocity ("vel") and take ("rr") tags in file
    names. The loader, the inspector, the demo set and the tests all read names through it.

    Note folders: a letter, an optional "#" and an octave, middle C (note 60) being "C4".
    The drum's labels count octaves one lower: note 60 is drawn "C3". */
namespace SampleNaming
{
/** The twelve note names from C, sharps only: "C", "C#", "D", ... "B". */
const juce::StringArray& getNoteNames();

/** The MIDI note of a note folder's name ("C4" is 60, "F#3" 54, "c4" 60); -1 for a name that is
    not a note, or whose note lies outside the int range. Octaves of -2 and below give negative
    numbers, which callers skip too. */
int parseMidiNoteFromFolderName (const juce::String& name);

/** The note folder name of a note, so that reading it back gives the note: 60 gives "C4",
    10 gives "A#-1", -1 gives "B-2". */
juce::String folderNameForNote (int note);

/** The label the drum draws on a note's tone field: 50 gives "D2", 61 gives "C#3". */
juce::String drumLabelForNote (int note);

/** The velocity-layer and take tags of a file name. */
inline constexpr const char* velocityTag = "vel";
inline constexpr const char* takeTag = "rr";

/** How a file name reads for one tag. Only the first occurrence of the tag counts, found in any
    letter case; the number must follow it directly. */
struct TagReading
{
    int position = -1;  // index of the tag's first occurrence in the name; -1 when absent
    int digitsEnd = -1; // index just after the digits that follow it (== end of the tag when none)
    int number = -1;    // those digits as a number, saturating at the largest int; -1 when none

    bool isPresent() const noexcept { return position >= 0; }
    bool hasNumber() const noexcept { return number >= 0; }
};

TagReading readTag (const juce::String& nameWithoutExtension, const juce::String& tag);

/** The number written directly after the first occurrence of the tag, or -1. */
int extractNumberAfter (const juce::String& text, const juce::String& tag);

/** The velocity layer and take a sample file's name gives: a missing tag, a tag not followed
    directly by a digit, and the number 0 all give 1. Numbers have no upper limit but the
    largest int, which a longer number saturates to. */
struct FileTags
{
    int velocityLayer = 1;
    int roundRobin = 1;
};

FileTags parseFileTags (const juce::String& nameWithoutExtension);
} // namespace SampleNaming
