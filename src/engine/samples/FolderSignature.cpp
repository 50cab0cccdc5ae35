#include "FolderSignature.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

FolderSignature::FolderSignature (const std::string& folderPath)
{
    folderPrefix = (!folderPath.empty() && folderPath.back() == '/') ? folderPath : folderPath + "/";

    std::unique_ptr<char, decltype (&std::free)> canonical (::realpath (folderPath.c_str(), nullptr), &std::free);
    const std::string resolved = canonical != nullptr ? std::string (canonical.get()) : folderPath;

    bytes.reserve (4096);
    bytes += 'R';
    appendNumber ((juce::int64) resolved.size());
    bytes += resolved;
}

void FolderSignature::addFolder (const std::string& path)
{
    appendRelative ('D', path);
}

void FolderSignature::addFile (const std::string& path)
{
    appendRelative ('F', path);

    // Followed through links, as the reader opens the file. A file that cannot be asked about
    // is written as all zeros: it will not load either.
    struct stat info = {};
    if (::stat (path.c_str(), &info) != 0)
        info = {};

    appendNumber ((juce::int64) info.st_size);
    appendNumber ((juce::int64) info.st_mtim.tv_sec);
    appendNumber ((juce::int64) info.st_mtim.tv_nsec);
    appendNumber ((juce::int64) info.st_ctim.tv_sec);
    appendNumber ((juce::int64) info.st_ctim.tv_nsec);
    appendNumber ((juce::int64) info.st_dev);
    appendNumber ((juce::int64) info.st_ino);
}

void FolderSignature::addSetting (juce::int64 value)
{
    bytes += 'S';
    appendNumber (value);
}

void FolderSignature::appendRelative (char kind, const std::string& path)
{
    // Listed paths start with the folder's own path; what follows names the entry in the folder
    // whatever path the folder was given by. Lengths keep names of any bytes apart.
    const bool below = path.compare (0, folderPrefix.size(), folderPrefix) == 0;
    const auto relative = below ? path.substr (folderPrefix.size()) : path;

    bytes += kind;
    bytes += below ? '/' : '!';
    appendNumber ((juce::int64) relative.size());
    bytes += relative;
}

void FolderSignature::appendNumber (juce::int64 value)
{
    for (int i = 0; i < 8; ++i)
        bytes += (char) ((juce::uint64) value >> (8 * i));
}
