// The MIDI fuzzer's inputs replayed in the ordinary test run: every seed of the committed corpus
// (each a valid file, so it must be read and rendered), and every input the fuzzer once broke
// the reader with (tests/fuzz/midi/regressions), which must now pass its checks.

#include "FuzzMidiCase.h"
#include "MidiFiles.h"
#include "SourceFolders.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

namespace
{
juce::File midiFuzzFolder()
{
    return testsupport::testsSourceFolder().getChildFile ("fuzz").getChildFile ("midi");
}

juce::Array<juce::File> inputsIn (const juce::String& subFolder)
{
    auto files = midiFuzzFolder().getChildFile (subFolder).findChildFiles (juce::File::findFiles, false, "*");
    files.sort();
    return files;
}

struct MidiFuzzReplay : testing::Test
{
    void SetUp() override { ASSERT_TRUE (fuzzmidi::writeKit (scratch.get())); }

    fuzzmidi::Outcome replay (const juce::File& input) const
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (input.loadFileAsData (bytes)) << input.getFullPathName();
        return fuzzmidi::run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize(), scratch.get());
    }

    testsupport::TemporaryFolder scratch;
};
} // namespace

TEST_F (MidiFuzzReplay, EverySeedIsReadAndRendered)
{
    const auto seeds = inputsIn ("corpus");
    ASSERT_GE (seeds.size(), 10);

    for (const auto& seed : seeds)
    {
        const auto outcome = replay (seed);
        EXPECT_EQ (outcome.failure, "") << seed.getFileName();
        EXPECT_TRUE (outcome.read) << seed.getFileName();
        EXPECT_GE (outcome.blocksRendered, 1) << seed.getFileName();
    }
}

TEST_F (MidiFuzzReplay, EveryInputThatOnceBrokeTheReaderNowPasses)
{
    for (const auto& input : inputsIn ("regressions"))
        EXPECT_EQ (replay (input).failure, "") << input.getFileName();
}
