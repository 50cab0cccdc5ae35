#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** The entries of one folder, read with the bytes of their names as they are.

    juce::File::findChildFiles makes a juce::String of each name's bytes without checking them,
    and some bytes that are not UTF-8 (a stray continuation byte, an overlong form) make it write
    past the end of that string. A sample folder is whatever the user points at, so the sample
    loader and the inspector list folders here instead: an entry whose path is valid UTF-8 becomes
    a juce::File as usual; any other is kept as bytes only, and never becomes a juce::String.

    For valid names the listing is findChildFiles' own, not recursive, with links followed
    (FollowSymlinks::yes): the same entries, in the same order (whatever the file system gives),
    with the same paths, told apart into folders and files the same way. */
class FolderListing
{
public:
    struct Entry
    {
        std::string path;      // the whole path's bytes
        std::string name;      // the name's bytes
        bool isFolder = false; // a folder or a link to one, as juce::File tells them apart
        bool validPath = true; // the whole path is valid UTF-8 (see Utf8Bytes)
        juce::File file;       // only when validPath
    };

    /** Everything directly in the folder at path (its bytes) but "." and "..", in the order the
        file system gives; empty when it cannot be read. */
    static std::vector<Entry> list (const std::string& path);

    enum class Kind
    {
        folders,
        files,
    };

    /** What juce::File::findChildFiles (folder, kind, false, wildcard, FollowSymlinks::yes) finds:
        entries of that kind whose names match the wildcard as fnmatch matches it, ignoring case
        ("*.wav" takes C4.WAV too), names made only of dots left out, in the file system's order. */
    static std::vector<Entry> findChildren (const std::string& path, Kind kind, const char* wildcard);

    /** The bytes of a folder's path, as the listing reads them. */
    static std::string pathOf (const juce::File& folder);
};
