/*
 * Finds the player's scale files and turns each into either a scale or a skipped entry with its
 * reason. readFolder lists and sorts the files, then takes each through a path check, the file
 * limit, ScaleFile::read and nameClash, and the first of these to fail gives the reason. A sample
 * folder's layout goes through the same reading and name check, but only against the built-in
 * names.
 */
#include "UserScales.h"

#include "engine/samples/FolderListing.h"
#include "engine/samples/Utf8Bytes.h"
#include "engine/scales/ScaleLibrary.h"

#include <algorithm>

namespace
{
/** A name for the player: valid UTF-8 as it is, any other byte as \xNN. */
juce::String displayName (const std::string& bytes)
{
    if (Utf8Bytes::isValid (bytes))
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    juce::String text;
    const auto* data = reinterpret_cast<const unsigned char*> (bytes.data());
    for (size_t i = 0; i < bytes.size();)
    {
        // A length of 0 marks a byte that begins no valid sequence. That byte alone is escaped and
        // the scan resumes at the next one, so the loop advances on damaged text too: a stray byte
        // 0xff becomes \xff and the characters after it stay readable.
        const auto length = Utf8Bytes::validSequenceLength (data + i, bytes.size() - i);
        if (length == 0)
        {
            text << "\\x" << juce::String::toHexString ((int) data[i]).paddedLeft ('0', 2);
            ++i;
            continue;
        }
        text << juce::String::fromUTF8 (bytes.data() + i, (int) length);
        i += length;
    }
    return text;
}
} // namespace

juce::File UserScales::getUserFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (dataHome) ? juce::File (dataHome)
                                                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("vorlune").getChildFile ("scales");
}

// Names are compared exactly, so two that differ only in upper and lower case do not clash.
juce::String UserScales::nameClash (const juce::String& name, const std::vector<ScalePreset>& listedBefore)
{
    if (ScaleLibrary::findByName (name) != nullptr)
        return "its name, \"" + name + "\", is the name of a built-in scale; give it another";

    for (const auto& scale : listedBefore)
        if (scale.name == name)
            return "another scale file before it already has the name \"" + name + "\"";

    return {};
}

UserScales::Result UserScales::readFolder (const juce::File& folder)
{
    Result result;
    if (!folder.isDirectory())
        return result;

    auto entries = FolderListing::findChildren (FolderListing::pathOf (folder), FolderListing::Kind::files, "*.scale");
    // The same order on every file system, so that a name clash always keeps the same file.
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b)
               { return a.name < b.name; });

    int filesRead = 0;
    for (const auto& entry : entries)
    {
        const auto name = displayName (entry.name);
        if (!entry.validPath)
        {
            result.skipped.push_back ({ name, "its file name is not valid UTF-8 text" });
            continue;
        }
        // Files with an invalid path were passed over before this count and use up none of the
        // limit, while files that later fail to read do. With maxFiles at 200 the 201st counted
        // file is the first refused; the loop then goes on only to report the rest.
        if (++filesRead > maxFiles)
        {
            result.skipped.push_back ({ name, "the folder holds more than " + juce::String (maxFiles) + " scale files; no more are read" });
            continue;
        }

        auto reading = ScaleFile::read (entry.file);
        if (reading.ok)
        {
            // Only scales already accepted are compared, so a file that was skipped does not
            // reserve its name.
            reading.problem = nameClash (reading.scale.name, result.scales);
            reading.ok = reading.problem.isEmpty();
        }

        if (reading.ok)
            result.scales.push_back (std::move (reading.scale));
        else
            result.skipped.push_back ({ name, reading.problem });
    }
    return result;
}

UserScales::Layout UserScales::readSampleFolderLayout (const juce::File& sampleFolder)
{
    Layout layout;
    layout.file = sampleFolder.getChildFile (ScaleFile::sampleFolderLayoutName);
    layout.present = layout.file.exists();
    if (!layout.present)
        return layout;

    layout.reading = ScaleFile::read (layout.file);
    if (layout.reading.ok)
    {
        layout.reading.problem = nameClash (layout.reading.scale.name, {});
        layout.reading.ok = layout.reading.problem.isEmpty();
    }
    return layout;
}
