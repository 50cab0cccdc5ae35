#include "SampleFileListing.h"

#include <map>

std::vector<SampleFileListing::File> SampleFileListing::find (const std::string& path)
{
    std::vector<File> files;

    for (auto& listed : FolderListing::findChildren (path, FolderListing::Kind::files, "*"))
    {
        const auto format = SampleFileFormat::ofFileName (listed.name);
        if (!format.has_value())
            continue;

        File file;
        static_cast<FolderListing::Entry&> (file) = std::move (listed);
        file.format = *format;
        files.push_back (std::move (file));
    }

    // The name without its extension (the extension is ASCII, so its length in bytes is the
    // same in any letter case) picks out the files of one recording; the preferred one of each.
    const auto stemOf = [] (const File& file)
    {
        const auto dot = file.name.find_last_of ('.');
        return file.name.substr (0, dot);
    };
    const auto isPreferred = [] (const File& a, const File& b)
    {
        return a.format != b.format ? a.format < b.format : a.name < b.name;
    };

    std::map<std::string, const File*> preferredByStem;
    for (const auto& file : files)
    {
        auto& preferred = preferredByStem[stemOf (file)];
        if (preferred == nullptr || isPreferred (file, *preferred))
            preferred = &file;
    }

    for (auto& file : files)
        if (const auto* preferred = preferredByStem[stemOf (file)]; preferred != &file)
            file.preferredPath = preferred->path;

    return files;
}
