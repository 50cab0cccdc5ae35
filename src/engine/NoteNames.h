#pragma once

#include <juce_core/juce_core.h>

/** The one home of the instrument's note names: the twelve pitch names and how a name and an
    octave make a MIDI note, middle C (note 60) being "C4". Note folders of a sample set (sharps
    only, read leniently, see SampleNaming) and scale files (flats and sharps, read strictly, see
    ScaleFile) both read names through it. The drum's labels count octaves one lower (note 60 is
    drawn "C3"); they are juce::MidiMessage's names. */
namespace NoteNames
{
/** The twelve pitch names from C, sharps only: "C", "C#", "D", ... "B". */
const juce::StringArray& sharpNames();

/** The same with flats where a pitch has none of its own: "C", "Db", "D", ... "B". */
const juce::StringArray& flatNames();

/** The pitch class of a note letter (C 0, D 2, ... B 11), either case; -1 for any other character. */
int pitchClassOfLetter (juce::juce_wchar letter) noexcept;

/** The MIDI note of a pitch class (0 to 11, or beyond for E#, B# and below for Cb) and an
    octave in which middle C is octave 4. Computed in 64 bits, so that callers can range-check
    any octave a name gives. */
inline juce::int64 noteOf (int pitchClass, juce::int64 octave) noexcept
{
    return (octave + 1) * 12 + pitchClass;
}

/** Reads a note name written the way a player writes one: a letter A to G (either case), then
    at most one accidental ("#" or "♯" raises, "b" or "♭" lowers), then the octave, -1 to 9, with
    nothing before or after. "D3" is 50, "Bb3" 58, "C#4" 61, "Cb4" 59, "E#3" 53. -1 for anything
    else ("H3", "D", "D10", "Dbb3", " D3"). */
int parseNoteName (const juce::String& text);

/** A note's name with its octave, middle C being "C4": 61 gives "C#4" (or "Db4" with flats). */
juce::String nameOf (int note, bool withFlats = false);
} // namespace NoteNames
