// Loading a scale folder: folder and file names, error texts, what a load replaces, and the
// sample formats, through the real loader on small WAV files in a temporary folder.

#include "engine/samples/SampleManager.h"
#include "WavBytes.h"
#include "engine/samples/ChannelMix.h"
#include "engine/samples/WavFileCheck.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <juce_audio_formats/juce_audio_formats.h>
#include <optional>
#include <tuple>
#include <vector>

using namespace testsupport;

namespace
{
using Key = std::tuple<int, int, int>; // note, velocity layer, take
using Outcome = SampleManager::LoadReport::Outcome;

// Turns a manager key into the tuple the case tables use, in the order note, velocity layer, take,
// so that one EXPECT_EQ compares all three parts with the tuple's own equality.
Key asTuple (const SampleManager::Key& key)
{
    return { key.note, key.velocityLayer, key.roundRobin };
}

// Searches the entries in order and returns the first whose file equals the given one, or null
// when the report names no such file. The pointer leads into the report's own entries, so it holds
// only while that report lives and its entries stay unchanged. Pass a folder to find the entry of
// a rejected folder.
const SampleManager::LoadReport::Entry* findEntry (const SampleManager::LoadReport& report, const juce::File& file)
{
    for (const auto& entry : report.entries)
        if (entry.file == file)
            return &entry;

    return nullptr;
}

/** A short mono file whose length tells which file a sample came from. */
void writeMarked (const juce::File& file, int numFrames = 8)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so a test goes on
    // after a failed write and its later checks may fail as well.
    ASSERT_TRUE (writeWav (file, pcmFormat (1, 16), numFrames));
}

// Looks up through getSample, which answers a missing take with take 1 when the layer has one. A
// result that is not null therefore doesn't prove that this very take was loaded; tests that need
// to know compare the frame count too.
const SampleManager::SampleData* sampleAt (const SampleManager& manager, int note, int layer, int take)
{
    return manager.getSample ({ note, layer, take });
}

//==============================================================================
// The worked examples of the folder layout: each path on its own gives its key, or nothing.
struct PathCase
{
    // Relative to the scale folder, with the note folder first and the file name after it.
    const char* path;
    // Empty when the path must yield no sample. As the file is then the only one in the folder,
    // the whole load has to fail.
    std::optional<Key> key;
};

// Carries no state: each case builds its own temporary folder and manager in the test body. Two
// tables below, WorkedExamples and Tags, feed the same test.
class SampleManagerPathTest : public testing::TestWithParam<PathCase>
{
};

// The folder holds exactly one file, so the result of the load, the error text and the report all
// depend on this one path.
TEST_P (SampleManagerPathTest, GivesTheKeyOfItsPath)
{
    const auto& param = GetParam();
    TemporaryFolder folder;
    const auto file = folder / param.path;
    writeMarked (file);

    SampleManager manager;
    SampleManager::LoadReport report;
    juce::String error;
    const auto ok = manager.loadScaleFolder (folder.get(), error, &report);

    // A file that gives no key has no entry of its own in the report. When the folder's name is
    // what fails, the entry is found under the folder instead, as SkipsFoldersWithHugeOctaves
    // checks.
    if (!param.key.has_value())
    {
        EXPECT_FALSE (ok);
        EXPECT_EQ (error, "No valid WAV files found under " + folder.get().getFullPathName());
        EXPECT_EQ (findEntry (report, file), nullptr);
        return;
    }

    ASSERT_TRUE (ok) << error;
    EXPECT_TRUE (error.isEmpty());
    const auto [note, layer, take] = *param.key;
    // The count equals the take although only one file exists, because it is the highest take
    // number of the layer: C4_vel2_rr3.wav alone gives 3. For the case with take INT_MAX the count
    // is INT_MAX, so nothing may be sized or looped by it without a bound.
    EXPECT_EQ (manager.getRoundRobinCount (note, layer), take);
    ASSERT_NE (sampleAt (manager, note, layer, take), nullptr);
    // 8 is the default length of writeMarked, which shows that the sample was made from this
    // file's frames.
    EXPECT_EQ (sampleAt (manager, note, layer, take)->buffer.getNumSamples(), 8);

    const auto* entry = findEntry (report, file);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->outcome, Outcome::loaded);
    EXPECT_EQ (asTuple (entry->key), *param.key);
}

