// Decoding a folder's files on several threads gives exactly the serial load: the same samples
// bit for bit, the same report in the same order, the same budget decisions and the same
// cancellation, however many threads decode.

#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/samples/SampleManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>

using namespace testsupport;

namespace
{
using Outcome = SampleManager::LoadReport::Outcome;

struct Load
{
    bool ok = false;
    juce::String error;
    SampleManager::LoadReport report;
};

/** A folder of every kind of file, more of them than the pool keeps in flight: formats from
    8-bit mono to float and four channels (mixed to one as they are stored), float files with
    NaN and infinities, files that replace earlier ones of the same key, headers that are
    impossible, text posing as WAV, a folder that is no note and a name that is not UTF-8. */
class SampleManagerParallelLoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::Random random (20261217);
        const WavFormat formats[] = { pcmFormat (1, 16, 48000), pcmFormat (2, 24, 44100), pcmFormat (1, 8, 22050),
                                      floatFormat (2, 48000), pcmFormat (4, 16, 48000), pcmFormat (2, 32, 96000) };
        const char* const notes[] = { "C3", "D3", "E3", "F#3", "G3", "A3", "B3", "C#4" };

        for (const auto* note : notes)
        {
            for (int file = 0; file < 5; ++file)
            {
                const auto& format = formats[(size_t) random.nextInt ((int) std::size (formats))];
                const auto frames = 1 + random.nextInt (3000);
                // Two takes share a key in every folder ("rr1" and no tag at all): the later one
                // in the listing replaces the earlier.
                const auto name = juce::String (note) + "/" + juce::String (note) + "_vel" + juce::String (1 + file % 2) + (file == 4 ? juce::String() : "_rr" + juce::String (1 + file / 2)) + ".wav";
                const auto seed = random.nextInt();
                ASSERT_TRUE (writeWav (folder / name, format, frames, [seed] (int frame, int channel)
                                       { return std::sin (0.001 * seed + 0.05 * frame + channel) * 0.9; }));
            }
        }

        std::vector<float> wild (400, 0.25f);
        wild[3] = std::numeric_limits<float>::quiet_NaN();
        wild[10] = std::numeric_limits<float>::infinity();
        wild[11] = -1.0e38f;
        folder.write ("D3/D3_rr9.wav", WavBuilder().fmt (floatFormat (2)).data (floatBytes (wild)).bytes());

        auto noChannels = pcmFormat (2, 16);
        noChannels.numChannels = 0;
        ASSERT_TRUE (writeWav (folder / "E3/E3_rr7.wav", noChannels, 10));
        ASSERT_TRUE ((folder / "G3/notes.wav").replaceWithText ("not audio"));
        ASSERT_TRUE ((folder / "Z-notes").createDirectory().wasOk());
        folder.writeBytesAt ("A3/bad\xff"
                             "name.wav",
                             wavFile (pcmFormat (1, 16), 10));
    }

    Load load (int threads, juce::int64 budget, int cancelBeforeFile = -1)
    {
        SampleManager manager;
        manager.setDecodeThreads (threads);
        manager.setMemoryBudget (budget);

        Load result;
        if (cancelBeforeFile >= 0)
            result.report.onProgress = [cancelBeforeFile] (int done, int)
            { return done < cancelBeforeFile; };

        result.ok = manager.loadScaleFolder (folder.get(), result.error, &result.report);
        samplesOf (manager, result.report);
        return result;
    }

    /** The samples the manager holds for every key the report names, as flat copies. */
    void samplesOf (const SampleManager& manager, const SampleManager::LoadReport& report)
    {
        lastSamples.clear();
        lastCounts.clear();
        for (const auto& entry : report.entries)
        {
            const auto& key = entry.key;
            lastCounts.push_back (manager.getRoundRobinCount (key.note, key.velocityLayer));

            const auto* sample = manager.getSample ({ key.note, key.velocityLayer, key.roundRobin });
            std::vector<float> flat;
            if (sample != nullptr)
            {
                flat.push_back ((float) sample->sampleRate);
                flat.push_back ((float) sample->buffer.getNumChannels());
                flat.push_back ((float) sample->buffer.getEncoding());
                for (int channel = 0; channel < sample->buffer.getNumChannels(); ++channel)
                    for (int frame = 0; frame < sample->buffer.getNumSamples(); ++frame)
                        flat.push_back (sample->buffer.getSample (channel, frame));
            }
            lastSamples.push_back (std::move (flat));
        }
    }

    static void expectSameReport (const Load& expected, const Load& actual, int threads)
    {
        SCOPED_TRACE ("decoded on " + std::to_string (threads) + " threads");
        EXPECT_EQ (actual.ok, expected.ok);
        EXPECT_EQ (actual.error, expected.error);
        ASSERT_EQ (actual.report.entries.size(), expected.report.entries.size());

        for (size_t i = 0; i < expected.report.entries.size(); ++i)
        {
            const auto& want = expected.report.entries[i];
            const auto& got = actual.report.entries[i];
            SCOPED_TRACE (want.path);
            EXPECT_EQ (got.path, want.path);
            EXPECT_EQ (got.file, want.file);
            EXPECT_EQ (got.outcome, want.outcome);
            EXPECT_EQ (got.key.note, want.key.note);
            EXPECT_EQ (got.key.velocityLayer, want.key.velocityLayer);
            EXPECT_EQ (got.key.roundRobin, want.key.roundRobin);
            EXPECT_EQ (got.numChannels, want.numChannels);
            EXPECT_EQ (got.numFrames, want.numFrames);
            EXPECT_EQ (got.sampleRate, want.sampleRate);
            EXPECT_EQ (got.reason, want.reason);
        }
    }

    TemporaryFolder folder;
    std::vector<std::vector<float>> lastSamples;
    std::vector<int> lastCounts;
};

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}

