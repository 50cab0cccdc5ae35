#pragma once

#include "engine/NoteMapping.h"
#include "engine/samples/FolderListing.h"
#include "engine/samples/MemoryBudget.h"
#include "engine/samples/SampleBuffer.h"
#include "engine/samples/SampleFileFormat.h"
#include "engine/samples/SampleFileListing.h"
#include "engine/samples/SampleSetCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class SampleSet;

/** The decoded samples of one scale folder, filed by (note, velocity layer, take).

    Folder layout: one sub-folder per note named like "C4" or "F#3" (note 60 is C4), holding
    sample files (*.wav, *.flac, *.aif, *.aiff: SampleFileFormat) whose names may carry "velN"
    and "rrN" tags. Everything is decoded into memory at load time, so playing never touches
    the disk.

    The samples themselves are a SampleSet that every manager of the process which loads the
    same folder (the same files, unchanged) shares: the first load decodes it, a manager that
    asks while it loads waits for that load, later ones take it as it is (SampleSetCache). It is
    freed when the last manager holding it lets go, on that manager's thread.

    No lock of its own: the engine serialises every call under its lock. */
class SampleManager
{
public:
    struct Key
    {
        int note = 0;
        int velocityLayer = 1;
        int roundRobin = 1;

        bool operator<(const Key& other) const noexcept
        {
            if (note != other.note)
                return note < other.note;
            if (velocityLayer != other.velocityLayer)
                return velocityLayer < other.velocityLayer;
            return roundRobin < other.roundRobin;
        }
    };

    struct SampleData
    {
        SampleData() = default;
        SampleData (SampleData&&) noexcept = default;
        SampleData& operator= (SampleData&&) noexcept = default;
        SampleData (const SampleData&) = delete;
        SampleData& operator= (const SampleData&) = delete;

        SampleBuffer buffer; // one channel per file channel, the whole file, at its recorded precision
        double sampleRate = 44100.0;
    };

    /** Optional detail of one load: what became of every file offered to the loader, for tools
        that explain a folder to its author, and a progress hook that can also stop the load. */
    struct LoadReport
    {
        enum class Outcome
        {
            loaded,         // decoded and filed under key (maybe replacing an earlier file)
            notANoteFolder, // a folder directly inside the scale folder whose name is no note
            noReader,       // a sample file's name, but no reader accepts it: not a regular file,
                            // not of the format its name gives, or an encoding no reader here decodes
            badHeader,      // its header is impossible or lies (a FLAC file cut short too); never
                            // offered to a reader
            tooLong,        // more frames than a buffer can hold
            sparse,         // its data is mostly holes (a sparse file posing as a long one)
            overBudget,     // its samples would take more memory than the folder may still use
            outOfMemory,    // the system refused the memory for its samples
            nameNotUtf8,    // a note folder or sample file whose name is not valid UTF-8: never read
            duplicate,      // a file of the same name as another in a preferred format, which is
                            // read instead (SampleFileListing); never read
        };

        struct Entry
        {
            juce::File file;  // empty for a name that is not valid UTF-8
            std::string path; // the path's bytes as the folder listing gave them, for every entry
            Outcome outcome = Outcome::loaded;
            // For a file: the format its name gives.
            SampleFileFormat::Format format = SampleFileFormat::Format::wav;
            Key key;                   // the key the file's path gives; filed under it only when loaded
            int numChannels = 0;       // as the file holds them (stored mixed to one when more than two)
            juce::int64 numFrames = 0; // as loaded
            double sampleRate = 0.0;   // as loaded
            juce::String reason;       // for files not loaded: what is wrong, in words
        };

        /** In the order the loader met them: a note folder's entry where the folder was listed,
            then one per sample file of each note folder, in listing order. Cleared by each load;
            a cancelled load holds the entries up to the file it stopped before. */
        std::vector<Entry> entries;

        /** Called on the loading thread before each file is read, with the number of files done
            and the total of sample files listed in the note folders (duplicates too); returning false stops the
            load, which then fails with "Sample loading was cancelled" and leaves no samples. */
        std::function<bool (int filesDone, int filesTotal)> onProgress;
    };

    SampleManager() = default;

    /** Replaces the whole sample set with the folder's. Returns true when at least one sample
        loaded; otherwise false with errorMessage set, and the manager holds no samples.
        A report, when given, is filled with the fate of every file and folder seen, also when
        the set was already loaded by another manager (its paths then start with this folder's
        path as given here), and its progress hook is called while the set is decoded, or while
        this load waits for another manager's load of the same folder.

        The folder's samples may take at most the memory budget: a file that would go beyond it
        is skipped (LoadReport::Outcome::overBudget), as is one whose memory the system refuses
        (outOfMemory); should memory run out anywhere else, the load fails with "Not enough
        memory to load the samples under " and the folder's path. Nothing is thrown. */
    bool loadScaleFolder (const juce::File& folder, juce::String& errorMessage, LoadReport* report = nullptr);

