// The sample-loader fuzzer's inputs replayed in the ordinary test run: every seed of the
// committed corpus (each a valid WAV, FLAC or AIFF kind, so it must load and play), and every
// input the fuzzer once crashed on (tests/fuzz/regressions), which must now pass its checks.

#include "FuzzLoaderCase.h"
#include "SourceFolders.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
juce::File fuzzFolder()
{
    return testsupport::testsSourceFolder().getChildFile ("fuzz");
}

juce::Array<juce::File> inputsIn (const juce::String& subFolder)
{
    auto files = fuzzFolder().getChildFile (subFolder).findChildFiles (juce::File::findFiles, true, "*");
    files.sort();
    return files;
}

fuzzloader::Outcome replay (const juce::File& input, const juce::File& work)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (input.loadFileAsData (bytes)) << input.getFullPathName();
    return fuzzloader::run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize(), work);
}

struct FuzzReplay : testing::Test
{
    testsupport::TemporaryFolder work;
};
} // namespace

TEST_F (FuzzReplay, EverySeedIsAValidSampleSetThatLoadsAndPlays)
{
    const auto seeds = inputsIn ("corpus");
    ASSERT_GE (seeds.size(), 30);

    for (const auto& seed : seeds)
    {
        const auto name = seed.getRelativePathFrom (fuzzFolder());
        const auto outcome = replay (seed, work.get());
        EXPECT_EQ (outcome.failure, "") << name;
        EXPECT_TRUE (outcome.loaded) << name;
        EXPECT_GE (outcome.samplesPlayed, 1) << name;
    }
}

TEST_F (FuzzReplay, EveryInputThatOnceBrokeTheLoaderNowPasses)
{
    for (const auto& input : inputsIn ("regressions"))
        EXPECT_EQ (replay (input, work.get()).failure, "") << input.getFileName();
}
