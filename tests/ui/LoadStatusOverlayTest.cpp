#include "ui/LoadStatusOverlay.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace testsupport;

namespace
{
/** A load of a few "files" that waits before each one until the test lets it go on. */
struct SteppedLoad
{
    // The returned function keeps a pointer to this object, so the object must outlive the loader
    // that runs it.
    SampleFolderLoader::LoadFunction function (bool succeeds)
    {
        return [this, succeeds] (const juce::File&, juce::String& error, SampleManager::LoadReport& report)
        {
            for (int i = 0; i < 4; ++i)
            {
                // Progress is reported before the wait: with two permits given, the load stands at
                // i = 2 having reported "2 / 4". A refusal ends the load at once and leaves the
                // error text as it was.
                if (!report.onProgress (i, 4))
                    return false;
                for (int waited = 0; allowedFiles.load() <= i && waited < 20000; ++waited)
                    juce::Thread::sleep (1); // a test that never lets go fails rather than hangs
                SampleManager::LoadReport::Entry entry;
                // Gives 50, 51, 50, 51: four entries on two distinct notes, hence the summary "2
                // notes, 4 files".
                entry.key.note = 50 + i % 2;
                report.entries.push_back (entry);
            }
            error = succeeds ? juce::String() : "No valid WAV files found under /x";
            return succeeds;
        };
    }

    void letOneFileFinish() { ++allowedFiles; }

    // Raised by the test while the load function reads it, hence atomic.
    std::atomic<int> allowedFiles { 0 };
};
} // namespace

TEST (LoadStatusOverlay, SaysWhatALoadIsDoingAndWhatItBrought)
{
    EXPECT_EQ (LoadStatusOverlay::progressText (37, 216), juce::String (juce::CharPointer_UTF8 ("Loading samples\xe2\x80\xa6 37 / 216")));
    // With a total of 0 the text leaves out the counts.
    EXPECT_EQ (LoadStatusOverlay::progressText (0, 0), juce::String (juce::CharPointer_UTF8 ("Loading samples\xe2\x80\xa6")));
    EXPECT_EQ (LoadStatusOverlay::summaryText (18, 216), "18 notes, 216 files");
    EXPECT_EQ (LoadStatusOverlay::summaryText (1, 1), "1 note, 1 file");
}

TEST (LoadStatusOverlay, FollowsALoadFromProgressToItsSummaryAndThenClears)
{
    SteppedLoad load;
    SampleFolderLoader loader (load.function (true));
    LoadStatusOverlay overlay;
    overlay.watch (&loader, {});
    EXPECT_EQ (overlay.getState(), LoadStatusOverlay::State::hidden);
    EXPECT_FALSE (overlay.isVisible());
    // Both start as true, so a false can only come from the overlay.
    bool takesClicks = true, childrenTakeClicks = true;
    overlay.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks) << "the drum under it must still play";

    loader.load (juce::File ("/folder"));
    for (int file = 0; file < 2; ++file)
        load.letOneFileFinish();
    ASSERT_TRUE (pumpUntil ([&]
                            { return overlay.getText().endsWith ("2 / 4"); }));
    EXPECT_EQ (overlay.getState(), LoadStatusOverlay::State::loading);
    EXPECT_TRUE (overlay.isVisible());

    load.letOneFileFinish();
    load.letOneFileFinish();
    ASSERT_TRUE (pumpUntil ([&]
                            { return overlay.getState() == LoadStatusOverlay::State::summary; }));
    EXPECT_EQ (overlay.getText(), "2 notes, 4 files");

    // The summary goes away by itself; the wait is its own display time plus five seconds of
    // slack.
    ASSERT_TRUE (pumpUntil ([&]
                            { return overlay.getState() == LoadStatusOverlay::State::hidden; },
                            LoadStatusOverlay::summaryMilliseconds + 5000));
    EXPECT_FALSE (overlay.isVisible());
}

TEST (LoadStatusOverlay, AFailedLoadIsLeftToTheOwnerOrShownFromTheProblemSource)
{
    for (const bool withSource : { false, true })
    {
        SteppedLoad load;
        SampleFolderLoader loader (load.function (false));
        LoadStatusOverlay overlay;
        std::atomic<bool> failed { false };
        overlay.watch (&loader, withSource ? LoadStatusOverlay::ProblemSource ([&]
                                                                               { return failed ? juce::String ("Sample folder does not exist: /x") : juce::String(); })
                                           : LoadStatusOverlay::ProblemSource());

        loader.load (juce::File ("/x"));
        for (int file = 0; file < 4; ++file)
            load.letOneFileFinish();
        ASSERT_TRUE (pumpUntil ([&]
                                { return !loader.isLoading(); }));
        // The problem text turns up only once the loader has stopped.
        failed = true;
        pumpPending();
        // In the case without a source nothing changes that could be waited for, so both cases get
        // a fixed time for late updates.
        juce::Thread::sleep (200);
        pumpPending();

        if (withSource)
        {
            EXPECT_EQ (overlay.getState(), LoadStatusOverlay::State::problem);
            EXPECT_EQ (overlay.getText(), "Sample folder does not exist: /x");
        }
        else
        {
            EXPECT_EQ (overlay.getState(), LoadStatusOverlay::State::hidden);
        }
    }
}