    /** The error text of a load that ran out of memory other than for one file's samples. */
    static juce::String notEnoughMemoryError (const juce::File& folder) { return "Not enough memory to load the samples under " + folder.getFullPathName(); }

    /** The memory, in bytes, that the samples of one folder may take from the next load on;
        0 (the default) means MemoryBudget::forThisMachine(), asked at each load. */
    void setMemoryBudget (juce::int64 bytes) noexcept { memoryBudget = bytes; }

    /** Samples of more channels than this are stored mixed to one channel, as a voice would mix
        them as it plays (ChannelMix): the voice's work per frame then does not grow with the
        file's channel count, and plays the same values. */
    static constexpr int maxChannelsStoredApart = 2;

    /** How many threads decode a folder's files: 0 (the default) one per core, up to
        maxDecodeThreads; 1 decodes them on the loading thread alone. Whatever the number, a load
        gives the same samples and the same report, in the same order. */
    void setDecodeThreads (int threads) noexcept { decodeThreads = juce::jlimit (0, maxDecodeThreads, threads); }
    static constexpr int maxDecodeThreads = 8;

    /** Highest take number loaded for the note and layer, or 0 when none. */
    int getRoundRobinCount (int note, int velocityLayer) const;

    /** The sample for the selection, falling back to take 1 of the same layer; null when none.
        The pointer stays valid as long as the set is held: at least until this manager's next
        load or its destruction. */
    const SampleData* getSample (const NoteMapping::Selection& selection) const;

    /** The set this manager holds (null when none), shared with every other holder. */
    const std::shared_ptr<const SampleSet>& getSampleSet() const noexcept { return sampleSet; }

    /** Exchanges the sets the two managers hold, and nothing else: a few assignments, which
        neither allocate nor free. */
    void swapSamples (SampleManager& other) noexcept { sampleSet.swap (other.sampleSet); }

    /** Whether the last load failed because its progress hook stopped it. */
    bool wasLastLoadCancelled() const noexcept { return lastLoadCancelled; }

    /** MIDI note of a note-folder name ("C4" is 60, "F#3" is 54); -1 for a name that is not a
        note, or whose note lies outside the int range. Octaves of -2 and below give negative
        numbers, which callers skip too. */
    static int parseMidiNoteFromFolderName (const juce::String& name);

private:
    bool loadFolder (const juce::File& folder, juce::String& errorMessage, LoadReport* report);

    /** A folder directly inside the scale folder, its note, and its listed files. */
    struct ListedFolder
    {
        FolderListing::Entry listed;
        int note = -1;
        std::vector<SampleFileListing::File> files;
    };

    /** Decodes the listed files into a new set; the progress hook can stop it. */
    SampleSetCache::Outcome decodeFolder (const std::string& folderPath, const std::vector<ListedFolder>& noteFolders, int filesTotal,
                                          juce::int64 budgetBytes, const std::function<bool (int, int)>& onProgress);

    /** One entry of a load, from the moment it is met until it is filed: the report's entry,
        and for a file that loads, its reader and its sample's memory until it is decoded. */
    struct PendingFile;

    /** Everything about one listed sample file of a note folder that must happen in listing
        order: its header is checked, its reader opened, its samples weighed against the budget
        and their memory asked for (in the arena of the set being made). What is left, the
        decoding, can run on any thread. */
    std::unique_ptr<PendingFile> prepareFile (const juce::File& file, int note, MemoryBudget& budget, std::map<Key, juce::int64>& bytesFiled,
                                              SampleArena& arena);

    /** Decodes a prepared file into its sample's memory, and closes it. */
    static void decode (PendingFile& pending);

    /** Files a decoded sample under its key (replacing an earlier file's) and records the
        entry, in listing order. */
    static void file (PendingFile& pending, SampleSet& set);

    int decodeThreadsFor (int filesTotal) const noexcept;

    juce::AudioFormatManager formatManager;
    std::shared_ptr<const SampleSet> sampleSet; // read by the audio thread; never freed there
    juce::int64 memoryBudget = 0;               // bytes; 0: the machine's
    int decodeThreads = 0;                      // 0: one per core
    bool lastLoadCancelled = false;
};
