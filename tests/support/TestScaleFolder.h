#pragma once

#include "WavBytes.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <initializer_list>

/** A scale folder in a temporary place, removed again with the object. Holds note folders of
    honest 16-bit WAV files (a decaying tone), or whatever a test writes into it. */
class TestScaleFolder
{
public:
    TestScaleFolder()
    {
        folder.createDirectory();
    }

    ~TestScaleFolder()
    {
        makeRemovable (folder);
        folder.deleteRecursively();
    }

    TestScaleFolder (const TestScaleFolder&) = delete;
    TestScaleFolder& operator= (const TestScaleFolder&) = delete;

    const juce::File& getFolder() const noexcept { return folder; }

    /** Writes bytes to a path relative to the scale folder, making the folders on the way. */
    juce::File write (const juce::String& relativePath, const wavbytes::Bytes& bytes) const
    {
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();

        // Written in place: replaceWithData goes through a temporary file whose longer name
        // would not fit beside a 255-byte name.
        juce::FileOutputStream out (file);
        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            out.write (bytes.data(), bytes.size());
        }
        return file;
    }

    /** A complete playable set: every note folder named gets layers 1 to 3 and the given number
        of takes, each a tone of the given length. */
    void addNotes (std::initializer_list<const char*> noteFolders, int takes = 1, int frames = 4410) const
    {
        for (const auto* note : noteFolders)
            for (int layer = 1; layer <= 3; ++layer)
                for (int take = 1; take <= takes; ++take)
                    write (juce::String (note) + "/" + note + "_vel" + juce::String (layer) + "_rr" + juce::String (take) + ".wav",
                           wavbytes::honest (frames, 1, 16, false));
    }

private:
    /** Gives back the permissions a test took away, so the folder can be removed by anyone.
        Links are left alone: chmod would follow them to their targets. */
    static void makeRemovable (const juce::File& f)
    {
        if (f.isSymbolicLink() || !f.exists())
            return;

        const auto isFolder = f.isDirectory();
        ::chmod (f.getFullPathName().toRawUTF8(), isFolder ? 0755 : 0644);

        if (isFolder)
            for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                makeRemovable (child);
    }

    juce::File folder = juce::File::createTempFile ("vorlune-scale");
};
