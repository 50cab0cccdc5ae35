// The engine at rest: once no voice sounds and the effects' histories are exactly zero, a block
// is the cleared block times the master gain, with no filtering or reverberation at all; every
// block, before, during and after, is the plain engine's bit for bit.

#include "ReferenceEngine.h"
#include "Rendering.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

class EngineAtRest : public testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::writeNoteFolders (folder.get(), { "D3", "A3", "D4" }, 2, 24000);
        juce::String error;
        engine.prepare (rate, blockSize, 2);
        reference.prepare (rate, blockSize, 2);
        ASSERT_TRUE (engine.loadScale (folder.get(), error)) << error;
        ASSERT_TRUE (reference.loadScale (folder.get(), error)) << error;
    }

    /** Renders one block on both engines (the same detune for both) and checks that they agree;
        returns the frames the engine's effects processed for it. */
    std::uint64_t renderBoth (int note = -1)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> actual (2, blockSize), expected (2, blockSize);
        const auto before = engine.getEffectsFramesProcessed();

        // The engine starts a hit (drawing its detune) at the start of the next block.
        if (note >= 0)
            engine.triggerNote (note, 0.8f);
        juce::Random::getSystemRandom().setSeed (seed);
        engine.render (actual, midi);

        juce::Random::getSystemRandom().setSeed (seed);
        if (note >= 0)
            reference.triggerNote (note, 0.8f);
        reference.render (expected, midi);
        ++seed;

        EXPECT_EQ (testsupport::firstDifference (actual, expected), -1) << "block " << blocks;
        ++blocks;
        last = actual;
        return engine.getEffectsFramesProcessed() - before;
    }

    /** Every sample of the last block has the bits of the given zero. */
    bool lastIsAll (float zero) const
    {
        juce::AudioBuffer<float> zeros (2, blockSize);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (zeros.getWritePointer (c), zero, blockSize);
        return (testsupport::firstDifference (last, zeros) == -1);
    }

    testsupport::TemporaryFolder folder;
    VorluneEngine engine;
    testsupport::ReferenceEngine reference;
    juce::AudioBuffer<float> last;
    juce::int64 seed = 1;
    int blocks = 0;
};
} // namespace

TEST_F (EngineAtRest, SilentBlocksRunNoEffectsAndAHitSoundsAsThePlainEngines)
{
    // The reverb's gains glide for the first 10 ms after prepare; from then on nothing runs.
    renderBoth();
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (renderBoth(), 0u);
        EXPECT_TRUE (lastIsAll (0.0f));
    }

    // The first hit after rest, then its tail.
    EXPECT_EQ (renderBoth (50), (std::uint64_t) blockSize);
    EXPECT_FALSE (lastIsAll (0.0f));
    for (int i = 0; i < 300; ++i)
        renderBoth (i % 40 == 0 ? 57 : -1);

    // A new folder stops the voices but lets the reverb's ring go on, as the plain engine does:
    // the effects run through it.
    juce::String error;
    ASSERT_TRUE (engine.loadScale (folder.get(), error));
    ASSERT_TRUE (reference.loadScale (folder.get(), error));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (renderBoth(), (std::uint64_t) blockSize);
    EXPECT_FALSE (lastIsAll (0.0f));
    EXPECT_EQ (renderBoth (62), (std::uint64_t) blockSize);
}

TEST_F (EngineAtRest, ANegativeMasterGainStillTurnsRestingSilenceIntoMinusZero)
{
    // The plain engine multiplies its silent block by the gain: -0 for a negative one.
    engine.setMasterVolume (-0.5f);
    reference.setMasterVolume (-0.5f);
    for (int i = 0; i < 10; ++i)
        renderBoth();

    EXPECT_EQ (renderBoth(), 0u);
    EXPECT_TRUE (lastIsAll (-0.0f));
}

TEST_F (EngineAtRest, ControlsMovedWhileSilentGlideAsThePlainEnginesDo)
{
    for (int i = 0; i < 10; ++i)
        renderBoth();

    engine.setReverbAmount (0.8f);
    reference.setReverbAmount (0.8f);
    engine.setTone (0.2f);
    reference.setTone (0.2f);
    EXPECT_EQ (renderBoth(), (std::uint64_t) blockSize); // the reverb's gains glide through this block
    EXPECT_EQ (renderBoth(), 0u);
    renderBoth (57);
    for (int i = 0; i < 50; ++i)
        renderBoth();
}
