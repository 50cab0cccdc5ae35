#include "SampleManager.h"

#include "ChannelMix.h"
#include "FolderListing.h"
#include "SampleNaming.h"
#include "WavFileCheck.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr juce::int64 intMax = std::numeric_limits<int>::max();

/** Largest magnitude a float file's value is stored with: 2^31, the reach of any integer sample
    written into a float file without scaling. Real recordings stay far below it, and with
    values bounded by it the voices, the filter and the reverb cannot overflow. */
constexpr float maxFloatSampleMagnitude = 2147483648.0f;

/** NaN becomes silence; infinite and larger values are limited to maxFloatSampleMagnitude. */
void makeFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* values = buffer.getWritePointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (std::isnan (values[i]))
                values[i] = 0.0f;
            else
                values[i] = juce::jlimit (-maxFloatSampleMagnitude, maxFloatSampleMagnitude, values[i]);
        }
    }
}

/** Has the kernel back a new sample buffer's memory in one call, instead of one page fault per
    page while the reader fills it. A load writes hundreds of megabytes of fresh memory, and
    those faults cost about as much as decoding the files. A kernel without
    MADV_POPULATE_WRITE (before Linux 5.14) refuses, and the pages fault in as usual. */
void populateMemory (juce::AudioBuffer<float>& buffer)
{
#ifdef MADV_POPULATE_WRITE
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    // The channels lie one after another in one allocation; only whole pages are asked for.
    const auto pageSize = (std::uintptr_t)::sysconf (_SC_PAGESIZE);
    const auto begin = (std::uintptr_t) buffer.getWritePointer (0);
    const auto end = (std::uintptr_t) (buffer.getWritePointer (buffer.getNumChannels() - 1) + buffer.getNumSamples());
    const auto firstPage = (begin + pageSize - 1) & ~(pageSize - 1);
    const auto endOfLastPage = end & ~(pageSize - 1);

    if (endOfLastPage > firstPage)
        ::madvise (reinterpret_cast<void*> (firstPage), endOfLastPage - firstPage, MADV_POPULATE_WRITE);
#else
    juce::ignoreUnused (buffer);
#endif
}

/** Why a file or folder whose name is not valid UTF-8 is skipped: its tags, or its note, could
    only be read from a garbled name. */
const char* const nameNotUtf8Reason = "its name is not valid UTF-8 text";

/** The memory the mix of a file of many channels reads through at a time: a block of frames of
    all its channels, then mixed into the stored channel. */
constexpr int mixBlockBytes = 256 * 1024;

/** Reads a file of more channels than are stored apart into the buffer's one channel, each frame
    mixed exactly as a voice mixes it (ChannelMix), from the values a whole read would give
    (non-finite float values limited first, as for any stored sample). The file's channels are
    never in memory all at once, only a block of their frames. */
void readMixedToMono (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& mono, int numFrames)
{
    const auto numChannels = (int) reader.numChannels;
    const auto framesPerBlock = juce::jmax (1, mixBlockBytes / (numChannels * (int) sizeof (float)));
    juce::AudioBuffer<float> block (numChannels, juce::jmax (1, juce::jmin (framesPerBlock, numFrames)));
    auto* out = mono.getWritePointer (0);

    for (int start = 0; start < numFrames; start += framesPerBlock)
    {
        const auto count = juce::jmin (framesPerBlock, numFrames - start);
        reader.read (&block, 0, count, start, true, true);

        if (reader.usesFloatingPointData)
            makeFinite (block);

        const auto* const* channels = block.getArrayOfReadPointers();
        for (int i = 0; i < count; ++i)
            out[start + i] = ChannelMix::monoOf (channels, numChannels, i);
    }
}

juce::int64 bytesOf (const juce::AudioBuffer<float>& buffer) noexcept
{
    return (juce::int64) buffer.getNumChannels() * buffer.getNumSamples() * (juce::int64) sizeof (float);
}

