// The same notes recorded as WAV, FLAC and AIFF files load to identical samples: the same
// channels, length and rate, and the same values bit for bit. The FLAC and AIFF files are made
// from the WAV files by Debian's own encoders (flac, sox), as a player converting a set would
// make them; AIFF-C encodings sox does not write are assembled byte by byte.

#include "AiffBytes.h"
#include "ExternalPrograms.h"
#include "FlacBytes.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/samples/SampleManager.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testsupport;

namespace
{
using Format = SampleFileFormat::Format;

// Two notes per set, each with its own values, in two layers.
struct Note
{
    const char* path; // without its extension
    SampleManager::Key key;
    SampleValue value;
};

std::vector<Note> notesOf (int numFrames, double rate)
{
    return { { "D3/D3_vel1_rr1", { 50, 1, 1 }, rampValue },
             { "E3/E3_vel2_rr3", { 52, 2, 3 }, decayingSine (440.0, rate, 0.8, numFrames, 3.0) } };
}

struct Loaded
{
    SampleManager manager;
    SampleManager::LoadReport report;
};

void load (const juce::File& folder, Loaded& loaded)
{
    juce::String error;
    ASSERT_TRUE (loaded.manager.loadScaleFolder (folder, error, &loaded.report)) << error;
}

/** Every note of the expected set is held by both managers, bit for bit the same. */
void expectSameSamples (const SampleManager& expected, const SampleManager& actual, const std::vector<Note>& notes, const char* what)
{
    for (const auto& note : notes)
    {
        const auto* want = expected.getSample ({ note.key.note, note.key.velocityLayer, note.key.roundRobin });
        const auto* got = actual.getSample ({ note.key.note, note.key.velocityLayer, note.key.roundRobin });
        ASSERT_NE (want, nullptr) << note.path;
        ASSERT_NE (got, nullptr) << what << ": " << note.path;
        ASSERT_EQ (got->buffer.getNumChannels(), want->buffer.getNumChannels()) << what << ": " << note.path;
        ASSERT_EQ (got->buffer.getNumSamples(), want->buffer.getNumSamples()) << what << ": " << note.path;
        EXPECT_EQ (got->sampleRate, want->sampleRate) << what << ": " << note.path;
        // Kept at the same precision, as the same values.
        ASSERT_EQ (got->buffer.getEncoding(), want->buffer.getEncoding()) << what << ": " << note.path;

        const auto bytes = (size_t) SampleBuffer::bytesPerValue (want->buffer.getEncoding()) * (size_t) want->buffer.getNumSamples();
        for (int channel = 0; channel < want->buffer.getNumChannels(); ++channel)
            EXPECT_EQ (std::memcmp (got->buffer.getChannelData (channel), want->buffer.getChannelData (channel), bytes), 0)
                << what << ": " << note.path << ", channel " << channel;
    }
}

void expectEveryFileLoadedAs (const SampleManager::LoadReport& report, Format format, size_t count)
{
    ASSERT_EQ (report.entries.size(), count);
    for (const auto& entry : report.entries)
    {
        EXPECT_EQ (entry.outcome, SampleManager::LoadReport::Outcome::loaded) << entry.path << ": " << entry.reason;
        EXPECT_EQ (entry.format, format) << entry.path;
    }
}

//==============================================================================
struct EncoderCase
{
    const char* name;
    int channels;
    int bits;
    int rate;
    int frames;
};

void PrintTo (const EncoderCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampleFormatsFromEncodersTest : public testing::TestWithParam<EncoderCase>
{
};

TEST_P (SampleFormatsFromEncodersTest, WavFlacAndAiffOfTheSameNotesLoadTheSame)
{
    const auto& param = GetParam();
    for (const auto* program : { "flac", "sox" })
        if (!findProgram (program).existsAsFile())
            GTEST_SKIP() << program << " is not installed (scripts/setup.sh --test installs it)";

    const auto format = pcmFormat (param.channels, param.bits, param.rate);
    const auto notes = notesOf (param.frames, param.rate);

    TemporaryFolder wavSet, flacSet, aiffSet;
    for (const auto& note : notes)
    {
        const auto wav = wavSet / (juce::String (note.path) + ".wav");
        ASSERT_TRUE (writeWav (wav, format, param.frames, note.value));

        // No dither (-D): sox copies the values as they are. flac needs to be told that a WAV
        // file of more than two channels without a channel mask is meant as it is.
        const auto aiff = aiffSet / (juce::String (note.path) + ".aiff");
        ASSERT_TRUE (aiff.getParentDirectory().createDirectory().wasOk());
        const auto sox = runProgram ({ "sox", "-D", wav.getFullPathName(), "-t", "aiff", aiff.getFullPathName() });
        ASSERT_TRUE (sox.ran && sox.exitCode == 0) << sox.output;

        const auto flacFile = flacSet / (juce::String (note.path) + ".flac");
        ASSERT_TRUE (flacFile.getParentDirectory().createDirectory().wasOk());
        const auto flac = runProgram ({ "flac", "--silent", "--force", "--channel-map=none", "-o", flacFile.getFullPathName(), wav.getFullPathName() });
        ASSERT_TRUE (flac.ran && flac.exitCode == 0) << flac.output;
    }

    Loaded fromWav, fromFlac, fromAiff;
    load (wavSet.get(), fromWav);
    load (flacSet.get(), fromFlac);
    load (aiffSet.get(), fromAiff);
    expectEveryFileLoadedAs (fromFlac.report, Format::flac, notes.size());
    expectEveryFileLoadedAs (fromAiff.report, Format::aiff, notes.size());
    expectSameSamples (fromWav.manager, fromFlac.manager, notes, "FLAC");
    expectSameSamples (fromWav.manager, fromAiff.manager, notes, "AIFF");
}

INSTANTIATE_TEST_SUITE_P (Kinds, SampleFormatsFromEncodersTest,
                          testing::Values (EncoderCase { "mono8", 1, 8, 22050, 301 },
                                           EncoderCase { "mono16", 1, 16, 44100, 1000 },
                                           EncoderCase { "stereo24SeveralBlocks", 2, 24, 48000, 9000 },
                                           EncoderCase { "stereo32", 2, 32, 96000, 700 },
                                           EncoderCase { "fourChannelsMixed", 4, 16, 48000, 500 },
                                           EncoderCase { "sixChannelsMixed", 6, 24, 44100, 300 }));

//==============================================================================
// The AIFF-C encodings JUCE's reader decodes, assembled here: sox writes no "sowt" files, and
// its float files pass through its 32-bit integers, which round small values. Each loads as the
// WAV file of the same values.
struct AiffCase
{
    const char* name;
    int channels;
    int bits;
    bool isFloat;
    AiffEncoding encoding;
};

void PrintTo (const AiffCase& c, std::ostream* os)
{
    *os << c.name;
}

class AiffEncodingsTest : public testing::TestWithParam<AiffCase>
{
};

TEST_P (AiffEncodingsTest, LoadsAsTheWavFileOfTheSameValues)
{
    const auto& param = GetParam();
    const auto format = param.isFloat ? floatFormat (param.channels, 32000) : pcmFormat (param.channels, param.bits, 32000);
    constexpr int frames = 250;
    const auto notes = notesOf (frames, 32000);

    TemporaryFolder wavSet, aiffSet;
    for (const auto& note : notes)
    {
        ASSERT_TRUE (writeWav (wavSet / (juce::String (note.path) + ".wav"), format, frames, note.value));
        ASSERT_TRUE (writeBytes (aiffSet / (juce::String (note.path) + ".aif"), aiffFile (format, frames, param.encoding, note.value)));
    }

    Loaded fromWav, fromAiff;
    load (wavSet.get(), fromWav);
    load (aiffSet.get(), fromAiff);
    expectEveryFileLoadedAs (fromAiff.report, Format::aiff, notes.size());
    expectSameSamples (fromWav.manager, fromAiff.manager, notes, param.name);
}

INSTANTIATE_TEST_SUITE_P (Encodings, AiffEncodingsTest,
                          testing::Values (AiffCase { "aiff8", 1, 8, false, AiffEncoding::bigEndian },
                                           AiffCase { "aiff24Stereo", 2, 24, false, AiffEncoding::bigEndian },
                                           AiffCase { "aiff32", 1, 32, false, AiffEncoding::bigEndian },
                                           AiffCase { "sowt8", 1, 8, false, AiffEncoding::littleEndian },
                                           AiffCase { "sowt16Stereo", 2, 16, false, AiffEncoding::littleEndian },
                                           AiffCase { "sowt24", 1, 24, false, AiffEncoding::littleEndian },
                                           AiffCase { "sowt32ThreeChannels", 3, 32, false, AiffEncoding::littleEndian },
                                           AiffCase { "fl32Mono", 1, 32, true, AiffEncoding::float32 }));

//==============================================================================
// One folder may mix the formats, note by note and take by take.
TEST (SampleFormatsTest, OneFolderMayHoldAllThreeFormats)
{
    const auto format = pcmFormat (2, 16, 44100);
    TemporaryFolder folder;
    ASSERT_TRUE (writeWav (folder / "D3/D3_vel1_rr1.wav", format, 100));
    ASSERT_TRUE (writeBytes (folder / "D3/D3_vel1_rr2.FLAC", flacFile (format, 200)));
    ASSERT_TRUE (writeBytes (folder / "E3/E3_vel1_rr1.Aiff", aiffFile (format, 300)));
    ASSERT_TRUE (writeBytes (folder / "F3/F3_vel3_rr1.aif", aiffFile (format, 400, AiffEncoding::littleEndian)));

    Loaded loaded;
    load (folder.get(), loaded);
    ASSERT_EQ (loaded.report.entries.size(), 4u);

    const std::tuple<int, int, int, int> expected[] { { 50, 1, 1, 100 }, { 50, 1, 2, 200 }, { 52, 1, 1, 300 }, { 53, 3, 1, 400 } };
    for (const auto& [note, layer, take, frames] : expected)
    {
        const auto* sample = loaded.manager.getSample ({ note, layer, take });
        ASSERT_NE (sample, nullptr) << note << " " << layer << " " << take;
        EXPECT_EQ (sample->buffer.getNumSamples(), frames);
        EXPECT_EQ (sample->buffer.getNumChannels(), 2);
        EXPECT_EQ (sample->buffer.getSample (1, 10), decodedValue (format, rampValue (10, 1)));
    }
    EXPECT_EQ (loaded.manager.getRoundRobinCount (50, 1), 2);
}
} // namespace
