#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Reads the XML of a saved plugin state without trusting it. A session file may have been
    damaged by a crash, a sync tool or a hand edit, or made by someone hostile, so the reader:
    - refuses a document larger than a size bound before looking into it, and one nested deeper
      than a depth bound as soon as it gets there;
    - works in one pass over the bytes, in time linear in their number, with a stack of its own
      (bounded by the depth) instead of recursion: no document can drive it into the program's
      stack or make it stall;
    - keeps only the elements and attributes it is told to know: everything else is skipped as
      it is read, so nothing foreign is stored or saved again.

    It reads the XML 1.0 that JUCE writes and hand-edited variants of it: an optional
    declaration, comments, processing instructions, elements with single- or double-quoted
    attributes and the five named and the numeric character references in them, text and CDATA
    (both skipped). A document type declaration, which the plugin never writes and whose
    entities are the classic way to blow a parser up, is refused. The text must be UTF-8. */
class StateDocumentReader
{
public:
    /** An element the reader keeps, with the attributes kept of it. It is kept only inside a
        kept element with the tag parentTag (the root when parentTag is empty). */
    struct KnownElement
    {
        juce::String parentTag;
        juce::String tag;
        juce::StringArray attributes;
    };

    struct Limits
    {
        size_t maximumBytes = 0;
        int maximumDepth = 0; // the root alone is depth 1
    };

    enum class Outcome
    {
        read,      // well formed within the limits; document holds what was kept
        tooLarge,  // more bytes than the limit: not looked into
        tooDeep,   // nested deeper than the limit
        malformed, // not well-formed XML, not UTF-8, or with a document type declaration
    };

    struct Result
    {
        Outcome outcome = Outcome::malformed;

        /** When read: the known elements with their known attributes, in document order; null
            when the root itself is not a known root. */
        std::unique_ptr<juce::XmlElement> document;
    };

    static Result read (const char* text, size_t size, const std::vector<KnownElement>& known, Limits limits);
};
