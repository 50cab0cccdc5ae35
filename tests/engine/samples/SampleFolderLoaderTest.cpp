#include "engine/samples/SampleFolderLoader.h"
#include "MessageLoop.h"
#include "Rendering.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace testsupport;

namespace
{
struct Result
{
    bool loaded;
    juce::String error;
    bool onMessageThread;
};

/** A stand-in load of a few "files", each of which waits until the test lets it finish, so
    that the loader can be caught in the middle of a load. Like the sample library it asks the
    report's progress hook before every file and stops when the hook says no. */
class HeldLoad
{
public:
    HeldLoad (int numFiles, bool succeeds, juce::String errorText = {})
        : files (numFiles)
        , result (succeeds)
        , errorToGive (std::move (errorText))
    {
    }

    SampleFolderLoader::LoadFunction function()
    {
        return [this] (const juce::File& folder, juce::String& error, SampleManager::LoadReport& report)
        {
            ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            folders.push_back (folder);
            for (int i = 0; i < files; ++i)
            {
                if (!report.onProgress (i, files))
                {
                    error = "stopped";
                    finished.signal();
                    return false;
                }
                ++filesStarted;
                started.signal();
                if (!releasedForGood)
                    released.wait (20000); // a test that never lets go fails rather than hangs
            }
            error = errorToGive;
            finished.signal();
            return result;
        };
    }

    void letOneFileFinish() { released.signal(); }
    void letEveryFileFinish()
    {
        releasedForGood = true;
        released.signal();
    }

    const int files;
    const bool result;
    const juce::String errorToGive;
    std::atomic<bool> ranOnMessageThread { true }, releasedForGood { false };
    std::atomic<int> filesStarted { 0 };
    std::vector<juce::File> folders; // written by the load, read after it
    juce::WaitableEvent started, released, finished;
};

SampleFolderLoader::Completion recordInto (std::optional<Result>& result)
{
    return [&result] (bool loaded, const juce::String& error)
    { result = Result { loaded, error, juce::MessageManager::existsAndIsCurrentThread() }; };
}

/** Lets the file in progress finish a moment from now, from another thread: the caller is
    about to wait for the load (a cancel cannot interrupt a file being read). */
std::thread releaseSoon (HeldLoad& load)
{
    return std::thread ([&load]
                        {
                            juce::Thread::sleep (300);
                            load.letOneFileFinish(); });
}
} // namespace

TEST (SampleFolderLoader, RunsTheLoadOffTheMessageThreadAndDeliversItsResultOnIt)
{
    HeldLoad load (2, true);
    SampleFolderLoader loader (load.function());
    std::optional<Result> result;

    loader.load (juce::File ("/some/folder"), recordInto (result));
    EXPECT_TRUE (loader.isLoading());
    ASSERT_TRUE (load.started.wait (20000));
    EXPECT_FALSE (load.ranOnMessageThread);

    load.letEveryFileFinish();
    ASSERT_TRUE (pumpUntil ([&]
                            { return result.has_value(); }));
    EXPECT_TRUE (result->loaded);
    EXPECT_TRUE (result->onMessageThread);
    EXPECT_FALSE (loader.isLoading());
    ASSERT_EQ (load.folders.size(), 1u);
    EXPECT_EQ (load.folders[0], juce::File ("/some/folder"));
}

TEST (SampleFolderLoader, DeliversTheErrorTextOfAFailedLoad)
{
    HeldLoad load (1, false, "No valid WAV files found under /x");
    load.letEveryFileFinish();
    SampleFolderLoader loader (load.function());
    std::optional<Result> result;

    loader.load (juce::File ("/x"), recordInto (result));
    ASSERT_TRUE (pumpUntil ([&]
                            { return result.has_value(); }));
    EXPECT_FALSE (result->loaded);
    EXPECT_EQ (result->error, "No valid WAV files found under /x");
}

TEST (SampleFolderLoader, CancelStopsBeforeTheNextFileAndDropsTheResult)
{
    HeldLoad load (3, true);
    SampleFolderLoader loader (load.function());
    std::optional<Result> result;

    loader.load (juce::File ("/some/folder"), recordInto (result));
    ASSERT_TRUE (load.started.wait (20000));

    auto releaser = releaseSoon (load);
    loader.cancel(); // returns once the file in progress is done
    releaser.join();

    EXPECT_EQ (load.filesStarted, 1);
    EXPECT_FALSE (loader.isLoading());
    pumpPending();
    EXPECT_FALSE (result.has_value());
}

TEST (SampleFolderLoader, ANewLoadSupersedesTheRunningOne)
{
    HeldLoad load (2, false, "failed");
    SampleFolderLoader loader (load.function());
    std::optional<Result> first, second;

    loader.load (juce::File ("/first"), recordInto (first));
    ASSERT_TRUE (load.started.wait (20000));

    auto releaser = releaseSoon (load);
    load.releasedForGood = true; // the second load runs straight through
    loader.load (juce::File ("/second"), recordInto (second));
    releaser.join();

    ASSERT_TRUE (pumpUntil ([&]
                            { return second.has_value(); }));
    EXPECT_FALSE (second->loaded);
    EXPECT_EQ (second->error, "failed");
    pumpPending();
    EXPECT_FALSE (first.has_value());
    ASSERT_EQ (load.folders.size(), 2u);
    EXPECT_EQ (load.folders[1], juce::File ("/second"));
}

TEST (SampleFolderLoader, NothingIsDeliveredOnceTheLoaderIsGone)
{
    HeldLoad load (1, false, "failed");
    load.letEveryFileFinish();
    std::optional<Result> result;
    {
        SampleFolderLoader loader (load.function());
        loader.load (juce::File ("/x"), recordInto (result));
        // The load is over and its result on its way to the message thread...
        ASSERT_TRUE (load.finished.wait (20000));
    }
    // ...but the loader went first.
    pumpPending();
    EXPECT_FALSE (result.has_value());
}

TEST (SampleFolderLoader, LoadsAFolderIntoTheEngine)
{
    TemporaryFolder samples;
    writeEveryPresetNote (samples.get());

    VorluneEngine engine;
    engine.prepare (sampleRate, blockSize, 2);
    SampleFolderLoader loader ([&engine] (const juce::File& f, juce::String& error, SampleManager::LoadReport& report)
                               { return engine.loadScale (f, error, &report); });
    std::optional<Result> result;

    loader.load (samples.get(), recordInto (result));
    ASSERT_TRUE (pumpUntil ([&]
                            { return result.has_value(); }));
    EXPECT_TRUE (result->loaded) << result->error;

    engine.triggerNote (50, 0.85f);
    EXPECT_GT (peak (renderEngine (engine, 8)), 0.0f);
}