// A note is (octave + 1) * 12 plus the semitone, so F#3 is 4 * 12 + 6 = 54, and a missing octave
// counts as 0, so C is 12. Flats are not read: in Db4 the octave doesn't follow the D, which
// leaves 12 + 2 = 14. The first "vel" or "rr" in a name decides, even inside a word: Level2_vel3
// is layer 2, and the "rr" of Carrier has no digits after it, so the take is 1 despite the later
// rr3. A tag of 0 also becomes 1.
INSTANTIATE_TEST_SUITE_P (WorkedExamples, SampleManagerPathTest,
                          testing::Values (PathCase { "C4/C4_vel2_rr3.wav", Key { 60, 2, 3 } },
                                           PathCase { "F#3/F#3_vel1_rr1.wav", Key { 54, 1, 1 } },
                                           PathCase { "c4/hit-VEL3-RR2.WAV", Key { 60, 3, 2 } },
                                           PathCase { "D3/take.wav", Key { 50, 1, 1 } },
                                           PathCase { "A3/rr4_vel1.wav", Key { 57, 1, 4 } },
                                           PathCase { "G 2/G2_vel12x_rr04.wav", Key { 43, 12, 4 } },
                                           PathCase { "D5 soft/D5_vel0_rr0.wav", Key { 74, 1, 1 } },
                                           PathCase { "C/C_vel1.wav", Key { 12, 1, 1 } },
                                           PathCase { "A#-1/low_vel2.wav", Key { 10, 2, 1 } },
                                           PathCase { "Db4/Db4_vel1.wav", Key { 14, 1, 1 } },
                                           PathCase { "Bb3/x.wav", Key { 23, 1, 1 } },
                                           PathCase { "E5/Level2_vel3.wav", Key { 76, 2, 1 } },
                                           PathCase { "B2/Carrier_vel2_rr3.wav", Key { 47, 2, 1 } },
                                           PathCase { "C4/C4_vel_2.wav", Key { 60, 1, 1 } },
                                           PathCase { "E#4/E#4_vel1.wav", std::nullopt },
                                           PathCase { "B#4/B#4_vel1.wav", std::nullopt },
                                           PathCase { "H2/H2_vel1.wav", std::nullopt },
                                           PathCase { ".git/x.wav", std::nullopt },
                                           PathCase { "C-2/C-2_vel1.wav", std::nullopt },
                                           PathCase { "C4.wav", std::nullopt },
                                           PathCase { "C4/C4.wav.bak", std::nullopt },
                                           PathCase { "C4/sub/C4_vel1.wav", std::nullopt }));

// Tags beyond the worked examples: numbers too large for an int saturate instead of wrapping.
INSTANTIATE_TEST_SUITE_P (Tags, SampleManagerPathTest,
                          testing::Values (PathCase { "C4/C4_vel99999999999_rr2.wav", Key { 60, INT_MAX, 2 } },
                                           PathCase { "C4/C4_vel3_rr4294967297.wav", Key { 60, 3, INT_MAX } },
                                           PathCase { "C4/C4_vel2147483647.wav", Key { 60, INT_MAX, 1 } },
                                           PathCase { "C4/C4_VeL2_Rr5.wav", Key { 60, 2, 5 } },
                                           PathCase { "C4/rr_rr3.wav", Key { 60, 1, 1 } }));

//==============================================================================
struct NoteNameCase
{
    const char* name;
    // -1 marks a name that is no note. Other negative values are computed notes: C-2 gives (-2 +
    // 1) * 12 = -12. The parser returns it as it is, and the load then refuses it, as the path
    // case C-2 above expects.
    int note;
};

// Needs no files or manager, since the parser is called directly as a static function on the name.
class NoteFolderNameTest : public testing::TestWithParam<NoteNameCase>
{
};

