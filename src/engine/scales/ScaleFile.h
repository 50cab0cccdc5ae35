#pragma once

#include "engine/scales/ScalePreset.h"

#include <juce_core/juce_core.h>

#include <string>

/** The scale file: one scale per file, in plain UTF-8 text, written by a player or carried by a
    sample set. The one home of the format, its limits and its words for what is wrong.

        # Lines starting with '#' are comments; blank lines are ignored.
        Kurd 9+2 (D)
        D3 A3 Bb3 C4 D4 E4 F4 G4 A4
        (E3 F3)

    The first line that is neither blank nor a comment is the scale's name (at most
    maxNameLength characters). The lines after it hold the notes in order, separated by spaces
    (or commas): the ding (the central field) first, then the ring clockwise from straight above.
    Notes in round brackets lie on the bottom shell; wherever they are written, they come after
    the top notes, in their own order. A note is a letter A to G, an optional "#" or "b", and an
    octave, middle C being C4 (see NoteNames::parseNoteName).

    Reading never trusts the bytes: a file that breaks a rule is refused whole, with the reason
    in words, and nothing of it is used. */
class ScaleFile
{
public:
    static constexpr int minNotes = 8;
    static constexpr int maxNotes = 21;
    static constexpr int maxNameLength = 60;
    static constexpr juce::int64 maxFileBytes = 64 * 1024;

    /** The notes a scale may use: C0 to G8, so that a transposition of an octave either way
        stays within MIDI's notes. */
    static constexpr int lowestNote = 12;
    static constexpr int highestNote = 115;

    /** The user's scale files end in this, and a sample folder's own layout has this name. */
    static constexpr const char* fileExtension = ".scale";
    static constexpr const char* sampleFolderLayoutName = "layout.scale";

    struct Reading
    {
        bool ok = false;
        ScalePreset scale;    // when ok (its id is ScalePreset::noId)
        juce::String problem; // when not: what is wrong, a phrase such as "line 3: \"H3\" is not a note ..."
    };

    /** Reads a file: too large a file is refused before a byte of it is read. */
    static Reading read (const juce::File& file);

    /** Reads a file's bytes. */
    static Reading parse (const void* bytes, size_t numBytes);
    static Reading parse (const std::string& bytes) { return parse (bytes.data(), bytes.size()); }

    /** Reads the notes alone (as notesText writes them), for a scale of the given name. */
    static Reading parseNotes (const juce::String& name, const juce::String& notes);

    /** The notes as a scale file writes them, sharps only: "D3 A3 A#3 C4 D4 E4 F4 G4 A4 (E3 F3)". */
    static juce::String notesText (const ScalePreset& scale);

    /** A whole file for the scale, which reads back as the same scale. */
    static juce::String toText (const ScalePreset& scale);

    /** The checks every scale passes, whatever its source: the name's length, the number of
        notes, their range, no note twice and a ding on the top shell. Empty when it passes. */
    static juce::String checkScale (const ScalePreset& scale);
};
