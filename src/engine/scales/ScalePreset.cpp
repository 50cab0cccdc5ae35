/*
 * Derives a scale's MIDI notes afresh on each call as root plus offset plus transposition: 50 + 7
 * - 2 gives 55. Drums are compared by their untransposed notes, in order.
 */
#include "ScalePreset.h"

std::vector<int> ScalePreset::toMidiNotes (int transposition) const
{
    std::vector<int> notes;
    notes.reserve (intervals.size());

    for (const auto offset : intervals)
        notes.push_back (rootNote + offset + transposition);

    return notes;
}

bool ScalePreset::hasSameDrumAs (const ScalePreset& other) const
{
    return name == other.name && toMidiNotes() == other.toMidiNotes() && bottomNotes == other.bottomNotes;
}
