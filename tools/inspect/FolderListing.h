#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** The entries of one folder, read with the bytes of their names as they are.

    juce::File::findChildFiles makes a juce::String of each name's bytes without checking them,
    and some bytes that are not UTF-8 (a stray continuation byte, an overlong form) make it write
    past the end of that string. The inspector looks at folders that anybody may have filled, so
    it lists them itself: an entry whose path is valid UTF-8 becomes a juce::File as usual; any
    other is kept as bytes only, to be reported, and never becomes a juce::String. */
class FolderListing
{
public:
    struct Entry
    {
        std::string path;      // the whole path's bytes
        std::string name;      // the name's bytes
        bool isFolder = false; // a folder, or a link to one
        bool validPath = true; // the whole path is valid UTF-8 (see PrintableName)
        juce::File file;       // only when validPath
    };

    /** Everything directly in the folder at path (its bytes) but "." and "..", links followed
        as juce's FollowSymlinks::yes does, sorted by name; empty when it cannot be read. */
    static std::vector<Entry> list (const std::string& path);
};
