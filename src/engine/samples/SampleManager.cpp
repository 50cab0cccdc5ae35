#include "SampleManager.h"

#include "engine/samples/ChannelMix.h"
#include "engine/samples/FolderListing.h"
#include "engine/samples/FolderSignature.h"
#include "engine/samples/SampleFileCheck.h"
#include "engine/samples/SampleNaming.h"
#include "engine/samples/SampleReading.h"
#include "engine/samples/SampleSet.h"
#include "engine/samples/WorkerPool.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr juce::int64 intMax = std::numeric_limits<int>::max();

/** Has the kernel back a new sample buffer's memory in one call, instead of one page fault per
    page while the reader fills it. A load writes hundreds of megabytes of fresh memory, and
    those faults cost about as much as decoding the files. A kernel without
    MADV_POPULATE_WRITE (before Linux 5.14) refuses, and the pages fault in as usual. */
void populateMemory (SampleBuffer& buffer)
{
#ifdef MADV_POPULATE_WRITE
    if (buffer.getStorageBytes() == 0)
        return;

    // The channels lie one after another in one allocation; only whole pages are asked for.
    const auto pageSize = (std::uintptr_t)::sysconf (_SC_PAGESIZE);
    const auto begin = (std::uintptr_t) buffer.getStorage();
    const auto end = begin + buffer.getStorageBytes();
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

/** The data bytes of a WAV file whose frames are already the integers its sample keeps:
    8-, 16- and 24-bit integer samples, little-endian as this machine's. Null otherwise. */
std::unique_ptr<juce::InputStream> pcmDataOf (const SampleFileCheck& sampleCheck)
{
#if JUCE_LITTLE_ENDIAN
    if (const auto* check = sampleCheck.asWav())
        if (!check->isFloatingPoint() && check->getBitsPerSample() <= 24 && check->getNumChannels() <= SampleManager::maxChannelsStoredApart)
            return check->createDataStream();
#else
    juce::ignoreUnused (sampleCheck);
#endif
    return {};
}

SampleManager::LoadReport::Outcome outcomeFor (CheckVerdict verdict)
{
    using Outcome = SampleManager::LoadReport::Outcome;

    switch (verdict)
    {
        case CheckVerdict::readable:
            return Outcome::loaded;
        case CheckVerdict::badHeader:
            return Outcome::badHeader;
        case CheckVerdict::tooLong:
            return Outcome::tooLong;
        case CheckVerdict::sparse:
            return Outcome::sparse;
        case CheckVerdict::notOfItsFormat:
        case CheckVerdict::unsupported:
            break;
    }

    return Outcome::noReader;
}

/** The entry of a file that is not read because a file of the same name in a preferred format
    is (SampleFileListing). */
void reportDuplicate (SampleManager::LoadReport::Entry& entry, const SampleFileListing::File& duplicate)
{
    const auto tags = SampleNaming::parseFileTags (duplicate.file.getFileNameWithoutExtension());
    const auto preferredName = juce::String::fromUTF8 (duplicate.preferredPath.data(), (int) duplicate.preferredPath.size()).fromLastOccurrenceOf ("/", false, false);

    entry.file = duplicate.file;
    entry.outcome = SampleManager::LoadReport::Outcome::duplicate;
    entry.key.velocityLayer = tags.velocityLayer;
    entry.key.roundRobin = tags.roundRobin;
    entry.reason = "the same recording as \"" + preferredName + "\", which is read instead (of files named alike, WAV is read first, then FLAC, then AIFF)";
}
} // namespace

struct SampleManager::PendingFile
{
    LoadReport::Entry entry;
    bool willLoad = false; // decoded into data and filed under the entry's key

    std::unique_ptr<juce::AudioFormatReader> reader; // until decoded
    SampleData data;
    juce::AudioBuffer<float> readBlock; // for a file not read straight into its sample, until decoded
    std::future<void> decoded;          // when decoded on the pool

    // A file whose frames are copied as they are (see readPcmFrames), until decoded.
    std::unique_ptr<juce::InputStream> pcmData;
    int pcmBytesPerValue = 0;
    juce::HeapBlock<unsigned char> pcmBlock; // for frames that are taken apart or widened

    bool isDone() const
    {
        return !decoded.valid() || decoded.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
    }
};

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
        sampleSet.reset();
        if (report != nullptr)
            report->entries.clear();
        errorMessage = notEnoughMemoryError (folder);
        return false;
    }
}

