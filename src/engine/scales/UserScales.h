#pragma once

#include "engine/scales/ScaleFile.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Where the player's own scales come from, and what became of each file: the scale files in the
    user's scale folder, and the layout a sample folder may carry (its drum's own scale).

    A file that cannot be used is skipped with its reason, never half read; whatever files a
    folder holds, reading it ends, with a bounded amount of work and memory. */
class UserScales
{
public:
    /** A file that gave no scale, and why, in words for the player. */
    struct Skipped
    {
        juce::String fileName; // as the folder lists it; bytes that are not UTF-8 written as \xNN
        juce::String reason;
    };

    struct Result
    {
        std::vector<ScalePreset> scales; // in file-name order
        std::vector<Skipped> skipped;
    };

    /** At most this many scale files of one folder are read. */
    static constexpr int maxFiles = 200;

    /** The user's scale folder: vorlune/scales in $XDG_DATA_HOME, or in ~/.local/share when that
        is not set (or not an absolute path). */
    static juce::File getUserFolder();

    /** The scale files (*.scale) directly in the folder; a missing folder holds none. A scale
        whose name is a built-in scale's, or one read before it, is skipped. */
    static Result readFolder (const juce::File& folder);

    /** The user's own scales: readFolder (getUserFolder()). */
    static Result readUserFolder() { return readFolder (getUserFolder()); }

    /** The layout a sample folder carries: its file ScaleFile::sampleFolderLayoutName. */
    struct Layout
    {
        bool present = false;       // the folder has such a file
        juce::File file;            // the file
        ScaleFile::Reading reading; // what it holds, when present
    };

    static Layout readSampleFolderLayout (const juce::File& sampleFolder);

    /** The problem a scale's name causes beside the built-in scales and the scales already
        listed, or nothing. */
    static juce::String nameClash (const juce::String& name, const std::vector<ScalePreset>& listedBefore);
};
