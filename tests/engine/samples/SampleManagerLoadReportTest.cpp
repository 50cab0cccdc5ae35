// The optional load report: one entry per folder that is not a note and per sample file offered,
// the progress hook before every file, and cancelling a load from it.

#include "WavBytes.h"
#include "engine/samples/SampleManager.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

using namespace testsupport;

namespace
{
using Outcome = SampleManager::LoadReport::Outcome;

/** A folder with every kind of report entry: two good files in two note folders, one text file
    named .wav, one impossible header, two folders that are not notes, a file outside any note
    folder and a file whose name is no sample file's (*.wav, *.flac, *.aif, *.aiff). */
class SampleManagerLoadReportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (writeWav (folder / "D3/D3_vel2_rr3.wav", pcmFormat (2, 24, 48000), 40));
        ASSERT_TRUE (writeWav (folder / "F#3/x.wav", pcmFormat (1, 16, 22050), 30));
        ASSERT_TRUE ((folder / "F#3/notes.wav").replaceWithText ("not audio"));
        auto badFormat = pcmFormat (2, 16);
        badFormat.numChannels = 0;
        ASSERT_TRUE (writeWav (folder / "D3/zero.wav", badFormat, 0));
        ASSERT_TRUE (writeWav (folder / "H2/h.wav", pcmFormat (1, 16), 10));
        ASSERT_TRUE ((folder / ".git").createDirectory().wasOk());
        ASSERT_TRUE (writeWav (folder / "C4.wav", pcmFormat (1, 16), 10));
        ASSERT_TRUE (writeWav (folder / "D3/D3.ogg", pcmFormat (1, 16), 10));
    }

    std::map<juce::String, const SampleManager::LoadReport::Entry*> entriesByPath() const
    {
        std::map<juce::String, const SampleManager::LoadReport::Entry*> byPath;
        for (const auto& entry : report.entries)
            byPath[entry.file.getRelativePathFrom (folder.get())] = &entry;
        return byPath;
    }

    TemporaryFolder folder;
    SampleManager manager;
    SampleManager::LoadReport report;
    juce::String error;
};

TEST_F (SampleManagerLoadReportTest, RecordsEveryFolderAndFileOffered)
{
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report)) << error;

    const auto byPath = entriesByPath();
    ASSERT_EQ (byPath.size(), 6u);
    ASSERT_EQ (report.entries.size(), 6u);

    const auto& loaded = *byPath.at ("D3/D3_vel2_rr3.wav");
    EXPECT_EQ (loaded.outcome, Outcome::loaded);
    EXPECT_EQ (loaded.key.note, 50);
    EXPECT_EQ (loaded.key.velocityLayer, 2);
    EXPECT_EQ (loaded.key.roundRobin, 3);
    EXPECT_EQ (loaded.numChannels, 2);
    EXPECT_EQ (loaded.numFrames, 40);
    EXPECT_EQ (loaded.sampleRate, 48000.0);
    EXPECT_TRUE (loaded.reason.isEmpty());

    const auto& mono = *byPath.at ("F#3/x.wav");
    EXPECT_EQ (mono.outcome, Outcome::loaded);
    EXPECT_EQ (mono.key.note, 54);
    EXPECT_EQ (mono.numChannels, 1);
    EXPECT_EQ (mono.numFrames, 30);
    EXPECT_EQ (mono.sampleRate, 22050.0);

    EXPECT_EQ (byPath.at ("F#3/notes.wav")->outcome, Outcome::noReader);
    EXPECT_EQ (byPath.at ("D3/zero.wav")->outcome, Outcome::badHeader);
    EXPECT_EQ (byPath.at ("D3/zero.wav")->reason, "zero channels");
    EXPECT_EQ (byPath.at ("D3/zero.wav")->key.note, 50); // the key its path gives, though not filed
    EXPECT_EQ (byPath.at ("H2")->outcome, Outcome::notANoteFolder);
    EXPECT_EQ (byPath.at (".git")->outcome, Outcome::notANoteFolder);

    // Entries come in the order the loader met them: a note folder's files together.
    std::vector<juce::String> folders;
    for (const auto& entry : report.entries)
    {
        const auto parent = entry.outcome == Outcome::notANoteFolder ? entry.file : entry.file.getParentDirectory();
        if (folders.empty() || folders.back() != parent.getFileName())
            folders.push_back (parent.getFileName());
    }
    EXPECT_EQ (folders.size(), 4u);
}