bool SampleManager::loadFolder (const juce::File& folder, juce::String& errorMessage, LoadReport* report)
{
    // Let go of the set held so far first: its memory is not needed while the next one loads.
    sampleSet.reset();
    lastLoadCancelled = false;

    if (report != nullptr)
        report->entries.clear();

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
    const auto folderPath = FolderListing::pathOf (folder);
    std::vector<ListedFolder> noteFolders;
    int filesTotal = 0;

    for (auto& candidate : FolderListing::findChildren (folderPath, FolderListing::Kind::folders, "*"))
    {
        ListedFolder noteFolder;
        noteFolder.note = candidate.validPath ? parseMidiNoteFromFolderName (candidate.file.getFileName()) : -1;

        if (noteFolder.note >= 0)
            noteFolder.files = SampleFileListing::find (candidate.path);

        noteFolder.listed = std::move (candidate);
        filesTotal += (int) noteFolder.files.size();
        noteFolders.push_back (std::move (noteFolder));
    }

    // The listing and what the system says of every listed file tell this folder's state: a set
    // of the same state, loaded or loading for any manager of the process, is taken as it is.
    const auto budgetBytes = memoryBudget > 0 ? memoryBudget : MemoryBudget::forThisMachine();
    FolderSignature signature (folderPath);
    signature.addSetting (budgetBytes);
    for (const auto& noteFolder : noteFolders)
    {
        signature.addFolder (noteFolder.listed.path);
        for (const auto& listedFile : noteFolder.files)
            signature.addFile (listedFile.path);
    }

    const auto outcome = SampleSetCache::shared().obtain (signature.getBytes(), report != nullptr ? report->onProgress : nullptr,
                                                          [&] (const SampleSetCache::Progress& progress)
                                                          { return decodeFolder (folderPath, noteFolders, filesTotal, budgetBytes, progress); });

    if (report != nullptr && outcome.set != nullptr)
        report->entries = outcome.set->getEntriesUnder (folderPath);

    using Kind = SampleSetCache::Outcome::Kind;
    switch (outcome.kind)
    {
        case Kind::loaded:
            sampleSet = outcome.set;
            errorMessage.clear();
            return true;
        case Kind::nothing:
            errorMessage = "No valid WAV files found under " + folder.getFullPathName();
            return false;
        case Kind::outOfMemory:
            if (report != nullptr)
                report->entries.clear();
            errorMessage = notEnoughMemoryError (folder);
            return false;
        case Kind::cancelled:
            break;
    }

    // The report keeps every entry up to the file the load stopped before.
    lastLoadCancelled = true;
    errorMessage = "Sample loading was cancelled";
    return false;
}

SampleSetCache::Outcome SampleManager::decodeFolder (const std::string& folderPath, const std::vector<ListedFolder>& noteFolders, int filesTotal,
                                                     juce::int64 budgetBytes, const std::function<bool (int, int)>& onProgress)
{
    using Kind = SampleSetCache::Outcome::Kind;

    try
    {
        formatManager.clearFormats();
        formatManager.registerBasicFormats();

        auto set = std::make_shared<SampleSet> (folderPath);

        // Files are prepared one after another in listing order (header, reader, budget, memory),
        // decoded side by side on a small pool, and filed in listing order again. Every decision
        // that depends on the files before (the budget, a later file replacing an earlier one) is
        // made in that order, so the result is the serial load's. A few files at most are between
        // prepared and filed, which bounds the open files and the memory beyond the final set.
        std::deque<std::unique_ptr<PendingFile>> inFlight; // before the pool: its jobs use these
        std::optional<WorkerPool> pool;
        if (const auto threads = decodeThreadsFor (filesTotal); threads > 1)
        {
            pool.emplace (threads);
            if (pool->getNumThreads() < 2)
                pool.reset(); // one thread would only wait for the other
        }
        const size_t maxInFlight = pool.has_value() ? 2 * (size_t) pool->getNumThreads() : 1;

        const auto fileOldest = [&]
        {
            auto& oldest = *inFlight.front();
            if (oldest.decoded.valid())
                oldest.decoded.get();
            file (oldest, *set);
            inFlight.pop_front();
        };

        const auto enter = [&] (std::unique_ptr<PendingFile> pending)
        {
            if (pending->willLoad)
            {
                if (pool.has_value())
                    pending->decoded = pool->submit ([&target = *pending]
                                                     { decode (target); });
                else
                    decode (*pending);
            }

            inFlight.push_back (std::move (pending));
            while (inFlight.size() >= maxInFlight || (!inFlight.empty() && inFlight.front()->isDone()))
                fileOldest();
        };

        int filesDone = 0;
        MemoryBudget budget (budgetBytes);
        std::map<Key, juce::int64> bytesFiled; // per key, the bytes of the file that will hold it

        for (const auto& noteFolder : noteFolders)
        {
            if (noteFolder.note < 0)
            {
                auto pending = std::make_unique<PendingFile>();
                pending->entry.file = noteFolder.listed.file;
                pending->entry.path = noteFolder.listed.path;
                pending->entry.outcome = noteFolder.listed.validPath ? LoadReport::Outcome::notANoteFolder : LoadReport::Outcome::nameNotUtf8;
                if (!noteFolder.listed.validPath)
                    pending->entry.reason = nameNotUtf8Reason;
                enter (std::move (pending));
                continue;
            }

            for (const auto& listedFile : noteFolder.files)
            {
                if (onProgress != nullptr && !onProgress (filesDone, filesTotal))
                {
                    // The report keeps every entry up to the file the load stopped before.
                    while (!inFlight.empty())
                        fileOldest();

                    auto report = std::make_shared<SampleSet> (folderPath);
                    for (const auto& entry : set->getEntries())
                        report->record (LoadReport::Entry (entry));
                    return { Kind::cancelled, std::move (report) };
                }

                std::unique_ptr<PendingFile> pending;
                if (!listedFile.validPath)
                {
                    pending = std::make_unique<PendingFile>();
                    pending->entry.outcome = LoadReport::Outcome::nameNotUtf8;
                    pending->entry.key.note = noteFolder.note;
                    pending->entry.reason = nameNotUtf8Reason;
                }
                else if (listedFile.isDuplicate())
                {
                    pending = std::make_unique<PendingFile>();
                    pending->entry.key.note = noteFolder.note;
                    reportDuplicate (pending->entry, listedFile);
                }
                else
                {
                    pending = prepareFile (listedFile.file, noteFolder.note, budget, bytesFiled, set->getArena());
                }
                pending->entry.path = listedFile.path;
                pending->entry.format = listedFile.format;
                ++filesDone;

                enter (std::move (pending));
            }
        }

        while (!inFlight.empty())
            fileOldest();

        return { set->hasSamples() ? Kind::loaded : Kind::nothing, std::move (set) };
    }
    catch (const std::bad_alloc&)
    {
        return { Kind::outOfMemory, nullptr };
    }
}

