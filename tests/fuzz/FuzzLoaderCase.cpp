#include "FuzzLoaderCase.h"

#include "engine/VorluneVoice.h"
#include "engine/samples/FlacFileCheck.h"
#include "engine/samples/SampleManager.h"

#include <cmath>
#include <map>

namespace fuzzloader
{
namespace
{
// Note-folder names: valid ones in the forms users write, and the ones the loader must skip or
// survive (invalid letters, negative notes, octaves beyond the note arithmetic, a hidden folder,
// quotes and non-ASCII). The empty name puts the file straight into the scale folder.
const char* const folderNames[] = {
    "C4",
    "F#3",
    "c4",
    "D3",
    "G 2",
    "D5 soft",
    "C",
    "A#-1",
    "Db4",
    "E#4",
    "H2",
    ".git",
    "C-2",
    "C99999999999",
    "B2147483647",
    "C-2147483648",
    "G#178956970",
    "",
    "A3 \"take\" 'two'",
    "D4 r\xc3\xa9sonance \xe2\x99\xaa",
};

// File names: tags in the forms users write them, tags inside other words, numbers beyond the
// int range, a hidden file, and a name the loader must not offer to a reader at all; then the
// FLAC and AIFF names (after the WAV ones, so that older inputs keep their meaning), two of them
// the same recording as the first WAV name.
const char* const fileNames[] = {
    "C4_vel1_rr1.wav",
    "C4_vel2_rr3.wav",
    "hit-VEL3-RR2.WAV",
    "take.wav",
    "rr4_vel1.wav",
    "Level2_vel3.wav",
    "Carrier_vel2_rr3.wav",
    "x_vel99999999999_rr1.wav",
    "x_vel1_rr2147483648.wav",
    "C4.wav.bak",
    ".hidden_vel1.wav",
    "soft hit vel1 rr2.Wav",
    "C4_vel1_rr1.flac",
    "x_vel2_rr2.Flac",
    "C4_vel1_rr1.aif",
    "hit-VEL3-RR2.AIFF",
    "take.aiff",
};

/** The memory a fuzzed folder's samples may take. A FLAC file of a few KB may honestly hold
    hundreds of millions of frames of silence; decoding that many on every run would leave no
    time for anything else. A budget far above what the WAV and AIFF inputs can reach (one value
    per byte) still loads every honest seed, and sends the larger claims down the budget's
    path, which is worth fuzzing too. */
constexpr juce::int64 memoryBudgetBytes = 8 * 1024 * 1024;

template <typename T, std::size_t n>
constexpr std::size_t countOf (const T (&)[n])
{
    return n;
}

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

/** Writes the files the bytes describe; later entries overwrite earlier ones at the same path. */
void writeFiles (const std::uint8_t* data, std::size_t size, const juce::File& scaleFolder)
{
    std::size_t pos = 0;

    for (int entry = 0; entry < maxFiles && size - pos >= 4; ++entry)
    {
        const auto folderName = utf8 (folderNames[data[pos] % countOf (folderNames)]);
        const auto* name = fileNames[data[pos + 1] % countOf (fileNames)];
        const std::size_t length = juce::jmin ((std::size_t) (data[pos + 2] | (data[pos + 3] << 8)), size - pos - 4);
        pos += 4;

        const auto folder = folderName.isEmpty() ? scaleFolder : scaleFolder.getChildFile (folderName);
        folder.createDirectory();
        juce::FileOutputStream out (folder.getChildFile (name));
        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            out.write (data + pos, length);
        }
        pos += length;
    }
}
} // namespace

Bytes encode (const std::vector<Entry>& entries)
{
    Bytes out;
    for (const auto& e : entries)
    {
        const auto length = (std::uint16_t) juce::jmin<std::size_t> (e.content.size(), 0xffff);
        out.push_back (e.folderChoice);
        out.push_back (e.nameChoice);
        out.push_back ((std::uint8_t) (length & 0xff));
        out.push_back ((std::uint8_t) (length >> 8));
        out.insert (out.end(), e.content.begin(), e.content.begin() + length);
    }
    return out;
}