TEST_F (SampleManagerLoadReportTest, ALoadWithoutAReportLoadsTheSame)
{
    SampleManager plain;
    ASSERT_TRUE (plain.loadScaleFolder (folder.get(), error));
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report));

    for (const auto& [note, layer, take] : { std::tuple { 50, 2, 3 }, std::tuple { 54, 1, 1 } })
    {
        EXPECT_EQ (plain.getRoundRobinCount (note, layer), manager.getRoundRobinCount (note, layer));
        ASSERT_NE (plain.getSample ({ note, layer, take }), nullptr);
        EXPECT_EQ (plain.getSample ({ note, layer, take })->buffer.getNumSamples(), manager.getSample ({ note, layer, take })->buffer.getNumSamples());
    }
}

TEST_F (SampleManagerLoadReportTest, ProgressComesBeforeEveryFileWithTheTotal)
{
    std::vector<std::pair<int, int>> calls;
    report.onProgress = [&] (int done, int total)
    {
        calls.emplace_back (done, total);
        return true;
    };

    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report));

    // The four sample files of the two note folders; files elsewhere are never offered.
    const std::vector<std::pair<int, int>> expected { { 0, 4 }, { 1, 4 }, { 2, 4 }, { 3, 4 } };
    EXPECT_EQ (calls, expected);
}

TEST_F (SampleManagerLoadReportTest, AReportIsClearedByTheNextLoad)
{
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report));
    ASSERT_FALSE (manager.loadScaleFolder (folder / "missing", error, &report));
    EXPECT_TRUE (report.entries.empty());
}

//==============================================================================
// Cancelling at each point of the load: it fails, holds nothing, and says why.
class SampleManagerCancelTest : public SampleManagerLoadReportTest,
                                public testing::WithParamInterface<int>
{
};

TEST_P (SampleManagerCancelTest, StopsTheLoadAndLeavesNothing)
{
    const auto cancelAt = GetParam();

    // A good set first: a cancelled load must drop it too.
    TemporaryFolder earlier;
    ASSERT_TRUE (writeWav (earlier / "A3/a.wav", pcmFormat (1, 16), 5));
    ASSERT_TRUE (manager.loadScaleFolder (earlier.get(), error));

    int calls = 0;
    report.onProgress = [&] (int done, int)
    {
        ++calls;
        return done < cancelAt;
    };

    EXPECT_FALSE (manager.loadScaleFolder (folder.get(), error, &report));
    EXPECT_EQ (error, "Sample loading was cancelled");
    EXPECT_EQ (calls, cancelAt + 1);

    for (const auto& [note, layer] : { std::pair { 57, 1 }, std::pair { 50, 2 }, std::pair { 54, 1 } })
        EXPECT_EQ (manager.getRoundRobinCount (note, layer), 0);
    EXPECT_EQ (manager.getSample ({ 57, 1, 1 }), nullptr);
    EXPECT_EQ (manager.getSample ({ 50, 2, 3 }), nullptr);

    // The report tells what happened before the stop: exactly the files read until then.
    int filesReported = 0;
    for (const auto& entry : report.entries)
        if (entry.outcome != Outcome::notANoteFolder)
            ++filesReported;
    EXPECT_EQ (filesReported, cancelAt);

    // The manager is usable again afterwards.
    report.onProgress = nullptr;
    EXPECT_TRUE (manager.loadScaleFolder (folder.get(), error, &report));
}

INSTANTIATE_TEST_SUITE_P (AtEachFile, SampleManagerCancelTest, testing::Values (0, 1, 2, 3));
} // namespace
