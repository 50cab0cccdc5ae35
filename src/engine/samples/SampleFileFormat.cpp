/*
 * One table ties each accepted extension to its format, and the name lookup, the extension lists
 * and the help text all read it, so another extension for a known format needs just a new row.
 * Content is told separately: ofContent compares fixed signature bytes and takes no name. A new
 * format must also be added to nameOf and ofContent, which spell the formats out.
 */
#include "SampleFileFormat.h"

#include <cstring>

namespace
{
using SampleFileFormat::Format;

struct Extension
{
    const char* text; // with its dot, lower case
    Format format;
};

// The accepted extensions; a format's first extension is the one its files are usually named by.
constexpr Extension extensions[] = {
    { ".wav", Format::wav },
    { ".flac", Format::flac },
    { ".aif", Format::aiff },
    { ".aiff", Format::aiff },
};

bool endsWithIgnoringCase (const std::string& name, const char* ending)
{
    const auto length = std::strlen (ending);
    // Without this test, tail would start before the name's first byte for a name shorter than the
    // ending.
    if (name.size() < length)
        return false;

    // ASCII case folding on the bytes: an extension is ASCII, and no byte of a longer UTF-8
    // character can fold into one.
    const auto* tail = name.data() + name.size() - length;
    for (size_t i = 0; i < length; ++i)
    {
        auto c = (unsigned char) tail[i];
        if (c >= 'A' && c <= 'Z')
            c = (unsigned char) (c - 'A' + 'a');
        if (c != (unsigned char) ending[i])
            return false;
    }
    return true;
}
} // namespace

namespace SampleFileFormat
{
std::optional<Format> ofFileName (const std::string& nameBytes)
{
    // The order of the rows does not matter here, as no ending matches another's names: "x.aiff"
    // ends in "aiff", not in ".aif".
    for (const auto& extension : extensions)
        if (endsWithIgnoringCase (nameBytes, extension.text))
            return extension.format;
    return std::nullopt;
}

juce::String nameOf (Format format)
{
    switch (format)
    {
        case Format::wav:
            return "WAV";
        case Format::flac:
            return "FLAC";
        case Format::aiff:
            return "AIFF";
    }
    return {};
}

juce::StringArray extensionsOf (Format format)
{
    juce::StringArray result;
    for (const auto& extension : extensions)
        if (extension.format == format)
            result.add (extension.text);
    return result;
}

juce::String describeExtensions()
{
    juce::StringArray all;
    for (const auto& extension : extensions)
        all.add (extension.text);
    return all.joinIntoString (", ", 0, all.size() - 1) + " or " + all[all.size() - 1];
}

std::optional<Format> ofContent (const void* firstBytes, size_t size)
{
    const auto* bytes = static_cast<const char*> (firstBytes);
    // Tests the size before comparing, so a file cut short gives no match instead of a read past
    // its bytes. With 10 bytes, a text of four at offset 8 would need 12 and fails.
    const auto at = [&] (size_t offset, const char* text)
    {
        const auto length = std::strlen (text);
        return size >= offset + length && std::memcmp (bytes + offset, text, length) == 0;
    };

    if ((at (0, "RIFF") || at (0, "RF64")) && at (8, "WAVE"))
        return Format::wav;
    if (at (0, "fLaC"))
        return Format::flac;
    if (at (0, "FORM") && (at (8, "AIFF") || at (8, "AIFC")))
        return Format::aiff;
    return std::nullopt;
}
} // namespace SampleFileFormat
