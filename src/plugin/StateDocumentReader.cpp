/*
 * Turns the bytes of a saved state into a tree of juce::XmlElement holding just what the caller
 * listed. The size and the UTF-8 of the whole text are checked first, then a cursor runs over it
 * once, and a stack of open elements tells where it stands. Names and raw values are views into
 * the caller's text, so that text must stay in place until the reading ends; what is kept is
 * copied into JUCE strings. Kept elements wait in a flat list and are joined into a tree after the
 * whole document has proved well formed.
 */
#include "StateDocumentReader.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes from 0x80 up count as name characters without being decoded. The text has passed
// isValidUtf8 by then, and the marks that end a name are ASCII, so a name cannot be cut inside a
// character.
bool isNameStart (char c) noexcept
{
    const auto u = (unsigned char) c;
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameCharacter (char c) noexcept
{
    const auto u = (unsigned char) c;
    return isNameStart (c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

/** Strict UTF-8: no NUL, no overlong forms, no surrogates, nothing above U+10FFFF. */
bool isValidUtf8 (const char* text, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < size)
    {
        const auto lead = bytes[i];
        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int length = 0;
        juce::uint32 codePoint = 0;
        if ((lead & 0xe0) == 0xc0)
            length = 2, codePoint = lead & 0x1fu;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, codePoint = lead & 0x0fu;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, codePoint = lead & 0x07u;
        else
            return false;

        // A sequence cut off by the end of the text is refused here, before the loop below reads
        // its following bytes.
        if (size - i < (size_t) length)
            return false;
        for (int k = 1; k < length; ++k)
        {
            const auto next = bytes[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // Indexed by the sequence's length: the smallest code point that needs that many bytes.
        // The bytes C0 80 decode to 0, which is below 0x80 and so overlong.
        static constexpr juce::uint32 smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += (size_t) length;
    }
    return true;
}

// Callers pass a code point already checked to be in range. U+00E9 takes two bytes: 0xc0 | 3 gives
// C3, and 0x80 | 0x29 gives A9.
void appendUtf8 (std::string& out, juce::uint32 codePoint)
{
    if (codePoint < 0x80)
        out += (char) codePoint;
    else if (codePoint < 0x800)
    {
        out += (char) (0xc0 | (codePoint >> 6));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
    else if (codePoint < 0x10000)
    {
        out += (char) (0xe0 | (codePoint >> 12));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (codePoint >> 18));
        out += (char) (0x80 | ((codePoint >> 12) & 0x3f));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
}

/** A character reference's text between '&' and ';' as the character it stands for; false for
    anything else. */
bool decodeReference (std::string_view reference, std::string& out)
{
    if (reference == "amp")
        out += '&';
    else if (reference == "lt")
        out += '<';
    else if (reference == "gt")
        out += '>';
    else if (reference == "quot")
        out += '"';
    else if (reference == "apos")
        out += '\'';
    else if (reference.size() >= 2 && reference[0] == '#')
    {
        const bool hex = reference[1] == 'x';
        const auto digits = reference.substr (hex ? 2 : 1);
        // The digit limits keep the sum below from overflowing: six hex digits reach at most
        // 0xffffff and seven decimal ones 9999999, so the range check afterwards sees the true
        // number. Leading zeros count as digits too.
        if (digits.empty() || digits.size() > (hex ? 6u : 7u))
            return false;

        juce::uint32 codePoint = 0;
        for (const auto c : digits)
        {
            // getHexDigitValue gives -1 for what is no hex digit. It also accepts a to f, which a
            // decimal reference must not hold, so "#1f" is refused while "#x1f" gives 31.
            const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c);
            if (value < 0 || (!hex && value > 9))
                return false;
            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) value;
        }

        // Every character but NUL and the surrogates: JUCE writes control characters this way.
        if (codePoint == 0 || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        appendUtf8 (out, codePoint);
    }
    else
        return false;

    return true;
}

using Outcome = StateDocumentReader::Outcome;

/** One reading: a cursor over the text and the stack of open elements. */
class Reading
{
public:
    Reading (const char* text, size_t size, const std::vector<StateDocumentReader::KnownElement>& known, int maximumDepthIn)
        : position (text)
        , end (text + size)
        , maximumDepth (maximumDepthIn)
    {
        // The known names are copied to std::string once, so that they compare directly with views
        // of the text and a skipped name needs no JUCE string.
        for (const auto& element : known)
        {
            Row row { element.parentTag.toStdString(), element.tag.toStdString(), {} };
            for (const auto& attribute : element.attributes)
                row.attributes.push_back (attribute.toStdString());
            rows.push_back (std::move (row));
        }
        open.reserve ((size_t) juce::jmax (0, maximumDepth) + 1);
    }

    StateDocumentReader::Result run()
    {
        StateDocumentReader::Result result;
        result.outcome = readDocument();
        // After a failure the elements made so far go with this object; the caller gets the
        // outcome and a null document, not half a tree.
        if (result.outcome != Outcome::read)
            return result;

        // Children were made in document order; prepending them from the last one on gives
        // every element its children in that order, each in constant time.
        for (size_t i = kept.size(); i-- > 0;)
            parents[i]->prependChildElement (kept[i].release());
        result.document = std::move (root);
        return result;
    }

private:
    struct Row
    {
        std::string parentTag, tag;
        std::vector<std::string> attributes;
    };

    struct Open
    {
        // A view into the text: the end tag is compared with it, and findRow uses it as the
        // parent's tag.
        std::string_view tag;
        juce::XmlElement* element; // null when skipped
    };

    Outcome readDocument()
    {
        static constexpr char byteOrderMark[] = "\xef\xbb\xbf";
        if (startsWith (byteOrderMark))
            position += 3;

        // A document type declaration before the root stops here, since '!' cannot start a name.
        // So does an empty text.
        if (!skipMiscellany() || !startsWith ("<") || position + 1 >= end || !isNameStart (position[1]))
            return Outcome::malformed;

        // The root is read before the loop because the loop runs while something is open. A root
        // written as an empty element opens nothing, so the loop is passed over.
        if (const auto started = readStartTag(); started != Outcome::read)
            return started;

        while (!open.empty())
        {
            // Text between tags is jumped over to the next '<'. The stack is not empty here, so
            // running out of text means a missing end tag.
            const auto* next = static_cast<const char*> (std::memchr (position, '<', (size_t) (end - position)));
            if (next == nullptr)
                return Outcome::malformed; // an element is never closed
            position = next;

            Outcome step = Outcome::read;
            // Comments, CDATA and processing instructions are passed as a whole, so a '<' inside
            // them is not taken for a tag. Any other "<!" falls through to malformed.
            if (startsWith ("</"))
                step = readEndTag();
            else if (startsWith ("<!--"))
                step = skipPast (4, "-->");
            else if (startsWith ("<![CDATA["))
                step = skipPast (9, "]]>");
            else if (startsWith ("<?"))
                step = skipPast (2, "?>");
            else if (position + 1 < end && isNameStart (position[1]))
                step = readStartTag();
            else
                step = Outcome::malformed;

            if (step != Outcome::read)
                return step;
        }

        // After the root only whitespace, comments and processing instructions may follow; a
        // second root or stray text leaves the cursor short of the end.
        return skipMiscellany() && position == end ? Outcome::read : Outcome::malformed;
    }

    /** Whitespace, comments and processing instructions, as they may surround the root. */
    bool skipMiscellany()
    {
        for (;;)
        {
            while (position < end && isSpace (*position))
                ++position;
            if (startsWith ("<!--"))
            {
                if (skipPast (4, "-->") != Outcome::read)
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (skipPast (2, "?>") != Outcome::read)
                    return false;
            }
            else
                return true;
        }
    }

    /** Past the terminator of the construct whose opening (openingLength bytes) is here. */
    Outcome skipPast (size_t openingLength, std::string_view terminator)
    {
        const std::string_view rest (position, (size_t) (end - position));
        // The search starts behind the opening, so that its own characters cannot serve as the
        // terminator: "<!-->" does not close itself.
        const auto found = rest.find (terminator, openingLength);
        if (found == std::string_view::npos)
            return Outcome::malformed;
        position += found + terminator.size();
        return Outcome::read;
    }

    bool startsWith (std::string_view literal) const noexcept
    {
        // The length is compared first, so memcmp never reads past the end.
        return (size_t) (end - position) >= literal.size() && std::memcmp (position, literal.data(), literal.size()) == 0;
    }

    // Returns an empty view and leaves the cursor where it is when no name starts here; callers
    // use that to detect a missing name.
    std::string_view readName()
    {
        const auto* start = position;
        if (position < end && isNameStart (*position))
            while (position < end && isNameCharacter (*position))
                ++position;
        return { start, (size_t) (position - start) };
    }

    void skipSpaces() noexcept
    {
        while (position < end && isSpace (*position))
            ++position;
    }

    const Row* findRow (std::string_view tag) const
    {
        // An empty parent tag stands for the root's place. No open element has an empty tag, so a
        // row with an empty parentTag matches the root alone.
        const auto parentTag = open.empty() ? std::string_view() : open.back().tag;
        for (const auto& row : rows)
            if (row.tag == tag && row.parentTag == parentTag)
                return &row;
        return nullptr;
    }

    static bool knowsAttribute (const Row& row, std::string_view name)
    {
        for (const auto& attribute : row.attributes)
            if (attribute == name)
                return true;
        return false;
    }

    /** At '<' followed by a name: the element's start tag, or the whole of an empty element. */
    Outcome readStartTag()
    {
        ++position;
        const auto tag = readName();
        // Checked before the attributes are read, and for empty elements too: with a limit of 32
        // and 32 elements open, even a childless 33rd is too deep.
        if ((int) open.size() + 1 > maximumDepth)
            return Outcome::tooDeep;

        // Kept when its parent was kept (or it is the root) and it is known there.
        const bool parentKept = open.empty() || open.back().element != nullptr;
        // The tags alone would not do: in a skipped Foo, a Parameters element is skipped as well,
        // yet a PARAM inside it would match a row by its parent's tag. Requiring a kept parent
        // drops the whole subtree.
        const Row* row = parentKept ? findRow (tag) : nullptr;
        std::unique_ptr<juce::XmlElement> element;
        // A skipped element stays null but its tag is still parsed in full, so an error inside it
        // refuses the document as well.
        if (row != nullptr)
            element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (tag.data(), (int) tag.size()));

        for (;;)
        {
            const bool spaced = position < end && isSpace (*position);
            skipSpaces();
            if (position == end)
                return Outcome::malformed;

            if (*position == '>' || startsWith ("/>"))
                break;

            // An attribute: name = "value" or 'value', apart from the one before.
            if (!spaced)
                return Outcome::malformed;
            const auto name = readName();
            if (name.empty())
                return Outcome::malformed;
            skipSpaces();
            if (position == end || *position != '=')
                return Outcome::malformed;
            ++position;
            skipSpaces();
            if (position == end || (*position != '"' && *position != '\''))
                return Outcome::malformed;

            const auto quote = *position++;
            // Only the quote that opened the value closes it, so the other kind may stand inside.
            const auto* close = static_cast<const char*> (std::memchr (position, quote, (size_t) (end - position)));
            if (close == nullptr)
                return Outcome::malformed;
            const std::string_view rawValue (position, (size_t) (close - position));
            position = close + 1;

            // decodeValue appends, so the last attribute's text must go first; clearing one shared
            // string lets its memory be used again.
            value.clear();
            if (!decodeValue (rawValue, value))
                return Outcome::malformed;

            // An element exists only when a row was found, so row is not null once the first test
            // holds.
            if (element != nullptr && knowsAttribute (*row, name))
            {
                const auto attributeName = juce::String::fromUTF8 (name.data(), (int) name.size());
                // Tested before setting, because setAttribute would replace the earlier value
                // without a word.
                if (element->hasAttribute (attributeName))
                    return Outcome::malformed; // the same attribute twice
                element->setAttribute (attributeName, juce::String::fromUTF8 (value.data(), (int) value.size()));
            }
        }

        const bool empty = *position == '/';
        position += empty ? 2 : 1;

        // Taken before the moves below, which leave element null; the stack needs the plain
        // pointer for the children to come.
        auto* made = element.get();
        if (element != nullptr)
        {
            if (open.empty())
                root = std::move (element);
            else
            {
                // Not null, since this element is kept only if its parent was. The two lists grow
                // together: parents[i] is the place for kept[i].
                parents.push_back (open.back().element);
                kept.push_back (std::move (element));
            }
        }

        if (!empty)
            open.push_back ({ tag, made });
        return Outcome::read;
    }

    Outcome readEndTag()
    {
        position += 2;
        const auto tag = readName();
        skipSpaces();
        // The loop in readDocument calls this only while an element is open, so back() is valid.
        // Tags must match byte for byte, and "</>" fails because its name is empty.
        if (tag != open.back().tag || position == end || *position != '>')
            return Outcome::malformed;
        ++position;
        open.pop_back();
        return Outcome::read;
    }

    /** An attribute's text with its references resolved; false when it is not well formed. */
    static bool decodeValue (std::string_view raw, std::string& out)
    {
        for (size_t i = 0; i < raw.size(); ++i)
        {
            const auto c = raw[i];
            if (c == '<')
                return false;
            if (c != '&')
            {
                out += c;
                continue;
            }

            const auto semicolon = raw.find (';', i + 1);
            // The longest useful references, such as "&#x10FFFF;", have their semicolon 9 places
            // after the '&', so a more distant one cannot belong to a valid reference.
            if (semicolon == std::string_view::npos || semicolon - i > 10)
                return false;
            if (!decodeReference (raw.substr (i + 1, semicolon - i - 1), out))
                return false;
            // The loop's own step then moves past the semicolon. Decoded text is not scanned
            // again: "&amp;lt;" gives "&lt;", not "<".
            i = semicolon;
        }
        return true;
    }

    const char* position;
    // The cursor never passes this end, and the text need not be null-terminated: each read is
    // preceded by a comparison with it or bounded by the length left.
    const char* const end;
    const int maximumDepth;
    std::vector<Row> rows;
    std::vector<Open> open;
    std::string value; // scratch for one attribute's text

    // The root and the kept list own the elements until run joins them. Moving a unique_ptr does
    // not move its element, so the plain pointers in open and parents stay valid.
    std::unique_ptr<juce::XmlElement> root;
    std::vector<std::unique_ptr<juce::XmlElement>> kept; // every kept element but the root, in document order
    std::vector<juce::XmlElement*> parents;              // the element each of them goes into
};
} // namespace

StateDocumentReader::Result StateDocumentReader::read (const char* text, size_t size, const std::vector<KnownElement>& known, Limits limits)
{
    Result result;
    // A text of exactly maximumBytes is still read. Lengths of names and values are later cast to
    // int, so the limit must stay within int's range.
    if (size > limits.maximumBytes)
    {
        result.outcome = Outcome::tooLarge;
        return result;
    }
    // The result keeps its default outcome, malformed. Checking the encoding here lets the rest
    // work on single bytes and hand its pieces to fromUTF8 unchecked.
    if (text == nullptr || !isValidUtf8 (text, size))
        return result;

    return Reading (text, size, known, limits.maximumDepth).run();
}
