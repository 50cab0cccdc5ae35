#include "ScaleLibrary.h"

#include "engine/scales/ScaleFile.h"

namespace
{
struct Row
{
    int id;
    const char* name;
    const char* notes; // as a scale file writes them: ding first, bottom notes in brackets
};

// The notes are the makers' published layouts (public scale charts); the names carry the number
// of notes and the ding, so that none can be taken for one of the instrument's own four, whose
// names makers use for other notes. Append new scales with the next id; never change a row.
constexpr Row rows[] {
    // The instrument's own scales, all on D3 (note 50).
    { 0, "D Kurd", "D3 F3 G3 A3 C4 D4 F4 G4 A4" },
    { 1, "Celtic", "D3 E3 G3 A3 B3 D4 E4 G4 A4" },
    { 2, "Integral", "D3 F3 G3 A3 B3 D4 F4 G4 B4" },
    { 3, "Hijaz", "D3 Eb3 F#3 G3 A3 Bb3 D4 Eb4 F#4" },

    // What makers sell under the four names.
    { 4, "Kurd 9 (D)", "D3 A3 Bb3 C4 D4 E4 F4 G4 A4" },
    { 5, "Kurd 10 (D)", "D3 A3 Bb3 C4 D4 E4 F4 G4 A4 C5" },
    { 6, "Kurd 12 (D)", "D3 A3 Bb3 C4 D4 E4 F4 G4 A4 C5 (E3 F3)" },
    { 7, "Kurd Extended 16 (D)", "D3 A3 Bb3 C4 D4 E4 F4 G4 A4 Bb4 C5 D5 (Bb2 C3 F3 G3)" },
    { 8, "Celtic Minor 9 (D)", "D3 A3 C4 D4 E4 F4 G4 A4 C5" },
    { 9, "Amara 9 (C)", "C3 G3 Bb3 C4 D4 Eb4 F4 G4 C5" },
    { 10, "Integral Hang 8 (D)", "D3 A3 Bb3 C4 D4 E4 F4 A4" },
    { 11, "Hijaz 9 (D)", "D3 A3 Bb3 C#4 D4 E4 F4 G4 A4" },
    { 12, "Hijaz Orion 9 (D)", "D3 A3 C4 D4 Eb4 F#4 G4 A4 C5" },
    { 13, "Hijaz Orion 11 (D)", "D3 A3 C4 D4 Eb4 F#4 G4 A4 C5 (F#3 G3)" },
    { 14, "Hijaz Orion 12 (D)", "D3 A3 C4 D4 Eb4 F#4 G4 A4 C5 D5 (F#3 G3)" },

    // Other scales makers commonly build.
    { 15, "Annaziska 9 (C#)", "C#3 G#3 A3 B3 C#4 D#4 E4 F#4 G#4" },
    { 16, "Pygmy 9 (C#)", "C#3 F#3 G#3 A3 C#4 E4 F#4 G#4 A4" },
    { 17, "Pygmy 11 (C#)", "C#3 F#3 G#3 A3 C#4 E4 F#4 G#4 A4 (D3 E3)" },
    { 18, "Pygmy 10 (E)", "E3 A3 B3 C4 E4 G4 A4 B4 C5 E5" },
    { 19, "Low Pygmy 9 (F)", "F3 G3 Ab3 C4 Eb4 F4 G4 Ab4 C5" },
    { 20, "Low Pygmy 12 (F)", "F3 G3 Ab3 C4 Eb4 F4 G4 Ab4 C5 Eb5 (Db3 Eb3)" },
    { 21, "Low Pygmy 18 (F)", "F3 G3 Ab3 C4 Eb4 F4 G4 Ab4 C5 Eb5 F5 G5 (C3 Db3 Eb3 Bb3 Db4 Ab5)" },
    { 22, "Low Pygmy 14 Mutant (F#)", "F#3 G#3 A3 C#4 E4 F#4 G#4 A4 B4 C#5 E5 F#5 (D3 E3)" },
    { 23, "Equinox 9 (E)", "E3 G3 B3 C4 D4 E4 F#4 G4 B4" },
    { 24, "Equinox 12 (E)", "E3 G3 B3 C4 D4 E4 F#4 G4 B4 C5 (C3 D3)" },
    { 25, "Equinox 14 (E)", "E3 G3 B3 C4 D4 E4 F#4 G4 B4 C5 (C3 D3 D5 E5)" },
    { 26, "Romanian Hijaz 9 (E)", "E3 A3 B3 C4 D#4 E4 F#4 G4 B4" },
    { 27, "Romanian Hijaz 10 (E)", "E3 A3 B3 C4 D#4 E4 F#4 G4 A4 B4" },
    { 28, "Saladin 9 (D)", "D3 G3 A3 C4 D4 Eb4 F#4 G4 A4" },
    { 29, "Harmonic Minor 9 (E)", "E3 A3 B3 C4 D4 E4 F4 G#4 A4" },
    { 30, "Mystic 8 (D)", "D3 A3 Bb3 D4 E4 F4 A4 C5" },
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
    { 42, "Aeolian 10 (F)", "F3 Ab3 Bb3 C4 Db4 Eb4 F4 G4 Ab4 C5" },
    { 43, "Major 10 (C)", "C3 G3 A3 B3 C4 D4 E4 F4 G4 A4" },
    { 44, "Mixolydian 9 (G)", "G3 D4 E4 F4 G4 A4 B4 D5 E5" },
    { 45, "Raga Desh 9 (C)", "C3 G3 Bb3 C4 E4 F4 G4 Bb4 C5" },
    { 46, "Ursa Minor 9 (D)", "D3 A3 Bb3 D4 E4 F4 G4 A4 D5" },
    { 47, "Blues 9 (C#)", "C#3 G#3 B3 C#4 E4 F#4 G4 G#4 B4" },
};

std::vector<ScalePreset> buildScales()
{
    std::vector<ScalePreset> scales;
    scales.reserve (std::size (rows));

    for (const auto& row : rows)
    {
        // The table is written in the scale files' own notation and read by the same reader.
        auto reading = ScaleFile::parseNotes (row.name, row.notes);
        jassert (reading.ok && row.id == (int) scales.size() && row.id < ScaleLibrary::idCapacity);
        reading.scale.id = row.id;
        scales.push_back (std::move (reading.scale));
    }
    return scales;
}
} // namespace

const std::vector<ScalePreset>& ScaleLibrary::getScales()
{
    static const std::vector<ScalePreset> scales = buildScales();
    return scales;
}

const ScalePreset* ScaleLibrary::findById (int id)
{
    const auto& scales = getScales();
    return id >= 0 && id < (int) scales.size() ? &scales[(size_t) id] : nullptr;
}

const ScalePreset* ScaleLibrary::findByName (const juce::String& name)
{
    for (const auto& scale : getScales())
        if (scale.name == name)
            return &scale;
    return nullptr;
}