Outcome run (const std::uint8_t* data, std::size_t size, const juce::File& workFolder)
{
    Outcome outcome;
    const auto fail = [&outcome] (std::string what)
    {
        outcome.failure = std::move (what);
        return outcome;
    };

    // The detune of every voice start draws from JUCE's shared generator: the same input must
    // give the same run.
    juce::Random::getSystemRandom().setSeed (1);

    workFolder.deleteRecursively();
    const auto scaleFolder = workFolder.getChildFile ("scale");
    scaleFolder.createDirectory();

    writeFiles (data, size, scaleFolder);

    SampleManager samples;
    samples.setMemoryBudget (memoryBudgetBytes);
    SampleManager::LoadReport report;
    juce::String error = "untouched";
    const bool loaded = samples.loadScaleFolder (scaleFolder, error, &report);
    outcome.loaded = loaded;

    if (loaded && error.isNotEmpty())
        return fail ("a successful load left the error text \"" + error.toStdString() + "\"");
    if (!loaded && error != "No valid WAV files found under " + scaleFolder.getFullPathName())
        return fail ("a failed load gave the error text \"" + error.toStdString() + "\"");

    // The file that ended up under each key: a later file with the same key replaces an earlier.
    std::map<SampleManager::Key, const SampleManager::LoadReport::Entry*> byKey;
    for (const auto& entry : report.entries)
        if (entry.outcome == SampleManager::LoadReport::Outcome::loaded)
            byKey[entry.key] = &entry;

    if (loaded != !byKey.empty())
        return fail ("the load's result disagrees with its report");

    constexpr double deviceRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int maxBlocks = 16;
    juce::AudioBuffer<float> block (1, blockSize); // the voices' mono mix, as the engine sums it

    for (const auto& [key, entry] : byKey)
    {
        const auto name = entry->file.getFullPathName().toStdString();

        NoteMapping::Selection selection;
        selection.note = key.note;
        selection.velocityLayer = key.velocityLayer;
        selection.roundRobin = key.roundRobin;

        const auto* sample = samples.getSample (selection);
        if (sample == nullptr)
            return fail ("no sample under the key of the loaded file " + name);
        ++outcome.samplesPlayed;

        // A file of more channels than are stored apart is kept mixed to one.
        const auto storedChannels = entry->numChannels > SampleManager::maxChannelsStoredApart ? 1 : entry->numChannels;
        if (sample->buffer.getNumChannels() != storedChannels || sample->buffer.getNumSamples() != entry->numFrames)
            return fail ("the sample of " + name + " is not the shape its report gives");

        if (samples.getRoundRobinCount (key.note, key.velocityLayer) < key.roundRobin)
            return fail ("the take count of " + name + "'s note and layer is below its take");

        // Every stored WAV or AIFF sample value came from at least one byte of some file, and
        // every FLAC frame from the frames a file of that size can hold: a header that claims
        // more than the file holds must not turn into a larger buffer.
        const auto values = (std::size_t) sample->buffer.getNumChannels() * (std::size_t) sample->buffer.getNumSamples();
        const auto mostValues = entry->format == SampleFileFormat::Format::flac
                                    ? (std::size_t) sample->buffer.getNumChannels() * (std::size_t) FlacFileCheck::maxFramesIn ((juce::int64) size, entry->numChannels)
                                    : size;
        if (values > mostValues)
            return fail ("the sample of " + name + " holds " + std::to_string (values) + " values from " + std::to_string (size) + " input bytes");

        // A rate of 0 (or less) would keep a voice on its first frame for ever.
        if (!(sample->sampleRate > 0.0) || !std::isfinite (sample->sampleRate))
            return fail ("the sample of " + name + " has the rate " + std::to_string (sample->sampleRate));

        // Played twice: at the sample's own rate without detune, which reads every frame in turn,
        // and as a hit on a 48 kHz device with the instrument's detune.
        const std::pair<double, float> plays[] { { sample->sampleRate, 0.0f }, { deviceRate, 0.06f } };
        for (const auto& [rate, detune] : plays)
        {
            VorluneVoice voice;
            voice.start (sample, key.note, 1.0f, rate, detune);
            for (int b = 0; b < maxBlocks && voice.isActive(); ++b)
            {
                block.clear();
                voice.renderMono (block.getWritePointer (0), blockSize);
                if (!allFinite (block))
                    return fail ("a voice rendered a non-finite value from " + name);
            }
        }
    }

    if (loaded && outcome.samplesPlayed == 0)
        return fail ("the load succeeded but no written file's key finds a sample");

    return outcome;
}
} // namespace fuzzloader
