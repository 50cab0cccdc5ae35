#include "TemporaryFolder.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace testsupport
{
namespace
{
/** Gives back the permissions a test took away, so that the folder can be removed. Links are
    left alone: chmod would follow them to their targets. Walked by the names' bytes
    (std::filesystem), as juce's directory iterator mishandles names that are not UTF-8. */
void makeRemovable (const std::filesystem::path& path)
{
    std::error_code failure;
    const auto type = std::filesystem::symlink_status (path, failure).type();
    if (failure || type == std::filesystem::file_type::symlink || type == std::filesystem::file_type::not_found)
        return;

    const auto isFolder = type == std::filesystem::file_type::directory;
    ::chmod (path.c_str(), isFolder ? 0755 : 0644);

    if (isFolder)
        for (const auto& child : std::filesystem::directory_iterator (path, failure))
            makeRemovable (child.path());
}
} // namespace

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::createTempFile ("vorlune-test"))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    const std::filesystem::path path (folder.getFullPathName().toStdString());
    makeRemovable (path);
    std::error_code failure;
    std::filesystem::remove_all (path, failure);
}

juce::File TemporaryFolder::write (const juce::String& relativePath, const Bytes& bytes) const
{
    const auto file = folder.getChildFile (relativePath);
    writeBytes (file, bytes);
    return file;
}

std::string TemporaryFolder::writeBytesAt (const std::string& relativePath, const Bytes& bytes) const
{
    const auto path = folder.getFullPathName().toStdString() + "/" + relativePath;

    // Every folder on the way, by its bytes.
    for (auto slash = path.find ('/', 1); slash != std::string::npos; slash = path.find ('/', slash + 1))
        ::mkdir (path.substr (0, slash).c_str(), 0755);

    if (auto* out = std::fopen (path.c_str(), "wb"))
    {
        std::fwrite (bytes.data(), 1, bytes.size(), out);
        std::fclose (out);
    }
    return path;
}

juce::StringArray TemporaryFolder::listNames() const
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

bool writeBytes (const juce::File& file, const Bytes& bytes)
{
    file.getParentDirectory().createDirectory();

    // Plain stdio rather than juce::FileOutputStream, whose flush waits for the disk (fsync):
    // the tests write thousands of files that need not outlive them.
    std::unique_ptr<std::FILE, decltype (&std::fclose)> out (std::fopen (file.getFullPathName().toRawUTF8(), "wb"), &std::fclose);
    if (out == nullptr)
        return false;

    return std::fwrite (bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
}

bool writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithText (text);
}
} // namespace testsupport
