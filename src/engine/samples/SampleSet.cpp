/*
 * Files decoded samples by key while keeping the byte total and the highest take of each note and
 * layer in step, then answers look-ups from those maps without changing them. The report can also
 * be handed out with its paths moved to another name of the same folder.
 */
#include "SampleSet.h"

#include "engine/samples/Utf8Bytes.h"

namespace
{
juce::int64 bytesOf (const SampleManager::SampleData& sample)
{
    const auto& buffer = sample.buffer;
    return SampleBuffer::bytesFor (buffer.getEncoding(), buffer.getNumChannels(), buffer.getNumSamples());
}

/** The path with a separator after it, as the folder listing joins a folder and a name. */
std::string asPrefix (const std::string& folderPath)
{
    return (!folderPath.empty() && folderPath.back() == '/') ? folderPath : folderPath + "/";
}
} // namespace

void SampleSet::file (const Key& key, SampleData&& sample)
{
    // Measured before the sample is moved from. On a replacement the old size comes off again: at
    // 1000 bytes, swapping a 300-byte sample for one of 500 gives 1200.
    sampleBytes += bytesOf (sample);

    if (const auto held = samples.find (key); held != samples.end())
    {
        sampleBytes -= bytesOf (held->second);
        held->second = std::move (sample);
    }
    else
    {
        samples.emplace (key, std::move (sample));
    }

    // A new pair starts at 0. This is the highest take, not a tally: takes 1 and 3 give 3, and a
    // request for the absent take 2 is met by getSample's fallback to take 1.
    auto& count = roundRobinCounts[{ key.note, key.velocityLayer }];
    count = juce::jmax (count, key.roundRobin);
}

int SampleSet::getRoundRobinCount (int note, int velocityLayer) const noexcept
{
    const auto it = roundRobinCounts.find ({ note, velocityLayer });
    return it != roundRobinCounts.end() ? it->second : 0;
}

const SampleSet::SampleData* SampleSet::getSample (const NoteMapping::Selection& selection) const noexcept
{
    if (const auto it = samples.find ({ selection.note, selection.velocityLayer, selection.roundRobin }); it != samples.end())
        return &it->second;

    if (const auto it = samples.find ({ selection.note, selection.velocityLayer, 1 }); it != samples.end())
        return &it->second;

    return nullptr;
}

std::vector<SampleSet::Entry> SampleSet::getEntriesUnder (const std::string& otherFolderPath) const
{
    if (otherFolderPath == folderPath)
        return entries;

    // The closing separator keeps a sibling from matching: "/a/Kit/" is no prefix of
    // "/a/Kit2/x.wav".
    const auto from = asPrefix (folderPath);
    const auto to = asPrefix (otherFolderPath);
    auto moved = entries;

    for (auto& entry : moved)
    {
        if (entry.path.compare (0, from.size(), from) != 0)
            continue;

        entry.path = to + entry.path.substr (from.size());
        // A path that is not valid UTF-8 keeps its bytes in the entry but gets an empty File.
        entry.file = Utf8Bytes::isValid (entry.path) ? juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (entry.path.data(), (int) entry.path.size()))
                                                     : juce::File();
    }

    return moved;
}