// The huge octaves probe both ends of int. B178956968 is 178956969 * 12 + 11 = 2147483639 and
// still fits, while C178956970 would be 178956971 * 12 = 2147483652, above INT_MAX, and gives -1.
// Downwards, C-178956971 gives -2147483640 and one octave lower no longer fits.
TEST_P (NoteFolderNameTest, GivesItsNote)
{
    EXPECT_EQ (SampleManager::parseMidiNoteFromFolderName (GetParam().name), GetParam().note) << GetParam().name;
}

// White space between letter and octave is skipped, a plus sign is accepted, and text after the
// number is ignored, as in "D5 soft". A sign without digits counts as no octave, so "C-" is 12
// like "C". The name has to start with a note letter: "4C", "#4" and the empty name give -1.
INSTANTIATE_TEST_SUITE_P (Names, NoteFolderNameTest,
                          testing::Values (NoteNameCase { "C4", 60 }, NoteNameCase { "A4", 69 }, NoteNameCase { "C-1", 0 },
                                           NoteNameCase { "F#3", 54 }, NoteNameCase { "c4", 60 }, NoteNameCase { "b3", 59 },
                                           NoteNameCase { "C", 12 }, NoteNameCase { "G 2", 43 }, NoteNameCase { "D5 soft", 74 },
                                           NoteNameCase { "G\t2", 43 }, NoteNameCase { "C+4", 60 }, NoteNameCase { "C-", 12 },
                                           NoteNameCase { "A#-1", 10 }, NoteNameCase { "Db4", 14 }, NoteNameCase { "Bb3", 23 },
                                           NoteNameCase { "C-2", -12 }, NoteNameCase { "E#4", -1 }, NoteNameCase { "B#4", -1 },
                                           NoteNameCase { "H2", -1 }, NoteNameCase { ".git", -1 }, NoteNameCase { "4C", -1 },
                                           NoteNameCase { "", -1 }, NoteNameCase { "#4", -1 }));

// Octave numbers whose note lies outside the int range are no note at all; the largest notes
// that fit are still computed exactly, as the naming rule has no upper bound.
INSTANTIATE_TEST_SUITE_P (HugeOctaves, NoteFolderNameTest,
                          testing::Values (NoteNameCase { "C2147483647", -1 }, NoteNameCase { "C99999999999", -1 },
                                           NoteNameCase { "B99999999999999999999999", -1 }, NoteNameCase { "C178956970", -1 },
                                           NoteNameCase { "B178956968", 2147483639 }, NoteNameCase { "C-178956971", -2147483640 },
                                           NoteNameCase { "C-178956972", -1 }, NoteNameCase { "C-99999999999", -1 },
                                           NoteNameCase { "C4294967300", -1 }));

// Folders whose octave doesn't fit are passed over one by one, and the load still succeeds with
// what remains.
TEST (SampleManagerLoadTest, SkipsFoldersWithHugeOctaves)
{
    TemporaryFolder folder;
    writeMarked (folder / "C2147483647/a_vel1.wav");
    writeMarked (folder / "C99999999999/a_vel1.wav");
    // 4294967300 is 2^32 + 4, so an octave cut down to 32 bits would read as 4.
    writeMarked (folder / "C4294967300/a_vel1.wav"); // would wrap round to note 60
    // The one usable file, at note 4 * 12 + 2 = 50. Without it the load would fail for want of
    // samples and the checks on its result would mean nothing.
    writeMarked (folder / "D3/d.wav");

    SampleManager manager;
    SampleManager::LoadReport report;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report));

    EXPECT_EQ (manager.getRoundRobinCount (50, 1), 1);
    // Zero here shows that no octave wrapped round to 4 and brought its file in as middle C.
    EXPECT_EQ (manager.getRoundRobinCount (60, 1), 0);
    // The entry belongs to the folder, not to the WAV file inside it.
    for (const auto* name : { "C2147483647", "C99999999999", "C4294967300" })
    {
        const auto* entry = findEntry (report, folder / name);
        ASSERT_NE (entry, nullptr) << name;
        EXPECT_EQ (entry->outcome, Outcome::notANoteFolder) << name;
    }
}

