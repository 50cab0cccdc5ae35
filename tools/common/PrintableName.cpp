#include "PrintableName.h"

#include <cstring>

namespace
{
/** The length of the valid UTF-8 sequence starting at bytes[0], or 0 when there is none. */
size_t validSequenceLength (const unsigned char* b, size_t available) noexcept
{
    const auto lead = b[0];
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // no overlong forms
        else if (lead == 0xed)
            high = 0x9f; // no surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            low = 0x90; // no overlong forms
        else if (lead == 0xf4)
            high = 0x8f; // nothing above U+10FFFF
    }
    else
        return 0; // a continuation byte, an overlong lead (C0, C1) or F5 to FF

    if (available < length || b[1] < low || b[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (b[i] < 0x80 || b[i] > 0xbf)
            return 0;
    return length;
}
} // namespace

bool PrintableName::isValidUtf8 (const char* bytes, size_t numBytes) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    for (size_t i = 0; i < numBytes;)
    {
        const auto n = validSequenceLength (b + i, numBytes - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

juce::String PrintableName::escape (const char* bytes, size_t numBytes)
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    std::string text;
    text.reserve (numBytes);

    for (size_t i = 0; i < numBytes;)
    {
        const auto n = validSequenceLength (b + i, numBytes - i);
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
