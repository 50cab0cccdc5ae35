/*
 * Turns scale text into a ScalePreset, or into a phrase saying why it cannot, and writes a scale
 * back as text. read() loads a file's bytes for parse(), which refuses binary data and broken
 * UTF-8, finds the name and hands the lines after it to a NoteReader; parseNotes() uses the same
 * reader with a name it is given. The reader keeps its notes and bracket state from line to line,
 * so lines must be read in order and finish() called last. finish() puts the notes in order and
 * leaves the final verdict to checkScale().
 */
#include "ScaleFile.h"

#include "engine/NoteNames.h"
#include "engine/samples/Utf8Bytes.h"

#include <map>
#include <optional>

namespace
{
const juce::String noteAdvice = " (write notes like D3, Bb3 or F#4)";

juce::String countProblem (int count)
{
    return "it has " + juce::String (count) + (count == 1 ? " note" : " notes") + "; a scale has " + juce::String (ScaleFile::minNotes) + " to " + juce::String (ScaleFile::maxNotes);
}

juce::String rangeText()
{
    return NoteNames::nameOf (ScaleFile::lowestNote) + " to " + NoteNames::nameOf (ScaleFile::highestNote);
}

/** Collects the notes of the lines after the name, in the order written, with their bottom marks,
    and stops at the first note or bracket that breaks a rule. */
class NoteReader
{
public:
    /** Reads one line's notes; false, with the problem set, when something on it is wrong.
        line is 0 for text that is not from a file (then no line number is named). */
    bool readLine (const juce::String& text, int line)
    {
        const auto where = line > 0 ? "line " + juce::String (line) + ": " : juce::String();
        juce::String token;

        const auto finishToken = [&]() -> bool
        {
            // Separators in a row, or a bracket beside a space, leave nothing between them, which
            // is no mistake.
            if (token.isEmpty())
                return true;
            const auto spelled = token;
            token.clear();
            return addNote (spelled, where);
        };

        for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (juce::CharacterFunctions::isWhitespace (c) || c == ',')
            {
                if (!finishToken())
                    return false;
            }
            else if (c == '(' || c == ')')
            {
                // The note before the bracket is added while inBrackets still has its old value:
                // in "(E3 F3)" the F3 ends at the ")" and must still count as a bottom note.
                if (!finishToken())
                    return false;
                if (c == '(' && inBrackets)
                    return fail (where + "a bottom-note bracket opens inside another");
                if (c == ')' && !inBrackets)
                    return fail (where + "\")\" closes no bracket");
                inBrackets = c == '(';
            }
            else
            {
                token += juce::String::charToString (c);
            }
        }
        // The last note of a line has no separator after it, so it is added here.
        return finishToken();
    }

    /** The scale, once every line is read; or the problem. */
    ScaleFile::Reading finish (const juce::String& name) const
    {
        ScaleFile::Reading reading;
        // A problem met while reading goes first: reading stopped there, so an open bracket or
        // missing notes may be no more than its result.
        if (problem.isNotEmpty())
        {
            reading.problem = problem;
            return reading;
        }
        if (inBrackets)
        {
            reading.problem = "a bottom-note bracket is never closed";
            return reading;
        }
        // Bottom notes are moved behind the top ones below, so a bottom note written first could
        // not stay the ding. This also keeps front() from being called on an empty list.
        if (notes.empty() || notes.front().bottom)
        {
            reading.problem = notes.empty() ? countProblem (0) : "the first note (the ding, in the middle of the drum) cannot be a bottom note";
            return reading;
        }

        auto& scale = reading.scale;
        scale.name = name;
        scale.rootNote = notes.front().note;
        // Two passes, top notes and then bottom notes, each in written order. "D3 (E3) A3" has the
        // notes 50, 52 and 57, which gives root 50, the intervals 0, 7, 2 and one bottom note.
        for (const bool bottom : { false, true })
            for (const auto& n : notes)
                if (n.bottom == bottom)
                    scale.intervals.push_back (n.note - scale.rootNote);
        for (const auto& n : notes)
            scale.bottomNotes += n.bottom ? 1 : 0;

        // Catches what single notes cannot show, such as too few notes or a bad name. The scale
        // stays filled in when this fails, so callers must go by ok.
        reading.problem = ScaleFile::checkScale (scale);
        reading.ok = reading.problem.isEmpty();
        return reading;
    }

private:
    struct Note
    {
        int note;
        bool bottom;
        juce::String spelled;
    };