//==============================================================================
// The two error texts, and what a failed load leaves behind.
TEST (SampleManagerLoadTest, MissingFolderOrPlainFileIsNotAFolder)
{
    TemporaryFolder folder;
    writeMarked (folder / "file.wav");

    for (const auto& path : { folder / "missing", folder / "file.wav" })
    {
        SampleManager manager;
        // Filled beforehand to show that a failing load replaces the text it is given instead of
        // adding to it or leaving it.
        juce::String error = "stale";
        EXPECT_FALSE (manager.loadScaleFolder (path, error));
        EXPECT_EQ (error, "Sample folder does not exist: " + path.getFullPathName());
    }
}

TEST (SampleManagerLoadTest, FolderWithoutUsableFilesFails)
{
    // Each file fails for a different reason, and the test needs all of them to fail: a single
    // accepted file would turn the load into a success.
    TemporaryFolder folder;
    writeMarked (folder / "C4.wav");                          // directly in the scale folder
    writeMarked (folder / "H2/H2.wav");                       // not a note folder
    writeMarked (folder / "C4/C4.ogg");                       // not a sample file's name
    ASSERT_TRUE ((folder / "D4/empty.wav").create().wasOk()); // no reader accepts it

    SampleManager manager;
    juce::String error;
    EXPECT_FALSE (manager.loadScaleFolder (folder.get(), error));
    EXPECT_EQ (error, "No valid WAV files found under " + folder.get().getFullPathName());
}

// Covers both ways to fail: a folder that exists but holds nothing usable, and a folder that
// doesn't exist. Either way the manager ends up empty and doesn't fall back to the samples it held
// before.
TEST (SampleManagerLoadTest, FailedLoadAfterGoodOneLeavesNothing)
{
    TemporaryFolder good, bad;
    writeMarked (good / "D3/D3_vel1_rr1.wav");
    writeMarked (good / "D3/D3_vel1_rr2.wav");
    writeMarked (bad / "D3.wav");

    for (const auto& failing : { bad.get(), bad / "missing" })
    {
        // Each round needs a manager that has loaded the good folder afresh, since the failing
        // load empties it.
        SampleManager manager;
        juce::String error;
        ASSERT_TRUE (manager.loadScaleFolder (good.get(), error));
        ASSERT_EQ (manager.getRoundRobinCount (50, 1), 2);

        EXPECT_FALSE (manager.loadScaleFolder (failing, error));
        EXPECT_EQ (manager.getRoundRobinCount (50, 1), 0);
        EXPECT_EQ (sampleAt (manager, 50, 1, 1), nullptr);
    }
}

TEST (SampleManagerLoadTest, NothingOfAnEarlierFolderSurvivesASuccessfulLoad)
{
    TemporaryFolder first, second;
    // Take 3 alone already makes the count 3, so leftovers would show both in the count and in the
    // lookup below.
    writeMarked (first / "D3/D3_vel1_rr3.wav");
    // Differs from the first folder in note and layer, E3 being 4 * 12 + 4 = 52, so the second
    // load can't hide a leftover by overwriting its key.
    writeMarked (second / "E3/E3_vel2.wav");

    SampleManager manager;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (first.get(), error));
    ASSERT_TRUE (manager.loadScaleFolder (second.get(), error));

    EXPECT_EQ (manager.getRoundRobinCount (50, 1), 0);
    EXPECT_EQ (sampleAt (manager, 50, 1, 3), nullptr);
    EXPECT_EQ (manager.getRoundRobinCount (52, 2), 1);
}

