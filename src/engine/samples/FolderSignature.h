#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** What tells one state of a sample folder from another, so that loads of the same folder can
    share one decoded set, and a folder whose files changed gets a new one.

    Built from the folder's canonical path (links resolved, so that every path to one folder
    gives the same signature) and every entry a load lists in it, each by its path below the
    folder; the files also by their size, modification and change times, device and inode, as
    the system reports them when the signature is made. A file written again, replaced, added,
    removed or renamed changes the signature. (A rewrite that keeps the size and lands within
    the file system's clock tick of the previous write, from the same inode, cannot be told
    apart: no load reads a file's bytes just to compare them.) */
class FolderSignature
{
public:
    /** A signature of the folder at that path (its bytes); a path that cannot be resolved is
        taken as it is. */
    explicit FolderSignature (const std::string& folderPath);

    /** A folder the load lists (and reads by its name only), by its path. */
    void addFolder (const std::string& path);

    /** A file the load lists and may read, by its path and what the system says about it. */
    void addFile (const std::string& path);

    /** A setting of the load that changes what it makes (the memory budget). */
    void addSetting (juce::int64 value);

    /** The signature as bytes: equal for equal folders, and only then. */
    const std::string& getBytes() const noexcept { return bytes; }

private:
    void appendRelative (char kind, const std::string& path);
    void appendNumber (juce::int64 value);

    std::string folderPrefix; // the given path with a separator, as listed paths start
    std::string bytes;
};