    // Returns false so that a check can record its problem and stop the reading in one statement.
    bool fail (const juce::String& text)
    {
        problem = text;
        return false;
    }

    bool addNote (const juce::String& spelled, const juce::String& where)
    {
        const auto note = NoteNames::parseNoteName (spelled);
        // At most 20 characters are quoted, since a token has no length limit of its own.
        if (note < 0)
            return fail (where + "\"" + spelled.substring (0, 20) + (spelled.length() > 20 ? "..." : "") + "\" is not a note" + noteAdvice);
        if (note < ScaleFile::lowestNote || note > ScaleFile::highestNote)
            return fail (where + spelled + " lies outside the notes a scale may use (" + rangeText() + ")");

        // Notes are compared by number, not by spelling: A#3 after Bb3 is refused because both are
        // 58, and the message names both spellings.
        if (const auto earlier = firstSpelling.find (note); earlier != firstSpelling.end())
            return fail (where + (earlier->second == spelled ? spelled + " is listed twice"
                                                             : spelled + " is the same note as " + earlier->second + ", listed before"));

        // Far more notes than any scale has: the count is already known to be wrong.
        if ((int) notes.size() > ScaleFile::maxNotes)
            return fail ("it has more than " + juce::String (ScaleFile::maxNotes) + " notes; a scale has " + juce::String (ScaleFile::minNotes) + " to " + juce::String (ScaleFile::maxNotes));

        // Up to 22 notes get this far, one more than a scale may have, so a list of exactly 22 is
        // refused later with its count, while a 23rd note stops the reading.
        firstSpelling[note] = spelled;
        notes.push_back ({ note, inBrackets, spelled });
        return true;
    }

    std::vector<Note> notes;
    std::map<int, juce::String> firstSpelling;
    // Kept between lines, so a bracket may open on one line and close on a later one.
    bool inBrackets = false;
    juce::String problem;
};

// Bytes from 0x80 up pass here because UTF-8 uses them for characters beyond ASCII; parse() checks
// their sequences line by line.
bool isTextByte (unsigned char c) noexcept
{
    return !((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f);
}
} // namespace

ScaleFile::Reading ScaleFile::read (const juce::File& file)
{
    Reading reading;
    if (!file.existsAsFile())
    {
        reading.problem = "it is not a file that can be read";
        return reading;
    }
    if (file.getSize() > maxFileBytes)
    {
        reading.problem = "it is larger than " + juce::String (maxFileBytes / 1024) + " KB (a scale file is a few lines of text)";
        return reading;
    }

    // Read no more than the limit, even if the file grew since its size was asked.
    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
    {
        reading.problem = "it cannot be read";
        return reading;
    }
    juce::MemoryBlock bytes;
    // One byte over the limit is asked for, so that a file that grew arrives as 65537 bytes and
    // parse() refuses it. Stopping at the limit would cut the text short and read the rest as if
    // it were whole.
    stream.readIntoMemoryBlock (bytes, (ssize_t) maxFileBytes + 1);
    return parse (bytes.getData(), bytes.getSize());
}