TEST (SampleManagerLoadTest, FoldersOfTheSameNoteMerge)
{
    TemporaryFolder folder;
    writeMarked (folder / "C4/a_vel1_rr1.wav", 10);
    // C4 and c4 are two folders only where the file system tells upper from lower case. The test
    // relies on that: otherwise the two files named same_vel2_rr1.wav would be one, and the report
    // would have three entries instead of four.
    writeMarked (folder / "c4/b_vel1_rr2.wav", 20);
    writeMarked (folder / "C4/same_vel2_rr1.wav", 30); // both give (60, 2, 1): one of them stays
    writeMarked (folder / "c4/same_vel2_rr1.wav", 40);

    SampleManager manager;
    SampleManager::LoadReport report;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report));

    EXPECT_EQ (manager.getRoundRobinCount (60, 1), 2);
    EXPECT_EQ (sampleAt (manager, 60, 1, 1)->buffer.getNumSamples(), 10);
    EXPECT_EQ (sampleAt (manager, 60, 1, 2)->buffer.getNumSamples(), 20);
    EXPECT_EQ (manager.getRoundRobinCount (60, 2), 1);
    // Which of the two files wins is left open, so code must not rely on the order in which
    // folders of the same note are read.
    const auto shared = sampleAt (manager, 60, 2, 1)->buffer.getNumSamples();
    EXPECT_TRUE (shared == 30 || shared == 40) << shared;
    // Both files with the shared key are reported, although only one of them can be fetched from
    // the manager.
    EXPECT_EQ (report.entries.size(), 4u);
}

TEST (SampleManagerLoadTest, TakeCountIsTheHighestTakeNotTheNumberOfFiles)
{
    TemporaryFolder folder;
    writeMarked (folder / "D3/D3_vel1_rr1.wav", 11);
    writeMarked (folder / "D3/D3_vel1_rr3.wav", 13);
    writeMarked (folder / "D3/D3_vel4_rr2.wav", 42); // layer 4: loaded and counted
    writeMarked (folder / "D3/D3_vel2_rr2.wav", 22); // layer 2 without its take 1

    SampleManager manager;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error));

    // Two files, takes 1 and 3, give a count of 3. A caller stepping through takes 1 to 3
    // therefore meets the gap at 2, which the next check covers.
    EXPECT_EQ (manager.getRoundRobinCount (50, 1), 3);
    EXPECT_EQ (sampleAt (manager, 50, 1, 2)->buffer.getNumSamples(), 11); // the gap falls back to take 1
    EXPECT_EQ (sampleAt (manager, 50, 1, 3)->buffer.getNumSamples(), 13);
    EXPECT_EQ (manager.getRoundRobinCount (50, 4), 2);
    EXPECT_EQ (sampleAt (manager, 50, 4, 2)->buffer.getNumSamples(), 42);
    // One file with take 2 counts as 2, so a count above zero doesn't promise a sample for every
    // take: asking for take 1 here gives null, and callers have to check for it.
    EXPECT_EQ (manager.getRoundRobinCount (50, 2), 2);
    EXPECT_EQ (sampleAt (manager, 50, 2, 1), nullptr); // no take 1 to fall back to
    // Layer 3 has no file. Having layers on both sides of it, 2 and 4, doesn't fill it in.
    EXPECT_EQ (manager.getRoundRobinCount (50, 3), 0);
}

//==============================================================================
// Every sample kind the reader decodes loads with its own channel count, rate and length, kept
// at its recorded precision, and plays the values the reader delivers, bit for bit.
struct FormatCase
{
    WavFormat format;
    int numFrames;
    // The encoding the loaded buffer must report. It depends on the channel count as well as on
    // the bit depth of the file.
    SampleBuffer::Encoding storedAs;
    // Writes the extensible form of the format chunk, where a sub-format tells integer from float
    // values.
    bool extensible = false;
};

/** The stored value's bits are the float's bits. */
bool sameBits (float stored, float expected)
{
    // Compares bytes because == would take 0.0 and -0.0 for equal and would never match a NaN with
    // itself.
    return std::memcmp (&stored, &expected, sizeof (float)) == 0;
}

class SampleManagerFormatTest : public testing::TestWithParam<FormatCase>
{
};

