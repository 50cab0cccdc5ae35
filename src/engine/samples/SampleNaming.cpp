#include "SampleNaming.h"

#include "engine/NoteNames.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace
{
constexpr juce::int64 intMax = std::numeric_limits<int>::max();
constexpr juce::int64 intMin = std::numeric_limits<int>::min();

/** Reads a leading decimal number by the rule of the folder names: leading white space skipped,
    an optional plus or minus sign, digits up to the first non-digit, none giving 0. Unlike
    juce::String::getIntValue (which also ignores a plus sign), it works in 64 bits and saturates
    far outside the int range instead of wrapping, so callers can compute with it and
    range-check the result: even a saturated octave times 12 stays far inside 64 bits. */
juce::int64 readLeadingNumber (juce::String::CharPointerType text)
{
    constexpr juce::int64 saturation = 1'000'000'000'000; // far beyond any int, and times 12 too

    while (juce::CharacterFunctions::isWhitespace (*text))
        ++text;

    const auto negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;

    juce::int64 value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = juce::jmin (value * 10 + (juce::int64) (*text - '0'), saturation);

    return negative ? -value : value;
}
} // namespace

namespace SampleNaming
{
const juce::StringArray& getNoteNames()
{
    return NoteNames::sharpNames();
}

int parseMidiNoteFromFolderName (const juce::String& name)
{
    if (name.isEmpty())
        return -1;

    juce::String noteName = juce::String::charToString (juce::CharacterFunctions::toUpperCase (name[0]));
    int octaveStart = 1;

    if (name.length() > 1 && name[1] == '#')
    {
        noteName << "#";
        octaveStart = 2;
    }

    const auto octave = readLeadingNumber (name.substring (octaveStart).getCharPointer());
    const auto index = getNoteNames().indexOf (noteName);

    if (index < 0)
        return -1;

    // In 64 bits: an octave like 2147483647 must not overflow; a note outside the int range is
    // no note at all.
    const auto note = NoteNames::noteOf (index, octave);
    if (note > intMax || note < intMin)
        return -1;

    return (int) note;
}

juce::String folderNameForNote (int note)
{
    return NoteNames::nameOf (note);
}

juce::String drumLabelForNote (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

TagReading readTag (const juce::String& nameWithoutExtension, const juce::String& tag)
{
    TagReading reading;
    reading.position = nameWithoutExtension.indexOfIgnoreCase (tag);
    if (reading.position < 0)
        return reading;

    const auto digitsStart = reading.position + tag.length();
    auto digitsEnd = digitsStart;
    while (digitsEnd < nameWithoutExtension.length() && juce::CharacterFunctions::isDigit (nameWithoutExtension[digitsEnd]))
        ++digitsEnd;

    reading.digitsEnd = digitsEnd;
    if (digitsEnd > digitsStart)
        reading.number = (int) juce::jmin (readLeadingNumber (nameWithoutExtension.substring (digitsStart, digitsEnd).getCharPointer()), intMax);

    return reading;
}

int extractNumberAfter (const juce::String& text, const juce::String& tag)
{
    return readTag (text, tag).number;
}

FileTags parseFileTags (const juce::String& nameWithoutExtension)
{
    return { juce::jmax (1, extractNumberAfter (nameWithoutExtension, velocityTag)),
             juce::jmax (1, extractNumberAfter (nameWithoutExtension, takeTag)) };
}
} // namespace SampleNaming