ScaleFile::Reading ScaleFile::parse (const void* data, size_t numBytes)
{
    Reading reading;
    if ((juce::int64) numBytes > maxFileBytes)
    {
        reading.problem = "it is larger than " + juce::String (maxFileBytes / 1024) + " KB (a scale file is a few lines of text)";
        return reading;
    }

    const auto* bytes = static_cast<const unsigned char*> (data);
    size_t start = 0;
    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        start = 3; // a byte-order mark, as some editors write one

    // The bytes are all checked before the first line is read, so binary data is reported as such
    // and not as a bad name or note.
    for (size_t i = start; i < numBytes; ++i)
    {
        if (!isTextByte (bytes[i]))
        {
            reading.problem = "it holds binary data, not text";
            return reading;
        }
    }

    std::optional<juce::String> name;
    NoteReader notes;
    int lineNumber = 0;

    // Input without any text still gets one pass, as an empty line. After a last line with no
    // newline, lineStart becomes numBytes + 1, which ends the loop.
    for (size_t lineStart = start; lineStart < numBytes || (lineStart == numBytes && lineNumber == 0);)
    {
        size_t lineEnd = lineStart;
        while (lineEnd < numBytes && bytes[lineEnd] != '\n')
            ++lineEnd;
        ++lineNumber;

        const auto* line = reinterpret_cast<const char*> (bytes + lineStart);
        const auto length = lineEnd - lineStart;
        lineStart = lineEnd + 1;

        if (!Utf8Bytes::isValid (line, length))
        {
            // Only the ASCII start of the line is looked at: is it a comment, or the name?
            size_t first = 0;
            while (first < length && (line[first] == ' ' || line[first] == '\t' || line[first] == '\r'))
                ++first;
            const bool comment = first < length && line[first] == '#';
            reading.problem = (!name.has_value() && !comment) ? "its name is not valid UTF-8 text"
                                                              : "line " + juce::String (lineNumber) + " is not valid UTF-8 text";
            return reading;
        }

        // Trimming also removes the '\r' of a Windows line ending, so a line holding nothing else
        // counts as blank, and an indented '#' still starts a comment.
        const auto text = juce::String::fromUTF8 (line, (int) length).trim();
        if (text.isEmpty() || text.startsWithChar ('#'))
            continue;

        if (!name.has_value())
        {
            name = text;
            continue;
        }

        // The reader keeps the problem, and finish() below reports it.
        if (!notes.readLine (text, lineNumber))
            break;
    }

    if (!name.has_value())
    {
        reading.problem = "it holds no scale: its first line that is not a comment is the scale's name, the notes follow";
        return reading;
    }

    return notes.finish (*name);
}

ScaleFile::Reading ScaleFile::parseNotes (const juce::String& name, const juce::String& notesText)
{
    NoteReader notes;
    notes.readLine (notesText, 0);
    return notes.finish (name);
}

juce::String ScaleFile::notesText (const ScalePreset& scale)
{
    juce::StringArray top, bottom;
    const auto notes = scale.toMidiNotes();
    // Both lists keep the order of toMidiNotes(), so the bottom notes can share one pair of
    // brackets at the end.
    for (int i = 0; i < (int) notes.size(); ++i)
        (scale.isBottomNote (i) ? bottom : top).add (NoteNames::nameOf (notes[(size_t) i]));

    auto text = top.joinIntoString (" ");
    if (!bottom.isEmpty())
        text << " (" << bottom.joinIntoString (" ") << ")";
    return text;
}

juce::String ScaleFile::toText (const ScalePreset& scale)
{
    return scale.name + "\n" + notesText (scale) + "\n";
}

juce::String ScaleFile::checkScale (const ScalePreset& scale)
{
    const auto name = scale.name;
    if (name.trim().isEmpty())
        return "the scale has no name";
    if (name.length() > maxNameLength)
        return "its name is longer than " + juce::String (maxNameLength) + " characters";
    // A line break in the name would split the line that toText() writes for it.
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return "its name holds a control character";

    const auto count = scale.getNumNotes();
    if (count < minNotes || count > maxNotes)
        return countProblem (count);
    // At least one note must stay on top for the ding: with 9 notes, bottomNotes may be 0 to 8.
    if (scale.bottomNotes < 0 || scale.bottomNotes >= count)
        return "the first note (the ding, in the middle of the drum) cannot be a bottom note";

    std::map<int, int> seen;
    for (const auto note : scale.toMidiNotes())
    {
        if (note < lowestNote || note > highestNote)
            return NoteNames::nameOf (note) + " lies outside the notes a scale may use (" + rangeText() + ")";
        // A note's counter starts at 0 when first met, so its second appearance makes it 2 and is
        // refused.
        if (++seen[note] > 1)
            return NoteNames::nameOf (note) + " is listed twice";
    }
    return {};
}