// Checks the values twice: first against what the test's own encoder put into the file, then
// against JUCE's reader on the same file. The first catches a mistake the loader and the reader
// share, the second catches differences that == doesn't see.
TEST_P (SampleManagerFormatTest, LoadsWithItsOwnShapeAndValues)
{
    const auto& param = GetParam();
    TemporaryFolder folder;
    const auto file = folder / "A3/a.wav";
    const auto frames = encodeFrames (param.format, param.numFrames);

    WavBuilder builder;
    if (param.extensible)
        builder.fmtExtensible (param.format, param.format.formatTag == floatFormatTag ? floatSubFormat : pcmSubFormat);
    else
        builder.fmt (param.format);
    ASSERT_TRUE (builder.data (frames).writeTo (file));

    SampleManager manager;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error)) << error;

    // One or two channels are stored as they are; more are stored mixed to one, as a voice
    // mixes them (ChannelMix), from the same values.
    const auto fileChannels = (int) param.format.numChannels;
    // Decides the expected shape and which comparison both loops below use. A six-channel file is
    // mixed and must come back with one channel; a stereo file keeps its two.
    const auto mixed = fileChannels > SampleManager::maxChannelsStoredApart;

    const auto* sample = sampleAt (manager, 57, 1, 1);
    ASSERT_NE (sample, nullptr);
    ASSERT_EQ (sample->buffer.getNumChannels(), mixed ? 1 : fileChannels);
    // For the row without frames this is the last check of content, as both loops then run zero
    // times.
    ASSERT_EQ (sample->buffer.getNumSamples(), param.numFrames);
    EXPECT_EQ (sample->buffer.getEncoding(), param.storedAs);
    // Exact comparison is right here: a double holds every 32-bit integer rate exactly, including
    // 2147483647.
    EXPECT_EQ (sample->sampleRate, (double) param.format.sampleRate);

    // Holds a single frame, one value per channel, with frameChannels pointing at each value. Both
    // vectors get their full size at once and never grow, so the pointers stay valid throughout.
    std::vector<float> frameValues ((size_t) fileChannels);
    std::vector<const float*> frameChannels ((size_t) fileChannels);
    for (int frame = 0; frame < param.numFrames; ++frame)
    {
        for (int channel = 0; channel < fileChannels; ++channel)
        {
            frameValues[(size_t) channel] = decodedValue (param.format, rampValue (frame, channel));
            frameChannels[(size_t) channel] = &frameValues[(size_t) channel];
            if (!mixed)
            {
                ASSERT_EQ (sample->buffer.getSample (channel, frame), frameValues[(size_t) channel])
                    << "channel " << channel << " frame " << frame;
            }
        }
        if (mixed)
        {
            // The mix reads index 0 because each channel pointer leads to just one value, that of
            // the current frame. The stored side is indexed by the frame itself.
            ASSERT_EQ (sample->buffer.getSample (0, frame), ChannelMix::monoOf (frameChannels.data(), fileChannels, 0)) << "frame " << frame;
        }
    }

    // Bit for bit what JUCE's own reader makes of the untouched file.
    juce::AudioFormatManager formats;
    // Without registered formats createReaderFor has nothing to try and returns null for any file.
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, param.numFrames);
    // Reading into a float buffer makes the reader convert integer samples itself, which yields
    // the reference the stored values must match.
    juce::AudioBuffer<float> direct ((int) reader->numChannels, param.numFrames);
    reader->read (&direct, 0, param.numFrames, 0, true, true);

    for (int frame = 0; frame < param.numFrames; ++frame)
    {
        if (!mixed)
        {
            for (int channel = 0; channel < direct.getNumChannels(); ++channel)
                ASSERT_TRUE (sameBits (sample->buffer.getSample (channel, frame), direct.getSample (channel, frame))) << "channel " << channel << " frame " << frame;
        }
        else
        {
            // Here the buffer holds the whole file, so the mix is taken at the frame's own index,
            // unlike in the loop above.
            const auto mix = ChannelMix::monoOf (direct.getArrayOfReadPointers(), direct.getNumChannels(), frame);
            ASSERT_TRUE (sameBits (sample->buffer.getSample (0, frame), mix)) << "frame " << frame;
        }
    }
}

constexpr auto storedAsInt16 = SampleBuffer::Encoding::int16;
// Takes three bytes a value, and a float's 24-bit significand holds each such integer exactly, so
// nothing is lost when it is played as a float.
constexpr auto storedAsInt24 = SampleBuffer::Encoding::int24;
constexpr auto storedAsFloat = SampleBuffer::Encoding::float32;

