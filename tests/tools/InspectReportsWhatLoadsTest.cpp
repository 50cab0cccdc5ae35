// The inspector's report against what the instrument's loader really files, key by key, for
// the names that have surprised readers of the folder format: numbers far beyond an int,
// repeated and upper-case tags, tags inside words, sharps and lower-case note folders.

#include "FolderInspector.h"
#include "InspectionPrinter.h"
#include "MidiFiles.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/samples/SampleManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <sstream>

using namespace testsupport;

namespace
{
constexpr int intMax = std::numeric_limits<int>::max();

struct NamingCase
{
    const char* name;
    const char* path;                      // inside the scale folder
    std::optional<SampleManager::Key> key; // where the file must be filed; none: not loaded
    const char* warningText = nullptr;     // a text some warning must hold, if any
};

std::ostream& operator<< (std::ostream& os, const NamingCase& c)
{
    return os << c.name << " (" << c.path << ")";
}

const std::vector<NamingCase> namingCases {
    { "TakeBeyondIntSaturates", "D3/hit_rr99999999999999999999.wav", SampleManager::Key { 50, 1, intMax }, "takes 1-2147483646" },
    { "TakeJustBeyondIntSaturates", "D3/hit_rr2147483648.wav", SampleManager::Key { 50, 1, intMax } },
    { "LayerThatWouldWrapToTwoSaturates", "D3/hit_vel4294967298.wav", SampleManager::Key { 50, intMax, 1 }, "layer 2147483647 is loaded but never played" },
    { "LargestIntIsKept", "D3/hit_vel3_rr2147483647.wav", SampleManager::Key { 50, 3, intMax } },
    { "OnlyTheFirstOfRepeatedTagsCounts", "D3/hit_vel2_vel3_rr4_rr1.wav", SampleManager::Key { 50, 2, 4 } },
    { "UpperCaseTags", "D3/HIT_VEL3_RR2.wav", SampleManager::Key { 50, 3, 2 } },
    { "MixedCaseTags", "D3/hit_rR3_Vel2.wav", SampleManager::Key { 50, 2, 3 } },
    { "LeadingZeros", "D3/hit_vel002_rr0007.wav", SampleManager::Key { 50, 2, 7 } },
    { "ZeroMeansOne", "D3/hit_vel0_rr0.wav", SampleManager::Key { 50, 1, 1 } },
    { "TagWithoutDigitsHidesALaterOne", "D3/hit_rr_rr5.wav", SampleManager::Key { 50, 1, 1 }, "is not followed directly by digits, so its take is 1" },
    { "TagInsideAWordDecides", "D3/Level2_vel3.wav", SampleManager::Key { 50, 2, 1 }, "read from there as 2" },
    { "HugeNumberInsideAWord", "D3/Level99999999999_vel1.wav", SampleManager::Key { 50, intMax, 1 }, "read from there as 2147483647" },
    { "SharpFolder", "F#3/hit_vel1.wav", SampleManager::Key { 54, 1, 1 } },
    { "LowerCaseSharpFolder", "f#3/hit.wav", SampleManager::Key { 54, 1, 1 } },
    { "LowerCaseFolder", "d3/hit_rr2.wav", SampleManager::Key { 50, 1, 2 } },
    { "LowerCaseSharpLowOctave", "a#-1/hit.wav", SampleManager::Key { 10, 1, 1 } },
    { "HighestOctaveThatFitsAnInt", "C178956969/hit.wav", SampleManager::Key { 2147483640, 1, 1 }, "is above MIDI note 127" },
    { "OctaveBeyondIntIsNoNote", "C178956970/hit.wav", std::nullopt },
    { "HugeOctaveIsNoNote", "D99999999999999999999/hit.wav", std::nullopt },
};

class InspectReportsWhatLoads : public testing::TestWithParam<NamingCase>
{
};
} // namespace