SampleManager::LoadReport::Outcome outcomeFor (WavFileCheck::Verdict verdict)
{
    using Outcome = SampleManager::LoadReport::Outcome;

    switch (verdict)
    {
        case WavFileCheck::Verdict::readable:
            return Outcome::loaded;
        case WavFileCheck::Verdict::badHeader:
            return Outcome::badHeader;
        case WavFileCheck::Verdict::tooLong:
            return Outcome::tooLong;
        case WavFileCheck::Verdict::sparse:
            return Outcome::sparse;
        case WavFileCheck::Verdict::notWave:
        case WavFileCheck::Verdict::unsupported:
            break;
    }

    return Outcome::noReader;
}
} // namespace

int SampleManager::parseMidiNoteFromFolderName (const juce::String& name)
{
    return SampleNaming::parseMidiNoteFromFolderName (name);
}

bool SampleManager::loadScaleFolder (const juce::File& folder, juce::String& errorMessage, LoadReport* report)
{
    try
    {
        return loadFolder (folder, errorMessage, report);
    }
    catch (const std::bad_alloc&)
    {
        // A sample's own memory is asked for within its budget and a refusal skips the file;
        // this is memory running out anywhere else (the listing, the report, the maps). What
        // was loaded goes, which also gives back the memory for the message.
        samples.clear();
        roundRobinCounts.clear();
        errorMessage = notEnoughMemoryError (folder);
        return false;
    }
}