// With room for everything, and with a budget that runs out part way (so that files are skipped,
// and a file that replaces an earlier one gives that one's memory back to the ones after it).
TEST_F (SampleManagerParallelLoadTest, EveryThreadCountGivesTheSerialLoad)
{
    for (const juce::int64 budget : { (juce::int64) 1 << 30, (juce::int64) 150'000 })
    {
        SCOPED_TRACE ("budget " + std::to_string (budget));
        const auto serial = load (1, budget);
        const auto serialSamples = lastSamples;
        const auto serialCounts = lastCounts;
        ASSERT_TRUE (serial.ok) << serial.error;

        std::set<Outcome> outcomes;
        std::set<std::tuple<int, int, int>> loadedKeys;
        int replaced = 0;
        for (const auto& entry : serial.report.entries)
        {
            outcomes.insert (entry.outcome);
            if (entry.outcome == Outcome::loaded && !loadedKeys.insert ({ entry.key.note, entry.key.velocityLayer, entry.key.roundRobin }).second)
                ++replaced;
        }
        EXPECT_GT (replaced, 0);
        for (const auto outcome : { Outcome::badHeader, Outcome::noReader, Outcome::notANoteFolder, Outcome::nameNotUtf8 })
            EXPECT_EQ (outcomes.count (outcome), 1u) << "no entry of outcome " << (int) outcome;
        if (budget < 1'000'000)
        {
            EXPECT_TRUE (outcomes.count (Outcome::overBudget));
        }

        for (const int threads : { 2, 3, 8 })
        {
            const auto parallel = load (threads, budget);
            expectSameReport (serial, parallel, threads);
            EXPECT_EQ (lastCounts, serialCounts);
            ASSERT_EQ (lastSamples.size(), serialSamples.size());
            for (size_t i = 0; i < serialSamples.size(); ++i)
                EXPECT_TRUE (sameBits (lastSamples[i], serialSamples[i])) << serial.report.entries[i].path << " on " << threads << " threads";
        }
    }
}

// Stopped before its n-th file, a load on many threads reports exactly the entries before it
// (files already decoding are waited for, none after them is started) and keeps no samples.
TEST_F (SampleManagerParallelLoadTest, ACancelledLoadReportsWhatTheSerialOneReports)
{
    for (const int stopBefore : { 0, 1, 7, 29 })
    {
        SCOPED_TRACE ("stopped before file " + std::to_string (stopBefore));
        const auto serial = load (1, (juce::int64) 1 << 30, stopBefore);
        EXPECT_FALSE (serial.ok);
        EXPECT_EQ (serial.error, "Sample loading was cancelled");

        const auto parallel = load (4, (juce::int64) 1 << 30, stopBefore);
        expectSameReport (serial, parallel, 4);
        for (const auto& samples : lastSamples)
            EXPECT_TRUE (samples.empty());
    }
}

} // namespace
