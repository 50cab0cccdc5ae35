/*
 * Decides whether bytes are valid UTF-8 and turns those that are not into visible escapes. The
 * overloads for juce::String pass its raw bytes to the byte versions, and readArguments() uses
 * both to accept an argument or to name the bad one.
 */
#include "PrintableName.h"

#include "engine/samples/Utf8Bytes.h"

#include <cstring>

bool PrintableName::isValidUtf8 (const char* bytes, size_t numBytes) noexcept
{
    return Utf8Bytes::isValid (bytes, numBytes);
}

juce::String PrintableName::escape (const char* bytes, size_t numBytes)
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    std::string text;
    text.reserve (numBytes);

    for (size_t i = 0; i < numBytes;)
    {
        const auto n = Utf8Bytes::validSequenceLength (b + i, numBytes - i);
        // An invalid byte is escaped alone and scanning resumes at the next one. The backslash is
        // escaped too, so that a real one cannot be mistaken for an escape: a\b becomes a\x5Cb.
        if (n == 0 || b[i] == '\\')
        {
            static const char hex[] = "0123456789ABCDEF";
            text += "\\x";
            text += hex[b[i] >> 4];
            text += hex[b[i] & 0x0f];
            ++i;
            continue;
        }
        text.append (bytes + i, n);
        i += n;
    }
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

juce::String PrintableName::escape (const juce::String& name)
{
    const auto* raw = name.toRawUTF8();
    const auto numBytes = std::strlen (raw);
    return isValidUtf8 (raw, numBytes) && std::strchr (raw, '\\') == nullptr ? name : escape (raw, numBytes);
}

bool PrintableName::isValidUtf8 (const juce::String& name) noexcept
{
    const auto* raw = name.toRawUTF8();
    return isValidUtf8 (raw, std::strlen (raw));
}

bool PrintableName::readArguments (int argc, const char* const* argv, juce::StringArray& args, juce::String& error)
{
    // On failure, args still holds the arguments before the invalid one.
    args.clear();
    for (int i = 1; i < argc; ++i)
    {
        const auto numBytes = std::strlen (argv[i]);
        if (!isValidUtf8 (argv[i], numBytes))
        {
            error = "the argument \"" + escape (argv[i], numBytes) + "\" is not valid UTF-8 text; give names as UTF-8 (or rename the file)";
            return false;
        }
        args.add (juce::String::fromUTF8 (argv[i], (int) numBytes));
    }
    return true;
}