bool SampleManager::loadFolder (const juce::File& folder, juce::String& errorMessage, LoadReport* report)
{
    samples.clear();
    roundRobinCounts.clear();

    if (report != nullptr)
        report->entries.clear();

    formatManager.clearFormats();
    formatManager.registerBasicFormats();

    if (!folder.exists() || !folder.isDirectory())
    {
        errorMessage = "Sample folder does not exist: " + folder.getFullPathName();
        return false;
    }

    // Every note folder's files are listed before any is read, so that a progress report knows
    // the total; they are then read in the same order. Folders are listed by the bytes of their
    // names: a name that is not valid UTF-8 never becomes a juce::String (which would drop or
    // garble the bytes after the bad one, so that two names could read as one, or worse), and
    // is skipped with a reason.
    struct NoteFolder
    {
        FolderListing::Entry listed;
        int note = -1;
        std::vector<FolderListing::Entry> files;
    };

    std::vector<NoteFolder> noteFolders;
    int filesTotal = 0;

    for (auto& candidate : FolderListing::findChildren (FolderListing::pathOf (folder), FolderListing::Kind::folders, "*"))
    {
        NoteFolder noteFolder;
        noteFolder.note = candidate.validPath ? parseMidiNoteFromFolderName (candidate.file.getFileName()) : -1;

        if (noteFolder.note >= 0)
            noteFolder.files = FolderListing::findChildren (candidate.path, FolderListing::Kind::files, "*.wav");

        noteFolder.listed = std::move (candidate);
        filesTotal += (int) noteFolder.files.size();
        noteFolders.push_back (std::move (noteFolder));
    }

    int filesDone = 0;
    MemoryBudget budget (memoryBudget > 0 ? memoryBudget : MemoryBudget::forThisMachine());

    for (const auto& noteFolder : noteFolders)
    {
        if (noteFolder.note < 0)
        {
            if (report != nullptr)
            {
                LoadReport::Entry entry;
                entry.file = noteFolder.listed.file;
                entry.path = noteFolder.listed.path;
                entry.outcome = noteFolder.listed.validPath ? LoadReport::Outcome::notANoteFolder : LoadReport::Outcome::nameNotUtf8;
                if (!noteFolder.listed.validPath)
                    entry.reason = nameNotUtf8Reason;
                report->entries.push_back (std::move (entry));
            }

            continue;
        }

        for (const auto& file : noteFolder.files)
        {
            if (report != nullptr && report->onProgress != nullptr && !report->onProgress (filesDone, filesTotal))
            {
                samples.clear();
                roundRobinCounts.clear();
                errorMessage = "Sample loading was cancelled";
                return false;
            }

            LoadReport::Entry entry;
            if (file.validPath)
            {
                entry = loadFile (file.file, noteFolder.note, budget);
            }
            else
            {
                entry.outcome = LoadReport::Outcome::nameNotUtf8;
                entry.key.note = noteFolder.note;
                entry.reason = nameNotUtf8Reason;
            }
            entry.path = file.path;
            ++filesDone;

            if (report != nullptr)
                report->entries.push_back (std::move (entry));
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

SampleManager::LoadReport::Entry SampleManager::loadFile (const juce::File& file, int note, MemoryBudget& budget)
{
    LoadReport::Entry entry;
    entry.file = file;

    const auto tags = SampleNaming::parseFileTags (file.getFileNameWithoutExtension());
    const auto layer = tags.velocityLayer;
    const auto take = tags.roundRobin;
    entry.key = Key { note, layer, take };

    // The header is checked before any reader sees the file; the reader then sees only the
    // checked format and the data bytes the file really holds.
    const WavFileCheck check (file);
    entry.outcome = outcomeFor (check.getVerdict());
    entry.reason = check.getReason();

    if (entry.outcome != LoadReport::Outcome::loaded)
        return entry;

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (check.createReaderStream()));

    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples < 0)
    {
        entry.outcome = LoadReport::Outcome::noReader;
        entry.reason = "no reader accepts it";
        return entry;
    }

    if (reader->lengthInSamples > intMax)
    {
        entry.outcome = LoadReport::Outcome::tooLong;
        entry.reason = juce::String (reader->lengthInSamples) + " frames, more than a sample can hold";
        return entry;
    }

    const auto numFrames = (int) reader->lengthInSamples;
    const auto fileChannels = (int) reader->numChannels;
    const auto storedChannels = fileChannels > maxChannelsStoredApart ? 1 : fileChannels;
    const auto bytesNeeded = (juce::int64) storedChannels * numFrames * (juce::int64) sizeof (float);

    // Asked before the buffer is sized: the header decides how much memory a file asks for.
    if (!budget.fits (bytesNeeded))
    {
        entry.outcome = LoadReport::Outcome::overBudget;
        entry.reason = MemoryBudget::describe (bytesNeeded) + " of samples, more than the " + MemoryBudget::describe (budget.getRemaining()) + " left of the memory a folder's samples may take";
        return entry;
    }

    SampleData data;

    try
    {
        data.buffer.setSize (storedChannels, numFrames, false, false, false);
        populateMemory (data.buffer);

        if (storedChannels == fileChannels)
        {
            reader->read (&data.buffer, 0, numFrames, 0, true, true);

            // A float file can hold NaN, infinite or absurdly large values, which no recording
            // makes. One of them in the mix (or two large ones summed) would leave the tone
            // filter and the reverb non-finite for good, silencing the instrument until it
            // restarts.
            if (reader->usesFloatingPointData)
                makeFinite (data.buffer);
        }
        else
        {
            readMixedToMono (*reader, data.buffer, numFrames);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Within the budget, but the system has not got it (other programs hold it, or the
        // process may not have more): this file is skipped, the load goes on.
        entry.outcome = LoadReport::Outcome::outOfMemory;
        entry.reason = "not enough memory for its " + MemoryBudget::describe (bytesNeeded) + " of samples";
        return entry;
    }

    data.sampleRate = reader->sampleRate;

    entry.numChannels = fileChannels;
    entry.numFrames = numFrames;
    entry.sampleRate = data.sampleRate;

    budget.take (bytesNeeded);

    if (const auto held = samples.find (entry.key); held != samples.end())
    {
        budget.giveBack (bytesOf (held->second.buffer));
        held->second = std::move (data);
    }
    else
    {
        samples.emplace (entry.key, std::move (data));
    }

    auto& count = roundRobinCounts[{ note, layer }];
    count = juce::jmax (count, take);

    return entry;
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

    if (const auto it = samples.find ({ selection.note, selection.velocityLayer, 1 }); it != samples.end())
        return &it->second;

    return nullptr;
}