// The channel count is looked at before the bit depth: 24-bit stereo stays int24, but 24-bit with
// three channels becomes float. The two extensible rows expect the same encodings as the plain
// header does. The rates 1 and 2147483647 show that the loader passes on the file's rate without
// limiting it.
INSTANTIATE_TEST_SUITE_P (Kinds, SampleManagerFormatTest,
                          testing::Values (FormatCase { pcmFormat (1, 8, 8000), 301, storedAsInt16 }, // 8 bits fit 16 exactly
                                           FormatCase { pcmFormat (1, 16, 44100), 300, storedAsInt16 },
                                           FormatCase { pcmFormat (2, 16, 48000), 257, storedAsInt16 },
                                           FormatCase { pcmFormat (2, 24, 96000), 1000, storedAsInt24 },
                                           FormatCase { pcmFormat (1, 32, 22050), 99, storedAsFloat }, // 32 bits fit no float: the reader's floats
                                           FormatCase { floatFormat (2, 48000), 123, storedAsFloat },
                                           FormatCase { pcmFormat (3, 24, 44100), 77, storedAsFloat }, // a mix is made in float
                                           FormatCase { pcmFormat (6, 16, 48000), 64, storedAsFloat },
                                           FormatCase { pcmFormat (2, 24, 48000), 50, storedAsInt24, true },
                                           FormatCase { floatFormat (1, 44100), 50, storedAsFloat, true },
                                           FormatCase { pcmFormat (2, 16, 1), 5, storedAsInt16 },                                      // any rate
                                           FormatCase { pcmFormat (1, 16, 2147483647), 5, storedAsInt16 },                             // any rate
                                           FormatCase { pcmFormat (WavFileCheck::maxBytesPerFrame / 4, 32, 48000), 3, storedAsFloat }, // the largest frame the reader reads
                                           FormatCase { pcmFormat (2, 16, 44100), 0, storedAsInt16 }));                                // no frames: stored empty

// A data size of zero, or a file without a data chunk, is what the reader calls an empty file.
TEST (SampleManagerLoadTest, FileWithoutDataChunkIsStoredEmpty)
{
    TemporaryFolder folder;
    // The builder gets no data call, so the file ends after its format chunk.
    ASSERT_TRUE (WavBuilder().fmt (pcmFormat (2, 16)).writeTo (folder / "D3/a.wav"));

    SampleManager manager;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error)) << error;
    ASSERT_NE (sampleAt (manager, 50, 1, 1), nullptr);
    // A successful load can thus hold a sample without frames. A lookup that isn't null doesn't
    // mean there is a frame to read, so the length has to be checked first. The channel count
    // still comes from the format chunk.
    EXPECT_EQ (sampleAt (manager, 50, 1, 1)->buffer.getNumSamples(), 0);
    EXPECT_EQ (sampleAt (manager, 50, 1, 1)->buffer.getNumChannels(), 2);
}

// Chunks the loader does not use (metadata, odd sizes with their pad byte) do not disturb it.
TEST (SampleManagerLoadTest, OtherChunksAroundTheDataAreSkipped)
{
    TemporaryFolder folder;
    const auto format = pcmFormat (2, 24, 48000);
    // Three bytes need a pad byte after them in a WAV file. A loader that moved on by 3 instead of
    // 4 would look for the format chunk one byte too early.
    const Bytes oddText { 'a', 'b', 'c' };
    ASSERT_TRUE (WavBuilder()
                     .chunk ("LIST", oddText)
                     .fmt (format)
                     .chunk ("bext", Bytes (602, 0))
                     .data (encodeFrames (format, 100))
                     .chunk ("smpl", Bytes (60, 0))
                     .writeTo (folder / "D3/a.wav"));

    SampleManager manager;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error)) << error;
    const auto* sample = sampleAt (manager, 50, 1, 1);
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->buffer.getNumSamples(), 100);
    // The last frame's second channel sits at the very end of the data, so a wrong start offset or
    // frame size would show up in this value.
    EXPECT_EQ (sample->buffer.getSample (1, 99), decodedValue (format, rampValue (99, 1)));
}
} // namespace
