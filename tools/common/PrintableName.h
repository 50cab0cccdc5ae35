#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Names from the system (command-line arguments, file and folder names) are bytes, which are
    usually, but not always, UTF-8 text. A name that is not would be read wrongly by the text
    functions of juce::String (they take an invalid byte together with the bytes after it), and
    printed as it is it would make a report that is not valid text (or JSON) itself.

    So names are checked strictly here, and shown with every byte that is not part of valid
    UTF-8 written as \xHH: faithful, and valid text whatever the name holds. */
class PrintableName
{
public:
    /** True when the bytes are UTF-8 by its own rules: no stray or missing continuation bytes,
        no overlong forms, no surrogates, nothing above U+10FFFF. */
    static bool isValidUtf8 (const char* bytes, size_t numBytes) noexcept;
    static bool isValidUtf8 (const std::string& bytes) noexcept { return isValidUtf8 (bytes.data(), bytes.size()); }

    /** The bytes as text: valid sequences as they are, every other byte (and a backslash) as an
        escape, so that "b\xFF.wav" shows which byte is wrong. */
    static juce::String escape (const char* bytes, size_t numBytes);
    static juce::String escape (const std::string& bytes) { return escape (bytes.data(), bytes.size()); }

    /** A juce::String's own bytes (it keeps the bytes of a name read from the file system as
        they are), escaped as above; a valid name comes back unchanged. */
    static juce::String escape (const juce::String& name);

    /** Whether a juce::String holds valid UTF-8. */
    static bool isValidUtf8 (const juce::String& name) noexcept;

    /** The program's arguments (without its name) as text; false with an error text naming the
        first argument that is not valid UTF-8, which would otherwise reach a different file
        than the one named (juce::String::fromUTF8 replaces what it cannot read). */
    static bool readArguments (int argc, const char* const* argv, juce::StringArray& args, juce::String& error);
};
