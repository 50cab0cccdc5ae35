/*
 * Reads one directory through opendir, readdir and stat, keeping each name as raw bytes, and makes
 * a juce::File of an entry only after its whole path has passed the UTF-8 check.
 */
#include "FolderListing.h"

#include "PrintableName.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

std::vector<FolderListing::Entry> FolderListing::list (const std::string& path)
{
    std::vector<Entry> entries;

    auto* dir = ::opendir (path.c_str());
    if (dir == nullptr)
        return entries;

    while (const auto* found = ::readdir (dir))
    {
        Entry entry;
        entry.name = found->d_name;
        if (entry.name == "." || entry.name == "..")
            continue;

        entry.path = path + "/" + entry.name;

        // stat follows links; a link that leads nowhere counts as a file, as juce lists it.
        struct stat info = {};
        // When stat fails, the && stops before st_mode is read and the entry stays in the list as
        // a file.
        entry.isFolder = ::stat (entry.path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
        entry.validPath = PrintableName::isValidUtf8 (entry.path);
        if (entry.validPath)
            entry.file = juce::File (juce::String::fromUTF8 (entry.path.data(), (int) entry.path.size()));

        entries.push_back (std::move (entry));
    }
    ::closedir (dir);

    // readdir promises no order; comparing bytes gives the same order in every locale, with "B"
    // before "a".
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
               { return a.name < b.name; });
    return entries;
}
