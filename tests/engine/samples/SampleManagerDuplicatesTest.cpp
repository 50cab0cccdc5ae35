// Files of one name in one note folder, saved in several formats or extensions: one of them is
// read by a fixed rule (WAV, then FLAC, then AIFF; within a format, the first name by its
// bytes), whatever order the file system lists them in, and the others are reported as
// duplicates of it, never read.

#include "AiffBytes.h"
#include "FlacBytes.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/samples/SampleManager.h"

#include <gtest/gtest.h>

#include <map>

using namespace testsupport;

namespace
{
using Outcome = SampleManager::LoadReport::Outcome;

/** A good sample file of the format its name gives; its length (100 frames more for each file
    written before it) tells which one loaded. */
Bytes sampleFileNamed (const std::string& name, int frames)
{
    const auto pcm = pcmFormat (1, 16, 44100);
    switch (SampleFileFormat::ofFileName (name).value_or (SampleFileFormat::Format::wav))
    {
        case SampleFileFormat::Format::flac:
            return flacFile (pcm, frames);
        case SampleFileFormat::Format::aiff:
            return aiffFile (pcm, frames);
        case SampleFileFormat::Format::wav:
            break;
    }
    return wavFile (pcm, frames);
}

struct DuplicatesCase
{
    const char* name;
    std::vector<std::string> files; // in D3/, written in this order
    std::string read;               // the one that loads
};

void PrintTo (const DuplicatesCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampleManagerDuplicatesTest : public testing::TestWithParam<DuplicatesCase>
{
};

TEST_P (SampleManagerDuplicatesTest, OneIsReadAndTheOthersAreDuplicatesOfIt)
{
    const auto& param = GetParam();
    TemporaryFolder folder;
    std::map<std::string, int> framesOf;
    for (size_t i = 0; i < param.files.size(); ++i)
    {
        framesOf[param.files[i]] = 100 * (int) (i + 1);
        ASSERT_TRUE (writeBytes (folder / ("D3/" + param.files[i]), sampleFileNamed (param.files[i], framesOf[param.files[i]])));
    }

    SampleManager manager;
    SampleManager::LoadReport report;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report)) << error;
    ASSERT_EQ (report.entries.size(), param.files.size());

    for (const auto& entry : report.entries)
    {
        const auto name = entry.file.getFileName().toStdString();
        EXPECT_EQ (entry.key.note, 50) << name;
        EXPECT_EQ (entry.key.velocityLayer, 1) << name;
        EXPECT_EQ (entry.key.roundRobin, 2) << name;
        EXPECT_EQ (entry.format, SampleFileFormat::ofFileName (name)) << name;

        if (name == param.read)
        {
            EXPECT_EQ (entry.outcome, Outcome::loaded) << name << ": " << entry.reason;
        }
        else
        {
            EXPECT_EQ (entry.outcome, Outcome::duplicate) << name;
            EXPECT_EQ (entry.reason.toStdString(), "the same recording as \"" + param.read + "\", which is read instead (of files named alike, WAV is read first, then FLAC, then AIFF)") << name;
            EXPECT_EQ (entry.numFrames, 0) << name;
        }
    }

    const auto* sample = manager.getSample ({ 50, 1, 2 });
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->buffer.getNumSamples(), framesOf[param.read]);
}

INSTANTIATE_TEST_SUITE_P (Rule, SampleManagerDuplicatesTest,
                          testing::Values (DuplicatesCase { "wavBeforeFlac", { "D3_vel1_rr2.flac", "D3_vel1_rr2.wav" }, "D3_vel1_rr2.wav" },
                                           DuplicatesCase { "wavBeforeAiff", { "D3_vel1_rr2.wav", "D3_vel1_rr2.aiff" }, "D3_vel1_rr2.wav" },
                                           DuplicatesCase { "flacBeforeAiff", { "D3_vel1_rr2.aif", "D3_vel1_rr2.flac" }, "D3_vel1_rr2.flac" },
                                           DuplicatesCase { "allThree", { "rr2.AIFF", "rr2.Flac", "rr2.WAV" }, "rr2.WAV" },
                                           DuplicatesCase { "aifBeforeAiff", { "rr2.aiff", "rr2.aif" }, "rr2.aif" },
                                           DuplicatesCase { "upperCaseExtensionFirst", { "rr2.wav", "rr2.WAV", "rr2.Wav" }, "rr2.WAV" }));

// Only the extension may differ: names that differ elsewhere, even only in letter case, are
// different recordings (and when their tags give one key, the later one read replaces the
// earlier, as ever).
TEST (SampleManagerDuplicatesTest, NamesThatDifferBeforeTheExtensionAreNoDuplicates)
{
    TemporaryFolder folder;
    for (const auto* name : { "D3_vel1_rr1.wav", "d3_vel1_rr1.flac", "D3_vel1_rr1.wav.aiff", "D3_vel1_rr2.flac" })
        ASSERT_TRUE (writeBytes (folder / (juce::String ("D3/") + name), sampleFileNamed (name, 50)));

    SampleManager manager;
    SampleManager::LoadReport report;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report)) << error;
    ASSERT_EQ (report.entries.size(), 4u);
    for (const auto& entry : report.entries)
        EXPECT_EQ (entry.outcome, Outcome::loaded) << entry.path << ": " << entry.reason;
}

// The rule reads names only: the duplicate is not read even when the file preferred to it is
// broken, so which file plays never depends on what is inside the files.
TEST (SampleManagerDuplicatesTest, ADuplicateOfABrokenFileIsNotReadEither)
{
    TemporaryFolder folder;
    ASSERT_TRUE (writeText (folder / "D3/take_rr2.wav", "not audio"));
    ASSERT_TRUE (writeBytes (folder / "D3/take_rr2.flac", sampleFileNamed ("take_rr2.flac", 50)));
    ASSERT_TRUE (writeBytes (folder / "E3/take.flac", sampleFileNamed ("take.flac", 50)));

    SampleManager manager;
    SampleManager::LoadReport report;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report)) << error;

    std::map<juce::String, Outcome> outcomes;
    for (const auto& entry : report.entries)
        outcomes[entry.file.getFileName()] = entry.outcome;
    EXPECT_EQ (outcomes["take_rr2.wav"], Outcome::noReader);
    EXPECT_EQ (outcomes["take_rr2.flac"], Outcome::duplicate);
    EXPECT_EQ (outcomes["take.flac"], Outcome::loaded);
    EXPECT_EQ (manager.getRoundRobinCount (50, 1), 0);
}
} // namespace