TEST_P (InspectReportsWhatLoads, KeyByKey)
{
    const auto& row = GetParam();
    const TemporaryFolder scratch;
    constexpr int frames = 321; // tells this file's sample apart from any other
    writeToneWav (scratch / row.path, frames);

    const auto result = FolderInspector::inspect (scratch.get());

    SampleManager manager;
    juce::String error;
    const auto loaded = manager.loadScaleFolder (scratch.get(), error);
    EXPECT_EQ (result.loaded, loaded);
    EXPECT_EQ (result.error, error);

    if (!row.key.has_value())
    {
        EXPECT_FALSE (loaded);
        EXPECT_TRUE (result.notes.empty());
        ASSERT_EQ (result.skipped.size(), 1u);
        EXPECT_EQ (result.skipped[0].reason, FolderInspector::SkipReason::notANoteFolder);
        return;
    }

    const auto& key = *row.key;
    ASSERT_TRUE (loaded) << error;

    // What the loader filed: the sample of this very file under the expected key.
    const auto* sample = manager.getSample ({ key.note, key.velocityLayer, key.roundRobin });
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->buffer.getNumSamples(), frames);
    EXPECT_EQ (manager.getRoundRobinCount (key.note, key.velocityLayer), key.roundRobin);

    // What the inspector reports: the same file under the same key.
    ASSERT_EQ (result.filesLoaded, 1);
    ASSERT_EQ (result.notes.size(), 1u);
    const auto& note = result.notes[0];
    EXPECT_EQ (note.note, key.note);
    ASSERT_EQ (note.layers.size(), 1u);
    EXPECT_EQ (note.layers[0].layer, key.velocityLayer);
    EXPECT_EQ (note.layers[0].takes, std::vector<int> { key.roundRobin });
    ASSERT_EQ (note.layers[0].files.size(), 1u);
    EXPECT_EQ (note.layers[0].files[0].key.note, key.note);
    EXPECT_EQ (note.layers[0].files[0].key.velocityLayer, key.velocityLayer);
    EXPECT_EQ (note.layers[0].files[0].key.roundRobin, key.roundRobin);
    EXPECT_EQ (note.layers[0].files[0].numFrames, frames);

    // And in the printed report and the JSON, the same numbers.
    std::ostringstream text;
    InspectionPrinter::printText (result, text);
    const juce::String report (text.str());
    EXPECT_TRUE (report.contains (juce::String (key.note) + "  ")) << report;
    EXPECT_TRUE (report.contains ("layer " + juce::String (key.velocityLayer) + ": take " + juce::String (key.roundRobin))) << report;

    const auto json = juce::JSON::parse (InspectionPrinter::toJson (result));
    EXPECT_EQ ((int) json["notes"][0]["note"], key.note);
    EXPECT_EQ ((int) json["notes"][0]["layers"][0]["layer"], key.velocityLayer);
    EXPECT_EQ ((int) json["notes"][0]["layers"][0]["files"][0]["take"], key.roundRobin);

    if (row.warningText != nullptr)
    {
        juce::StringArray messages;
        for (const auto& w : result.warnings)
            messages.add (w.message);
        EXPECT_TRUE (messages.joinIntoString ("\n").contains (row.warningText)) << messages.joinIntoString ("\n");
    }
}

INSTANTIATE_TEST_SUITE_P (AwkwardNames, InspectReportsWhatLoads, testing::ValuesIn (namingCases),
                          [] (const testing::TestParamInfo<NamingCase>& info)
                          { return std::string (info.param.name); });

// Several files in one layer with take numbers far apart: the takes that never play and the ones
// missing are reported as runs, as the loader counts them, however large the numbers.
TEST (InspectReportsWhatLoads, TakesFarApartAreReportedAsRuns)
{
    const TemporaryFolder scratch;
    for (const auto* name : { "D3/a_vel1_rr1.wav", "D3/a_vel1_rr2.wav", "D3/a_vel1_rr5.wav",
                              "D3/a_vel2_rr1.wav", "D3/a_vel2_rr4000000000.wav", "D3/a_vel3_rr1.wav" })
        writeToneWav (scratch / name, 64);

    const auto result = FolderInspector::inspect (scratch.get());
    ASSERT_TRUE (result.loaded);

    SampleManager manager;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (scratch.get(), error));
    EXPECT_EQ (manager.getRoundRobinCount (50, 1), 5);
    EXPECT_EQ (manager.getRoundRobinCount (50, 2), intMax);

    juce::StringArray messages;
    for (const auto& w : result.warnings)
        messages.add (w.message);
    const auto all = messages.joinIntoString ("\n");

    EXPECT_TRUE (all.contains ("layer 1 has no takes 3-4 (layer 1's highest take is 5)")) << all;
    EXPECT_TRUE (all.contains ("layer 2: take 2147483647 is never played")) << all;
    EXPECT_TRUE (all.contains ("layer 2 has no takes 2-5 ")) << all;
    EXPECT_TRUE (all.contains ("layer 3 has no takes 2-5 ")) << all;
}
