#pragma once

#include "engine/samples/SampleArena.h"
#include "engine/samples/SampleManager.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

/** The decoded samples of one folder, as one load made them: filed by (note, velocity layer,
    take), with the highest take of every note and layer, and the load's report (what became of
    every file and folder it met).

    Made by one load, then never changed: published as std::shared_ptr<const SampleSet>, it is
    read by any number of engines at once, from their audio threads too, without a lock. The
    engines that load the same folder share one (SampleSetCache), and it is freed with its last
    reference, which the audio thread never holds. */
class SampleSet
{
public:
    using Key = SampleManager::Key;
    using SampleData = SampleManager::SampleData;
    using Entry = SampleManager::LoadReport::Entry;

    /** An empty set whose report's paths start with the given folder path (its bytes). */
    explicit SampleSet (std::string folderPathBytes)
        : folderPath (std::move (folderPathBytes))
    {
    }

    SampleSet (const SampleSet&) = delete;
    SampleSet& operator= (const SampleSet&) = delete;

    //==============================================================================
    // While the load makes it.

    /** Files a sample under its key, replacing the one filed there before, and counts its take. */
    void file (const Key& key, SampleData&& sample);

    /** Records what became of a file or folder, in the order the load met them. */
    void record (Entry&& entry) { entries.push_back (std::move (entry)); }

    /** The memory the set's samples are made in (SampleBuffer::setSize): it lives, and is
        freed, with the set. */
    SampleArena& getArena() noexcept { return arena; }

    //==============================================================================
    // Once made: any thread.

    /** Highest take number loaded for the note and layer, or 0 when none. */
    int getRoundRobinCount (int note, int velocityLayer) const noexcept;

    /** The sample for the selection, falling back to take 1 of the same layer; null when none. */
    const SampleData* getSample (const NoteMapping::Selection& selection) const noexcept;

    bool hasSamples() const noexcept { return !samples.empty(); }

    /** The bytes the samples take. */
    juce::int64 getSampleBytes() const noexcept { return sampleBytes; }

    /** The load's report, its paths starting with the folder's path as the load was given it. */
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** The report for a load that was given the same folder by another path (a link to it, or
        the same path): the paths of its entries then start with that path. */
    std::vector<Entry> getEntriesUnder (const std::string& otherFolderPathBytes) const;

private:
    std::string folderPath;
    SampleArena arena; // before the samples: they go first
    std::map<Key, SampleData> samples;
    std::map<std::pair<int, int>, int> roundRobinCounts; // (note, layer) -> highest take
    std::vector<Entry> entries;
    juce::int64 sampleBytes = 0;
};