int SampleManager::decodeThreadsFor (int filesTotal) const noexcept
{
    const auto cores = (int) std::thread::hardware_concurrency();
    const auto wanted = decodeThreads > 0 ? decodeThreads : juce::jlimit (1, maxDecodeThreads, cores);
    return juce::jmin (wanted, juce::jmax (1, filesTotal));
}

std::unique_ptr<SampleManager::PendingFile> SampleManager::prepareFile (const juce::File& file, int note, MemoryBudget& budget, std::map<Key, juce::int64>& bytesFiled,
                                                                        SampleArena& arena)
{
    auto pending = std::make_unique<PendingFile>();
    auto& entry = pending->entry;
    entry.file = file;

    const auto tags = SampleNaming::parseFileTags (file.getFileNameWithoutExtension());
    entry.key = Key { note, tags.velocityLayer, tags.roundRobin };

    // The header is checked, as the format the file's name gives, before any reader sees the
    // file; the reader then sees only the checked format and the data the file really holds.
    const SampleFileCheck check (file);
    entry.outcome = outcomeFor (check.getVerdict());
    entry.reason = check.getReason();

    if (entry.outcome != LoadReport::Outcome::loaded)
        return pending;

    auto reader = check.createReader (formatManager);

    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples < 0)
    {
        entry.outcome = LoadReport::Outcome::noReader;
        entry.reason = "no reader accepts it";
        return pending;
    }

    if (reader->lengthInSamples > intMax)
    {
        entry.outcome = LoadReport::Outcome::tooLong;
        entry.reason = juce::String (reader->lengthInSamples) + " frames, more than a sample can hold";
        return pending;
    }

    const auto numFrames = (int) reader->lengthInSamples;
    const auto fileChannels = (int) reader->numChannels;
    const auto mixed = fileChannels > maxChannelsStoredApart;
    const auto storedChannels = mixed ? 1 : fileChannels;
    // A mix is made in float, and is kept so; every other file at the precision it was recorded in.
    const auto encoding = mixed ? SampleBuffer::Encoding::float32 : SampleBuffer::encodingFor (reader->bitsPerSample, reader->usesFloatingPointData);
    const auto bytesNeeded = SampleBuffer::bytesFor (encoding, storedChannels, numFrames);

    // Asked before the buffer is sized: the header decides how much memory a file asks for.
    if (!budget.fits (bytesNeeded))
    {
        entry.outcome = LoadReport::Outcome::overBudget;
        entry.reason = MemoryBudget::describe (bytesNeeded) + " of samples, more than the " + MemoryBudget::describe (budget.getRemaining()) + " left of the memory a folder's samples may take";
        return pending;
    }

    try
    {
        // All of a file's memory is asked for here, in listing order, so that a refusal skips
        // the same files whichever thread decodes them.
        pending->data.buffer.setSize (storedChannels, numFrames, encoding, arena);

        // The frames of an 8-, 16- or 24-bit WAV file are already the integers its sample
        // keeps: they are copied from the checked data bytes, without the reader.
        if (encoding != SampleBuffer::Encoding::float32)
            pending->pcmData = pcmDataOf (check);

        if (pending->pcmData != nullptr)
        {
            pending->pcmBytesPerValue = check.asWav()->getBitsPerSample() / 8;
            if (storedChannels > 1 || pending->pcmBytesPerValue == 1)
                pending->pcmBlock.allocate ((size_t) (SampleReading::pcmBlockBytes + SampleReading::pcmBlockSlack), true);
        }
        else if (mixed || encoding != SampleBuffer::Encoding::float32)
        {
            const auto framesPerBlock = juce::jmax (1, SampleReading::readBlockBytes / (fileChannels * (int) sizeof (float)));
            pending->readBlock.setSize (fileChannels, juce::jmax (1, juce::jmin (framesPerBlock, numFrames)), false, false, false);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Within the budget, but the system has not got it (other programs hold it, or the
        // process may not have more): this file is skipped, the load goes on.
        pending->data.buffer.setSize (0, 0);
        pending->readBlock.setSize (0, 0);
        pending->pcmData.reset();
        pending->pcmBlock.free();
        entry.outcome = LoadReport::Outcome::outOfMemory;
        entry.reason = "not enough memory for its " + MemoryBudget::describe (bytesNeeded) + " of samples";
        return pending;
    }

    pending->data.sampleRate = reader->sampleRate;
    entry.numChannels = fileChannels;
    entry.numFrames = numFrames;
    entry.sampleRate = reader->sampleRate;

    // A later file of the same key replaces this one as it is filed, and gives its memory back.
    budget.take (bytesNeeded);
    if (const auto earlier = bytesFiled.find (entry.key); earlier != bytesFiled.end())
    {
        budget.giveBack (earlier->second);
        earlier->second = bytesNeeded;
    }
    else
    {
        bytesFiled.emplace (entry.key, bytesNeeded);
    }

    pending->reader = std::move (reader);
    pending->willLoad = true;
    return pending;
}

void SampleManager::decode (PendingFile& pending)
{
    auto& reader = *pending.reader;
    auto& buffer = pending.data.buffer;

    try
    {
        populateMemory (buffer);

        if (pending.pcmData != nullptr)
        {
            SampleReading::readPcmFrames (*pending.pcmData, pending.pcmBytesPerValue, buffer, pending.pcmBlock);
        }
        else if (buffer.getNumChannels() != (int) reader.numChannels)
        {
            SampleReading::readMixedToMono (reader, pending.readBlock, buffer);
        }
        else if (buffer.getEncoding() != SampleBuffer::Encoding::float32)
        {
            SampleReading::readIntegers (reader, pending.readBlock, buffer);
        }
        else
        {
            SampleReading::readFloats (reader, buffer);
        }
    }
    catch (const std::bad_alloc&)
    {
        // The reader's own small needs refused: the file is skipped like one whose samples got
        // no memory. (Files after it were weighed against the budget as if it had loaded.)
        auto& entry = pending.entry;
        entry.outcome = LoadReport::Outcome::outOfMemory;
        entry.reason = "not enough memory to decode its " + MemoryBudget::describe (SampleBuffer::bytesFor (buffer.getEncoding(), buffer.getNumChannels(), buffer.getNumSamples())) + " of samples";
        entry.numChannels = 0;
        entry.numFrames = 0;
        entry.sampleRate = 0.0;
        pending.willLoad = false;
        pending.data.buffer.setSize (0, 0);
    }

    pending.reader.reset(); // the file is closed as soon as it is read
    pending.pcmData.reset();
    pending.pcmBlock.free();
    pending.readBlock.setSize (0, 0);
}

void SampleManager::file (PendingFile& pending, SampleSet& set)
{
    if (pending.willLoad)
        set.file (pending.entry.key, std::move (pending.data));

    set.record (std::move (pending.entry));
}

int SampleManager::getRoundRobinCount (int note, int velocityLayer) const
{
    return sampleSet != nullptr ? sampleSet->getRoundRobinCount (note, velocityLayer) : 0;
}

const SampleManager::SampleData* SampleManager::getSample (const NoteMapping::Selection& selection) const
{
    return sampleSet != nullptr ? sampleSet->getSample (selection) : nullptr;
}
