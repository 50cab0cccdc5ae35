// Choosing the velocity layer and take of each hit, and finding its sample: the note mapping
// together with the sample library, loaded from WAV files the way the engine uses them.

#include "engine/NoteMapping.h"
#include "WavBytes.h"
#include "engine/samples/SampleManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace testsupport;

namespace
{
using Choice = std::tuple<int, int, int>; // note, velocity layer, take

// As a tuple, all three fields are compared in one check.
Choice asTuple (const NoteMapping::Selection& selection)
{
    return { selection.note, selection.velocityLayer, selection.roundRobin };
}

/** Files whose length names their key: 1000 * layer + take frames. */
int framesFor (int layer, int take)
{
    // Layer 2, take 5 gives 2005 frames. The keys stay distinct as long as takes are below 1000.
    return 1000 * layer + take;
}

// A failed ASSERT leaves only this helper, not the test that called it, and it needs the void
// return type.
void writeTakes (const TemporaryFolder& folder, const juce::String& noteFolder, int layer, std::initializer_list<int> takes)
{
    for (const auto take : takes)
        ASSERT_TRUE (writeWav (folder / (noteFolder + "/hit_vel" + juce::String (layer) + "_rr" + juce::String (take) + ".wav"),
                               pcmFormat (1, 16), framesFor (layer, take)));
}

/** The key of the sample a selection finds, from its length; (0, 0) when there is none. */
std::pair<int, int> sampleKey (const SampleManager::SampleData* sample)
{
    if (sample == nullptr)
        return { 0, 0 };

    // Undoes framesFor: 2005 frames give layer 2 and take 5. This relies on the library keeping
    // the file's frame count. Layers and takes start at 1 here, so (0, 0) cannot be the key of a
    // real file.
    const auto frames = sample->buffer.getNumSamples();
    return { frames / 1000, frames % 1000 };
}

/** One hit as the engine makes it: the count of layer 1, then select, then getSample. */
struct Hit
{
    NoteMapping::Selection selection;
    std::pair<int, int> sample;
};

Hit hit (NoteMapping& mapping, const SampleManager& samples, int note, float velocity)
{
    // The count is that of layer 1 even when the velocity picks another layer, so a take can be
    // selected that the chosen layer lacks; getSample then has to settle it.
    const auto selection = mapping.select (note, velocity, samples.getRoundRobinCount (note, 1));
    return { selection, sampleKey (samples.getSample (selection)) };
}

//==============================================================================
// The worked example: note 62 with takes 1-4 in layer 1, 1-2 in layer 2 and 1 in layer 3.
struct ExampleHit
{
    float velocity;
    Choice selection;
    std::pair<int, int> sampleReturned; // layer, take
};

// The count is 4 throughout, so the six hits select takes 1, 2, 3, 4, 1, 2 whatever their layer.
// The third hit asks for take 3 of layer 3, which has only take 1, and so gets (3, 1); the fourth
// asks for take 4 of layer 2 and gets (2, 1).
TEST (NoteMappingTest, WorkedExampleHoldsHitByHit)
{
    TemporaryFolder folder;
    writeTakes (folder, "D4", 1, { 1, 2, 3, 4 });
    writeTakes (folder, "D4", 2, { 1, 2 });
    writeTakes (folder, "D4", 3, { 1 });

    SampleManager samples;
    juce::String error;
    ASSERT_TRUE (samples.loadScaleFolder (folder.get(), error)) << error;
    ASSERT_EQ (samples.getRoundRobinCount (62, 1), 4);

    const ExampleHit hits[] {
        { 0.2f, { 62, 1, 1 }, { 1, 1 } },
        { 0.5f, { 62, 2, 2 }, { 2, 2 } },
        { 0.9f, { 62, 3, 3 }, { 3, 1 } },
        { 0.6f, { 62, 2, 4 }, { 2, 1 } },
        { 0.3f, { 62, 1, 1 }, { 1, 1 } },
        { 0.75f, { 62, 3, 2 }, { 3, 1 } },
    };

    NoteMapping mapping;
    for (size_t i = 0; i < std::size (hits); ++i)
    {
        const auto result = hit (mapping, samples, 62, hits[i].velocity);
        EXPECT_EQ (asTuple (result.selection), hits[i].selection) << "hit " << i + 1;
        EXPECT_EQ (result.sample, hits[i].sampleReturned) << "hit " << i + 1;
    }
}

//==============================================================================
struct LayerCase
{
    float velocity;
    int layer;
};

class NoteMappingLayerTest : public testing::TestWithParam<LayerCase>
{
};

// The nextafter values are the largest floats below 0.4 and 0.75, so each threshold is checked
// from both sides with no gap between. Velocities outside 0 to 1 are expected to land in the outer
// layers.
TEST_P (NoteMappingLayerTest, ThresholdsBelongToTheUpperLayer)
{
    NoteMapping mapping;
    EXPECT_EQ (mapping.select (60, GetParam().velocity, 1).velocityLayer, GetParam().layer) << GetParam().velocity;
}

INSTANTIATE_TEST_SUITE_P (Velocities, NoteMappingLayerTest,
                          testing::Values (LayerCase { std::nextafter (0.4f, 0.0f), 1 }, LayerCase { 0.4f, 2 },
                                           LayerCase { std::nextafter (0.75f, 0.0f), 2 }, LayerCase { 0.75f, 3 },
                                           LayerCase { (float) 0.39999999999, 2 }, // the single-precision 0.4
                                           LayerCase { 0.0f, 1 }, LayerCase { 1.0f, 3 }, LayerCase { 1.5f, 3 },
                                           LayerCase { -0.2f, 1 }, LayerCase { 0.85f, 3 }));

//==============================================================================
TEST (NoteMappingTest, TakesCycleFromOne)
{
    NoteMapping mapping;
    std::vector<int> takes;
    for (int i = 0; i < 7; ++i)
        takes.push_back (mapping.select (50, 0.5f, 3).roundRobin);

    EXPECT_EQ (takes, (std::vector<int> { 1, 2, 3, 1, 2, 3, 1 }));

    // With a single take the cycle has nowhere to go: every hit gives take 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (mapping.select (51, 0.5f, 1).roundRobin, 1);
}

TEST (NoteMappingTest, ACountOfZeroGivesTakeOneAndDoesNotAdvance)
{
    NoteMapping mapping;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (asTuple (mapping.select (55, 0.2f, 0)), (Choice { 55, 1, 1 }));

    // The counter was created at 0 and stayed there.
    EXPECT_EQ (mapping.select (55, 0.2f, 3).roundRobin, 1);
    // A second hit shows that the counter moves again once there is a count; the first alone would
    // also pass with a stuck counter.
    EXPECT_EQ (mapping.select (55, 0.2f, 3).roundRobin, 2);
}

TEST (NoteMappingTest, NotesCycleIndependently)
{
    NoteMapping mapping;
    std::vector<int> a, b;
    // The hits alternate between the notes, so a counter shared by both would disturb each
    // sequence.
    for (int i = 0; i < 4; ++i)
    {
        a.push_back (mapping.select (50, 0.5f, 3).roundRobin);
        b.push_back (mapping.select (57, 0.5f, 2).roundRobin);
    }

    EXPECT_EQ (a, (std::vector<int> { 1, 2, 3, 1 }));
    EXPECT_EQ (b, (std::vector<int> { 1, 2, 1, 2 }));
}

// The layers go 1, 3, 2 while the takes go 1, 2, 3: a counter for each layer would give take 1
// every time.
TEST (NoteMappingTest, LayersShareTheNotesCounter)
{
    NoteMapping mapping;
    EXPECT_EQ (asTuple (mapping.select (50, 0.1f, 4)), (Choice { 50, 1, 1 }));
    EXPECT_EQ (asTuple (mapping.select (50, 0.9f, 4)), (Choice { 50, 3, 2 }));
    EXPECT_EQ (asTuple (mapping.select (50, 0.5f, 4)), (Choice { 50, 2, 3 }));
}

TEST (NoteMappingTest, ACycleGoesOnFromTheStoredTakeWhenTheCountChanges)
{
    NoteMapping mapping;
    for (int i = 0; i < 3; ++i)
        mapping.select (50, 0.5f, 3); // counter now 3

    EXPECT_EQ (mapping.select (50, 0.5f, 2).roundRobin, 2); // 3 mod 2 + 1
    // The stored take is now 2, and 2 mod 2 + 1 is 1.
    EXPECT_EQ (mapping.select (50, 0.5f, 2).roundRobin, 1);
}

//==============================================================================
// Look-ups against a loaded folder.
class NoteMappingLookupTest : public testing::Test
{
protected:
    // The gaps are deliberate, and the tests below depend on them. For D3, layer 1 counts 3
    // although it has two files, because the highest take number decides. A fatal failure in here
    // keeps the test body from running.
    void SetUp() override
    {
        writeTakes (folder, "D3", 1, { 1, 3 });    // note 50: a gap at take 2
        writeTakes (folder, "D3", 2, { 1, 2, 5 }); // take 5 above layer 1's highest
        writeTakes (folder, "E3", 1, { 1 });       // note 52: layer 1 only
        writeTakes (folder, "F3", 2, { 1, 2 });    // note 53: no layer-1 file
        writeTakes (folder, "F3", 3, { 1 });
        writeTakes (folder, "G3", 4, { 1 }); // note 55: layer 4 is never chosen
        ASSERT_TRUE (samples.loadScaleFolder (folder.get(), error)) << error;
    }

