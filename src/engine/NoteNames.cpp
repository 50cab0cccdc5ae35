#include "NoteNames.h"

namespace NoteNames
{
const juce::StringArray& sharpNames()
{
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

const juce::StringArray& flatNames()
{
    static const juce::StringArray names { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    return names;
}

int pitchClassOfLetter (juce::juce_wchar letter) noexcept
{
    // The letters' places in the sharps table: a single-letter name is its own pitch.
    const auto upper = juce::CharacterFunctions::toUpperCase (letter);
    if (upper < 'A' || upper > 'G')
        return -1;
    return sharpNames().indexOf (juce::String::charToString (upper));
}

int parseNoteName (const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto pitchClass = pitchClassOfLetter (*p);
    if (pitchClass < 0)
        return -1;
    ++p;

    int accidental = 0;
    if (*p == '#' || *p == 0x266f) // '♯'
    {
        accidental = 1;
        ++p;
    }
    else if (*p == 'b' || *p == 0x266d) // '♭'
    {
        accidental = -1;
        ++p;
    }

    const bool negative = *p == '-';
    if (negative)
        ++p;

    // One digit, and only 1 after a minus: octaves -1 to 9.
    if (!(*p >= '0' && *p <= '9'))
        return -1;
    const int digit = (int) (*p - '0');
    ++p;
    if (!p.isEmpty() || (negative && digit != 1))
        return -1;

    const auto note = noteOf (pitchClass + accidental, negative ? -digit : digit);
    return note >= 0 && note <= 127 ? (int) note : -1;
}

juce::String nameOf (int note, bool withFlats)
{
    // Octaves round down, so that notes below 0 name themselves too: -1 is "B-2".
    const auto octave = (note >= 0 ? (juce::int64) note / 12 : ((juce::int64) note - 11) / 12) - 1;
    const auto pitchClass = (int) ((juce::int64) note - noteOf (0, octave));
    return (withFlats ? flatNames() : sharpNames())[pitchClass] + juce::String (octave);
}
} // namespace NoteNames
