#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/** The kinds of sample file a note folder may hold, told apart by the end of their names: the
    one home of the accepted extensions. A file is read as the format its name gives, never by
    what it holds; that is only looked at to say why a misnamed file does not load.

    Extensions match in any letter case: ".wav" (WAV), ".flac" (FLAC), ".aif" and ".aiff"
    (AIFF and AIFF-C). */
namespace SampleFileFormat
{
/** In the order of preference among files of one name in one note folder (see
    SampleFileListing): WAV first, then FLAC, then AIFF. */
enum class Format
{
    wav,
    flac,
    aiff,
};

/** The format a file's name gives by its extension, in any letter case; none for any other
    name. On the name's bytes, so that it also answers for names that are not valid UTF-8. */
std::optional<Format> ofFileName (const std::string& nameBytes);

/** The format's name for people and reports: "WAV", "FLAC", "AIFF". */
juce::String nameOf (Format format);

/** The extensions of a format, with their dots, as a player would name a file: ".wav";
    ".flac"; ".aif" and ".aiff". Also the extension JUCE's format of that kind registers first. */
juce::StringArray extensionsOf (Format format);

/** Every accepted extension, for the help texts: ".wav, .flac, .aif or .aiff". */
juce::String describeExtensions();

/** The format whose signature a file's first bytes carry ("RIFF"/"RF64" and "WAVE", "fLaC", "FORM" and "AIFF"/"AIFC"), whatever its name; none for anything else. */
std::optional<Format> ofContent (const void* firstBytes, size_t size);

/** How many first bytes ofContent() needs to tell. */
inline constexpr size_t signatureBytes = 12;
} // namespace SampleFileFormat
