#pragma once

#include <juce_core/juce_core.h>

/** The string in which JUCE's LV2 wrapper keeps the plugin's state in a host's session: the
    number of bytes in decimal, a dot, then the bytes six bits to a character in JUCE's own
    base-64 alphabet (juce::MemoryBlock::toBase64Encoding).

    JUCE's own decoding believes the number: a negative or huge one makes it allocate whatever
    it says (and the host dies of std::bad_alloc). This decoding checks the string against
    itself first: the number must be plain decimal digits and must need exactly as many
    characters as follow the dot, every one of them from the alphabet. Only then is anything
    allocated, and never more than the characters present can hold. */
class Lv2StateString
{
public:
    /** The bytes of the string (size characters at text; a NUL ends it sooner). A state longer
        than maximumBytes is decoded only that far: its start tells the plugin what it needs
        to refuse it. False, with bytes empty, when the string is damaged or lies. */
    static bool decode (const char* text, size_t size, size_t maximumBytes, juce::MemoryBlock& bytes);
};
