#include "TemporaryFolder.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace testsupport
{
namespace
{
/** Gives back the permissions a test took away, so that the folder can be removed. Links are
    left alone: chmod would follow them to their targets. */
void makeRemovable (const juce::File& f)
{
    if (f.isSymbolicLink() || !f.exists())
        return;

    const auto isFolder = f.isDirectory();
    ::chmod (f.getFullPathName().toRawUTF8(), isFolder ? 0755 : 0644);

    if (isFolder)
        for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            makeRemovable (child);
}
} // namespace

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::createTempFile ("vorlune-test"))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    makeRemovable (folder);
    folder.deleteRecursively();
}

juce::File TemporaryFolder::write (const juce::String& relativePath, const Bytes& bytes) const
{
    const auto file = folder.getChildFile (relativePath);
    writeBytes (file, bytes);
    return file;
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
