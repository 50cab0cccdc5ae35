#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One tuning of the drum: a name and the notes as offsets from the central note (the ding).

    The notes are kept in the order the drum and the keys use: the ding, then the ring of the top
    shell, clockwise from straight above, then the bottom notes (the fields under the shell), the
    last bottomNotes entries. A plain value: copies are independent. */
struct ScalePreset
{
    /** The stable id of a built-in scale (see ScaleLibrary); noId for a scale read from a file. */
    static constexpr int noId = -1;

    juce::String name;
    int rootNote = 50;
    std::vector<int> intervals; // first entry is 0, the central note itself
    int bottomNotes = 0;        // how many of the last intervals lie on the bottom shell
    int id = noId;

    /** The preset's MIDI notes, central note first, in the order they sit on the drum, moved by
        the transposition in semitones. */
    std::vector<int> toMidiNotes (int transposition = 0) const;

    int getNumNotes() const noexcept { return (int) intervals.size(); }
    int getNumTopNotes() const noexcept { return getNumNotes() - bottomNotes; }
    bool isBottomNote (int index) const noexcept { return index >= getNumTopNotes() && index < getNumNotes(); }

    /** Same name, notes and bottom notes (the id is not compared). */
    bool hasSameDrumAs (const ScalePreset& other) const;
};
