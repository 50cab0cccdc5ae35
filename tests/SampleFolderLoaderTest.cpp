/*
 * Runs sample folder loads in the background and checks what reaches the completion callback: the
 * outcome, the thread it arrives on, and silence after a cancel, a newer load or the loader's end.
 * Nothing here runs the message loop by itself, so a result can arrive only while a test pumps it.
 * Tests that need a load caught halfway put a pipe in a copy of the good folder, wait until the
 * loader opens it, and feed it from a second thread while the test thread is inside the loader.
 */
#include "SampleFolderLoader.h"
#include "BlockingFile.h"
#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace screentest;

namespace
{
struct Result
{
    bool loaded;
    juce::String error;
    bool onMessageThread;
};

class SampleFolderLoading : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        goodFolder = juce::File::createTempFile ("vorlune-loader-samples");
        writeSampleFolder (goodFolder);
    }

    static void TearDownTestSuite() { goodFolder.deleteRecursively(); }

    void SetUp() override
    {
        engine.prepare (sampleRate, blockSize, 2);
        // createTempFile only picks an unused name, so the directory has to be made before
        // anything is put in it.
        scratch = juce::File::createTempFile ("vorlune-loader-scratch");
        scratch.createDirectory();
    }

    void TearDown() override
    {
        // The loader goes first, so that whatever it has already posted is run here and does not
        // spill into the next test's message loop.
        loader.reset();
        pumpPending();
        scratch.deleteRecursively();
    }

    SampleFolderLoader::Completion recordInto (std::optional<Result>& result)
    {
        // The callback writes through a reference, so the caller's optional must be alive whenever
        // messages are pumped. An empty optional means the callback has not run; the thread is
        // asked inside the callback, where delivery happens.
        return [&result] (bool loaded, const juce::String& error)
        { result = Result { loaded, error, juce::MessageManager::existsAndIsCurrentThread() }; };
    }

    /** A copy of the good folder with, in a note folder of its own, pipes that block the load. */
    juce::File slowFolder()
    {
        const auto folder = scratch.getChildFile ("slow");
        goodFolder.copyDirectoryTo (folder);
        // C#3 is note 49, just below the 50 to 71 that writeSampleFolder covers, so this folder
        // holds nothing but the pipes a test adds.
        folder.getChildFile ("C#3").createDirectory();
        return folder;
    }

    bool soundsAfterAHit()
    {
        // Note 50 is the lowest one written. Eight blocks are 4096 frames, less than the length of
        // a take, so a loaded engine is still sounding.
        engine.triggerNote (50, 0.85f);
        return peak (renderEngine (engine, 8)) > 0.0f;
    }

    static inline juce::File goodFolder;
    juce::File scratch;
    VorluneEngine engine;
    // Declared after the engine it is built on, so it is also destroyed before it.
    std::unique_ptr<SampleFolderLoader> loader = std::make_unique<SampleFolderLoader> (engine);
};
} // namespace

TEST_F (SampleFolderLoading, DeliversTheEnginesResultOnTheMessageThread)
{
    std::optional<Result> result;
    loader->load (goodFolder, recordInto (result));
    EXPECT_TRUE (loader->isLoading());

    ASSERT_TRUE (pumpUntil ([&]
                            { return result.has_value(); }));
    EXPECT_TRUE (result->loaded);
    EXPECT_TRUE (result->error.isEmpty());
    EXPECT_TRUE (result->onMessageThread);
    EXPECT_FALSE (loader->isLoading());
    EXPECT_TRUE (soundsAfterAHit());
}

TEST_F (SampleFolderLoading, DeliversTheEnginesErrorText)
{
    const auto missing = scratch.getChildFile ("missing");
    juce::String expectedError;
    VorluneEngine other;
    // A second engine loads the same missing folder directly, which gives the expected text
    // without fixing its wording here.
    other.loadScale (missing, expectedError);

    std::optional<Result> result;
    loader->load (missing, recordInto (result));
    ASSERT_TRUE (pumpUntil ([&]
                            { return result.has_value(); }));
    EXPECT_FALSE (result->loaded);
    EXPECT_EQ (result->error, expectedError);
    // Without this, two empty texts would pass the comparison above.
    EXPECT_FALSE (expectedError.isEmpty());
}

TEST_F (SampleFolderLoading, CancelStopsBeforeTheNextFileAndDropsTheResult)
{
    // Two pipes: whichever the loader reaches first holds it until fed; after a cancel it
    // must never open the other.
    const auto folder = slowFolder();
    BlockingFile first (folder.getChildFile ("C#3/one_vel1.wav"));
    BlockingFile second (folder.getChildFile ("C#3/two_vel1.wav"));
    ASSERT_TRUE (first.isValid() && second.isValid());

    std::optional<Result> result;
    loader->load (folder, recordInto (result));
    // Folder order is not fixed, so both pipes are polled; waitUntilOpened would watch only one.
    for (int waited = 0; !first.wasOpened() && !second.wasOpened() && waited < 20000; waited += 5)
        juce::Thread::sleep (5);
    ASSERT_TRUE (first.wasOpened() || second.wasOpened()) << "the load never reached the pipes";
    auto& blocking = first.wasOpened() ? first : second;
    auto& never = first.wasOpened() ? second : first;

    // The file being read cannot be interrupted: it is fed a moment after the cancel began.
    std::thread feeder ([&]
                        { juce::Thread::sleep (500); blocking.feed(); });
    loader->cancel();
    // Joined before the locals it refers to go away; destroying a joinable thread would end the
    // program.
    feeder.join();

    EXPECT_FALSE (loader->isLoading());
    EXPECT_FALSE (never.wasOpened());
    // Gives a wrongly posted result its chance to arrive; unpumped, the next check would pass
    // regardless.
    pumpPending();
    EXPECT_FALSE (result.has_value());
    EXPECT_FALSE (soundsAfterAHit()) << "a cancelled load leaves no samples";
}

TEST_F (SampleFolderLoading, ANewLoadSupersedesTheRunningOne)
{
    const auto folder = slowFolder();
    BlockingFile pipe (folder.getChildFile ("C#3/only_vel1.wav"));
    ASSERT_TRUE (pipe.isValid());

    std::optional<Result> firstResult, secondResult;
    loader->load (folder, recordInto (firstResult));
    ASSERT_TRUE (pipe.waitUntilOpened (20000));

    std::thread feeder ([&]
                        { juce::Thread::sleep (300); pipe.feed(); });
    // The second load names a missing folder, so its failure cannot be mistaken for the outcome of
    // the first.
    loader->load (scratch.getChildFile ("missing"), recordInto (secondResult));
    feeder.join();

    ASSERT_TRUE (pumpUntil ([&]
                            { return secondResult.has_value(); }));
    EXPECT_FALSE (secondResult->loaded);
    pumpPending();
    EXPECT_FALSE (firstResult.has_value());
}

TEST_F (SampleFolderLoading, NothingIsDeliveredAfterTheLoaderIsGone)
{
    std::optional<Result> result;
    loader->load (goodFolder, recordInto (result));
    // Most likely the load is over and its result posted by now; either way the loader goes
    // before the message loop runs, and its result must not be delivered.
    juce::Thread::sleep (300);
    loader.reset();
    pumpPending();
    EXPECT_FALSE (result.has_value());
}