    TemporaryFolder folder;
    SampleManager samples;
    NoteMapping mapping;
    juce::String error;
};

// Selections are written by hand here, so takes that the mapping would not choose, such as 9, can
// be looked up too.
TEST_F (NoteMappingLookupTest, MissingTakesFallBackToTakeOneOfTheLayer)
{
    EXPECT_EQ (sampleKey (samples.getSample ({ 50, 1, 2 })), std::pair (1, 1));
    EXPECT_EQ (sampleKey (samples.getSample ({ 50, 1, 3 })), std::pair (1, 3));
    EXPECT_EQ (sampleKey (samples.getSample ({ 50, 1, 9 })), std::pair (1, 1));
    EXPECT_EQ (sampleKey (samples.getSample ({ 50, 2, 5 })), std::pair (2, 5));
}

TEST_F (NoteMappingLookupTest, NoFallBackToAnotherLayerOrNote)
{
    // In turn: a layer that D3 lacks, a note with no folder, a layer that E3 lacks, and a note
    // number below the valid range.
    EXPECT_EQ (samples.getSample ({ 50, 3, 1 }), nullptr);
    EXPECT_EQ (samples.getSample ({ 51, 1, 1 }), nullptr);
    EXPECT_EQ (samples.getSample ({ 52, 2, 1 }), nullptr);
    EXPECT_EQ (samples.getSample ({ -1, 1, 1 }), nullptr);
}

TEST_F (NoteMappingLookupTest, LayerOneCountDecidesTheTakesOfEveryLayer)
{
    // Layer 1 has a count of 3, so take 5 of layer 2 is never reached.
    std::vector<std::pair<int, int>> played;
    // The selected takes are 1, 2, 3, 1, 2, 3. Layer 2 has no take 3, so the third and sixth hits
    // fall back to take 1.
    for (int i = 0; i < 6; ++i)
        played.push_back (hit (mapping, samples, 50, 0.5f).sample);

    EXPECT_EQ (played, (std::vector<std::pair<int, int>> { { 2, 1 }, { 2, 2 }, { 2, 1 }, { 2, 1 }, { 2, 2 }, { 2, 1 } }));
}

// Without layer 1 the count is 0, which holds the selection at take 1, so take 2 of layer 2 is
// never heard. A soft hit selects layer 1 and finds nothing.
TEST_F (NoteMappingLookupTest, ANoteWithoutLayerOneIsSilentWhenSoftAndPlaysTakeOneOtherwise)
{
    EXPECT_EQ (hit (mapping, samples, 53, 0.2f).sample, std::pair (0, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (hit (mapping, samples, 53, 0.5f).sample, std::pair (2, 1));
    EXPECT_EQ (hit (mapping, samples, 53, 0.9f).sample, std::pair (3, 1));
}

TEST_F (NoteMappingLookupTest, ANoteRecordedInLayerOneOnlySoundsOnlyWhenSoft)
{
    // 0.39 and 0.4 lie on either side of the first threshold; from there on the hit selects a
    // layer that E3 lacks.
    EXPECT_EQ (hit (mapping, samples, 52, 0.39f).sample, std::pair (1, 1));
    EXPECT_EQ (hit (mapping, samples, 52, 0.4f).sample, std::pair (0, 0));
    EXPECT_EQ (hit (mapping, samples, 52, 1.0f).sample, std::pair (0, 0));
}

TEST_F (NoteMappingLookupTest, HigherLayersAreLoadedButNeverChosen)
{
    // The count of 1 proves that the file was loaded, so the silence below comes from the choice
    // of layer, not from a failed load. Even velocity 100 gives no more than layer 3.
    EXPECT_EQ (samples.getRoundRobinCount (55, 4), 1);
    for (const auto velocity : { 0.1f, 0.5f, 1.0f, 100.0f })
        EXPECT_EQ (hit (mapping, samples, 55, velocity).sample, std::pair (0, 0));
}

TEST_F (NoteMappingLookupTest, ANoteNeverLoadedGivesCountZeroTakeOneAndNoSample)
{
    EXPECT_EQ (samples.getRoundRobinCount (80, 1), 0);
    const auto result = hit (mapping, samples, 80, 0.2f);
    EXPECT_EQ (asTuple (result.selection), (Choice { 80, 1, 1 }));
    EXPECT_EQ (result.sample, std::pair (0, 0));
}

// The counters belong to the mapping, not to the sample library, so loading a folder does not
// reset them. After two hits the stored take is 2; with the new count of 4 the next are 2 mod 4 +
// 1 = 3, then 4, then 4 mod 4 + 1 = 1.
TEST_F (NoteMappingLookupTest, TakesGoOnAfterAnotherFolderIsLoaded)
{
    EXPECT_EQ (hit (mapping, samples, 50, 0.2f).selection.roundRobin, 1);
    EXPECT_EQ (hit (mapping, samples, 50, 0.2f).selection.roundRobin, 2);

    TemporaryFolder other;
    writeTakes (other, "D3", 1, { 1, 2, 3, 4 });
    ASSERT_TRUE (samples.loadScaleFolder (other.get(), error));

    EXPECT_EQ (hit (mapping, samples, 50, 0.2f).sample, std::pair (1, 3));
    EXPECT_EQ (hit (mapping, samples, 50, 0.2f).sample, std::pair (1, 4));
    EXPECT_EQ (hit (mapping, samples, 50, 0.2f).sample, std::pair (1, 1));
}
} // namespace
