#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport
{
/** The bytes of a file, exactly as written. */
using Bytes = std::vector<std::uint8_t>;

/** A fresh folder under the system's temporary folder, removed with everything in it when the
    object goes, even where a test took away the permissions to read or enter it. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const juce::File& get() const noexcept { return folder; }

    /** A path inside the folder, e.g. folder / "C4/C4_vel2_rr3.wav". */
    juce::File operator/ (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    /** Writes the bytes to a path inside the folder, making the folders on the way. */
    juce::File write (const juce::String& relativePath, const Bytes& bytes) const;

    /** The same for a path given as bytes, which need not be valid UTF-8 (and so never pass
        through a juce::String); returns the whole path's bytes. */
    std::string writeBytesAt (const std::string& relativePath, const Bytes& bytes) const;

    /** Names of everything directly in the folder (hidden files included), sorted. */
    juce::StringArray listNames() const;

private:
    juce::File folder;
};

/** Writes the bytes into the file (made, or cut to length), making the folders on the way. The
    file is written in place: a detour through a temporary file, as juce::File::replaceWithData
    takes, would need a longer name than one that already has the largest length allowed. The
    bytes are not waited for on the disk. */
bool writeBytes (const juce::File& file, const Bytes& bytes);

/** Writes the text into the file, making the folders on the way. */
bool writeText (const juce::File& file, const juce::String& text);
} // namespace testsupport
