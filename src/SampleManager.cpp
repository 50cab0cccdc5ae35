/*
 * Builds the sample set from a folder tree and looks samples up in it. Direct subfolders whose
 * names parse as notes supply WAV files, and the file names give the velocity layer and take.
 * Loading fills two tables: the decoded audio by note, layer and take, and the highest take by
 * note and layer, which the engine reads to choose a take before it asks for the sample. Nothing
 * here locks, so callers must keep lookups away from a running load.
 */
#include "SampleManager.h"

namespace
{
/** The number written directly after the first occurrence of tag (any case), or -1. */
int extractNumberAfter (const juce::String& text, const juce::String& tag)
{
    const auto start = text.indexOfIgnoreCase (tag);
    if (start < 0)
        return -1;

    juce::String digits;
    for (auto i = start + tag.length(); i < text.length() && juce::CharacterFunctions::isDigit (text[i]); ++i)
        digits += text[i];

    if (digits.isEmpty())
        return -1;

    return digits.getIntValue();
}
} // namespace

int SampleManager::parseMidiNoteFromFolderName (const juce::String& name)
{
    if (name.isEmpty())
        return -1;

    static const juce::StringArray noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    juce::String noteName = juce::String::charToString (juce::CharacterFunctions::toUpperCase (name[0]));
    int octaveStart = 1;

    if (name.length() > 1 && name[1] == '#')
    {
        noteName << "#";
        octaveStart = 2;
    }

    const auto octave = name.substring (octaveStart).getIntValue();
    const auto index = noteNames.indexOf (noteName);

    if (index < 0)
        return -1;

    // Octave -1 starts at 0, so "C#3" gives (3 + 1) * 12 + 1 = 49. A result below 0, as from
    // "C-2", makes the loader skip the folder.
    return (octave + 1) * 12 + index;
}

bool SampleManager::loadScaleFolder (const juce::File& folder, juce::String& errorMessage, LoadReport* /*report*/)
{
    // Frees the audio that getSample's pointers refer to, so no voice may still hold one. A failed
    // load leaves the set empty instead of restoring the previous one.
    samples.clear();
    roundRobinCounts.clear();

    // Without the clearing, a second load would register the same formats again.
    formatManager.clearFormats();
    formatManager.registerBasicFormats();

    if (!folder.exists() || !folder.isDirectory())
    {
        errorMessage = "Sample folder does not exist: " + folder.getFullPathName();
        return false;
    }

    const auto noteFolders = folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes);

    for (const auto& noteFolder : noteFolders)
    {
        const auto note = parseMidiNoteFromFolderName (noteFolder.getFileName());
        if (note < 0)
            continue;

        const auto files = noteFolder.findChildFiles (juce::File::findFiles, false, "*.wav", juce::File::FollowSymlinks::yes);

        for (const auto& file : files)
        {
            const auto name = file.getFileNameWithoutExtension();
            // A missing tag or a 0 counts as 1: "a_vel2" is layer 2, take 1.
            const auto layer = juce::jmax (1, extractNumberAfter (name, "vel"));
            const auto take = juce::jmax (1, extractNumberAfter (name, "rr"));

            std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
            if (reader == nullptr)
                continue;

            SampleData data;
            data.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples, false, false, false);
            reader->read (&data.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
            data.sampleRate = reader->sampleRate;

            samples[Key { note, layer, take }] = std::move (data);

            // Keeps the highest take number, not the number of files: rr1 and rr3 alone give 3.
            auto& count = roundRobinCounts[{ note, layer }];
            count = juce::jmax (count, take);
        }
    }

    if (samples.empty())
    {
        errorMessage = "No valid WAV files found under " + folder.getFullPathName();
        return false;
    }

    errorMessage.clear();
    return true;
}

int SampleManager::getRoundRobinCount (int note, int velocityLayer) const
{
    const auto it = roundRobinCounts.find ({ note, velocityLayer });
    return it != roundRobinCounts.end() ? it->second : 0;
}

const SampleManager::SampleData* SampleManager::getSample (const NoteMapping::Selection& selection) const
{
    if (const auto it = samples.find ({ selection.note, selection.velocityLayer, selection.roundRobin }); it != samples.end())
        return &it->second;

    // A gap in the take numbers plays take 1 instead; without a take 1 the result is null.
    if (const auto it = samples.find ({ selection.note, selection.velocityLayer, 1 }); it != samples.end())
        return &it->second;

    return nullptr;
}
