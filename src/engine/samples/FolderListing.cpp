#include "FolderListing.h"

#include "engine/samples/Utf8Bytes.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace
{
/** Lists the folder, keeping the entries the filter takes (given the name; it may look at the
    entry's kind itself through the stat callback, so that only those entries are stat'ed). */
template <typename Filter>
std::vector<FolderListing::Entry> readFolder (const std::string& path, Filter&& keep)
{
    std::vector<FolderListing::Entry> entries;

    auto* dir = ::opendir (path.c_str());
    if (dir == nullptr)
        return entries;

    // juce::File adds a separator to the folder's path unless it ends in one already (the root).
    const auto prefix = (!path.empty() && path.back() == '/') ? path : path + "/";

    while (const auto* found = ::readdir (dir))
    {
        const std::string name = found->d_name;
        if (name == "." || name == "..")
            continue;

        FolderListing::Entry entry;
        entry.path = prefix + name;

        // stat follows links; a link that leads nowhere counts as a file. The test is juce's own,
        // the folder bit of the mode, which block devices and sockets carry too: they are
        // "folders" here as in juce, and opening them as one finds nothing inside.
        const auto isFolder = [&entry]
        {
            struct stat info = {};
            return ::stat (entry.path.c_str(), &info) == 0 && (info.st_mode & S_IFDIR) != 0;
        };

        if (!keep (name, isFolder, entry.isFolder))
            continue;

        entry.name = name;
        entry.validPath = Utf8Bytes::isValid (entry.path);
        if (entry.validPath)
            entry.file = juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (entry.path.data(), (int) entry.path.size()));

        entries.push_back (std::move (entry));
    }
    ::closedir (dir);

    return entries;
}
} // namespace

std::vector<FolderListing::Entry> FolderListing::list (const std::string& path)
{
    return readFolder (path, [] (const std::string&, const auto& isFolder, bool& folder)
                       {
                           folder = isFolder();
                           return true; });
}

std::vector<FolderListing::Entry> FolderListing::findChildren (const std::string& path, Kind kind, const char* wildcard)
{
    return readFolder (path, [kind, wildcard] (const std::string& name, const auto& isFolder, bool& folder)
                       {
                           // As juce's directory iterator: the wildcard first, then the kind; names
                           // of dots alone ("...") are never listed.
                           if (name.find_first_not_of ('.') == std::string::npos)
                               return false;
                           if (::fnmatch (wildcard, name.c_str(), FNM_CASEFOLD) != 0)
                               return false;
                           folder = isFolder();
                           return folder == (kind == Kind::folders); });
}

std::string FolderListing::pathOf (const juce::File& folder)
{
    return folder.getFullPathName().toStdString();
}
