// One decoded set per folder per process: managers that load the same folder share one set,
// made by one load; a folder whose files changed gets a new one; a manager that asks while the
// folder loads waits for that load; the last manager to let go frees the set; and every manager
// gets the load's report, with its own paths.

#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/samples/SampleManager.h"
#include "engine/samples/SampleSet.h"
#include "engine/samples/SampleSetCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace
{
using Outcome = SampleManager::LoadReport::Outcome;

int loadsRun()
{
    return SampleSetCache::shared().getLoadsRun();
}

/** A few notes of 16-bit mono files, and one file the loader skips. */
void writeFolder (const TemporaryFolder& folder)
{
    for (const auto* note : { "D3", "F3", "A3" })
        for (int take = 1; take <= 2; ++take)
            ASSERT_TRUE (writeWav (folder / (juce::String (note) + "/hit_rr" + juce::String (take) + ".wav"), pcmFormat (1, 16), 500 + 100 * take));
    ASSERT_TRUE ((folder / "D3/notes.wav").replaceWithText ("not audio"));
}

/** Loads the folder into the manager; fails the test when the load fails. */
void load (SampleManager& manager, const juce::File& folder, SampleManager::LoadReport* report = nullptr)
{
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder, error, report)) << error;
}

/** Sets the file's modification time a minute later than it is, keeping its bytes. */
void touchLater (const juce::File& file)
{
    ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::minutes (1)));
}
} // namespace

// Every manager after the first takes the set as it is: its load decodes nothing and opens no
// sample file, it lists the folder and asks the system about each file (a stat), which for the
// demo set is about 80 times faster than decoding it (BM_SecondLoadOfOneFolder); the count of
// loads run shows it without a clock.
TEST (SampleSetSharing, ManagersOfOneFolderHoldOneSetMadeByOneLoad)
{
    TemporaryFolder folder;
    writeFolder (folder);

    for (const int count : { 2, 16 })
    {
        SCOPED_TRACE (std::to_string (count) + " managers");
        const auto before = loadsRun();
        std::vector<std::unique_ptr<SampleManager>> managers;
        for (int i = 0; i < count; ++i)
        {
            managers.push_back (std::make_unique<SampleManager>());
            load (*managers.back(), folder.get());
        }

        EXPECT_EQ (loadsRun() - before, 1);
        for (const auto& manager : managers)
        {
            EXPECT_EQ (manager->getSampleSet(), managers.front()->getSampleSet());
            EXPECT_EQ (manager->getSample ({ 53, 1, 2 }), managers.front()->getSample ({ 53, 1, 2 }));
        }
        EXPECT_EQ (managers.front()->getSampleSet().use_count(), count);
    }
}

// The last manager to let go frees the set; the folder then loads afresh.
TEST (SampleSetSharing, TheLastReleaseFreesTheSet)
{
    TemporaryFolder folder;
    writeFolder (folder);

    auto first = std::make_unique<SampleManager>();
    auto second = std::make_unique<SampleManager>();
    load (*first, folder.get());
    load (*second, folder.get());
    const std::weak_ptr<const SampleSet> set = first->getSampleSet();

    first.reset();
    EXPECT_FALSE (set.expired());
    second.reset();
    EXPECT_TRUE (set.expired());

    const auto before = loadsRun();
    SampleManager again;
    load (again, folder.get());
    EXPECT_EQ (loadsRun() - before, 1);
}

// A folder whose files changed in any way the system tells gets a new set of the files as they
// are now, while the managers holding the old set keep it as it was; an untouched folder, also
// given by another path (a link to it), gets the same set.
struct ChangeCase
{
    const char* name;
    std::function<void (const TemporaryFolder&)> change;
    bool makesNewSet;
};

void PrintTo (const ChangeCase& row, std::ostream* os)
{
    *os << row.name;
}

class FolderChange : public testing::TestWithParam<ChangeCase>
{
};

TEST_P (FolderChange, GetsAFreshSetOnlyWhenTheFilesChanged)
{
    TemporaryFolder folder;
    writeFolder (folder);

    SampleManager old;
    load (old, folder.get());
    const auto oldSet = old.getSampleSet();
    const auto oldFrames = old.getSample ({ 50, 1, 1 })->buffer.getNumSamples();

    GetParam().change (folder);

    const auto before = loadsRun();
    SampleManager fresh;
    load (fresh, folder.get());

    EXPECT_EQ (fresh.getSampleSet() != oldSet, GetParam().makesNewSet);
    EXPECT_EQ (loadsRun() - before, GetParam().makesNewSet ? 1 : 0);
    EXPECT_EQ (old.getSampleSet(), oldSet);
    EXPECT_EQ (old.getSample ({ 50, 1, 1 })->buffer.getNumSamples(), oldFrames);

    // Whatever the change, the fresh manager plays the files as they are now.
    SampleManager::LoadReport report;
    const auto now = std::make_unique<SampleManager>();
    now->setMemoryBudget ((juce::int64) 1 << 40); // another setting: a load of its own
    load (*now, folder.get(), &report);
    for (const auto& entry : report.entries)
    {
        if (entry.outcome != Outcome::loaded)
            continue;
        const auto* sample = fresh.getSample ({ entry.key.note, entry.key.velocityLayer, entry.key.roundRobin });
        ASSERT_NE (sample, nullptr) << entry.path;
        EXPECT_EQ (sample->buffer.getNumSamples(), entry.numFrames) << entry.path;
        EXPECT_EQ (sample->buffer.getSample (0, 7), now->getSample ({ entry.key.note, entry.key.velocityLayer, entry.key.roundRobin })->buffer.getSample (0, 7));
    }
}

INSTANTIATE_TEST_SUITE_P (
    SampleSetSharing, FolderChange,
    testing::Values (
        ChangeCase { "nothing", [] (const TemporaryFolder&) {}, false },
        ChangeCase { "sameBytesNewTime", [] (const TemporaryFolder& f)
                     { touchLater (f / "D3/hit_rr1.wav"); },
                     true },
        ChangeCase { "sameSizeOtherValues", [] (const TemporaryFolder& f)
                     {
                         const auto file = f / "D3/hit_rr1.wav";
                         const auto time = file.getLastModificationTime();
                         ASSERT_TRUE (writeWav (file, pcmFormat (1, 16), 600, [] (int frame, int)
                                                { return 0.5 - 0.001 * frame; }));
                         // Even with the old time set back, the file's change time tells.
                         ASSERT_TRUE (file.setLastModificationTime (time));
                     },
                     true },
        ChangeCase { "longerFile", [] (const TemporaryFolder& f)
                     { ASSERT_TRUE (writeWav (f / "D3/hit_rr1.wav", pcmFormat (1, 16), 900)); },
                     true },
        ChangeCase { "fileAdded", [] (const TemporaryFolder& f)
                     { ASSERT_TRUE (writeWav (f / "G3/hit.wav", pcmFormat (1, 16), 300)); },
                     true },
        ChangeCase { "fileRemoved", [] (const TemporaryFolder& f)
                     { ASSERT_TRUE ((f / "A3/hit_rr2.wav").deleteFile()); },
                     true },
        ChangeCase { "fileRenamed", [] (const TemporaryFolder& f)
                     { ASSERT_TRUE ((f / "A3/hit_rr2.wav").moveFileTo (f / "A3/hit_rr3.wav")); },
                     true },
        ChangeCase { "skippedFileChanged", [] (const TemporaryFolder& f)
                     { ASSERT_TRUE ((f / "D3/notes.wav").replaceWithText ("still not audio")); },
                     true },
        ChangeCase { "otherFileBeside", [] (const TemporaryFolder& f)
                     { ASSERT_TRUE ((f / "D3/readme.txt").replaceWithText ("not listed")); },
                     false }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// The same folder by another path: the same set, and a report whose paths start with the path
// this manager was given, exactly as its own load would have written them.
TEST (SampleSetSharing, TheReportOfASharedSetNamesThePathsAsGiven)
{
    TemporaryFolder place;
    const auto folder = place / "drums";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    for (const auto* note : { "D3", "A3" })
        ASSERT_TRUE (writeWav (folder.getChildFile (juce::String (note) + "/hit.wav"), pcmFormat (2, 24), 300));
    ASSERT_TRUE (folder.getChildFile ("D3/notes.wav").replaceWithText ("not audio"));
    ASSERT_TRUE (folder.getChildFile ("unused").createDirectory().wasOk());
    const auto link = place / "link";
    ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    SampleManager direct, throughLink;
    SampleManager::LoadReport directReport, linkReport;
    load (direct, folder, &directReport);
    const auto before = loadsRun();
    load (throughLink, link, &linkReport);
    EXPECT_EQ (loadsRun(), before);
    EXPECT_EQ (throughLink.getSampleSet(), direct.getSampleSet());

    ASSERT_EQ (linkReport.entries.size(), directReport.entries.size());
    ASSERT_EQ (directReport.entries.size(), 4u);
    for (size_t i = 0; i < linkReport.entries.size(); ++i)
    {
        const auto& viaLink = linkReport.entries[i];
        const auto& viaFolder = directReport.entries[i];
        const auto relative = viaFolder.file.getRelativePathFrom (folder);
        EXPECT_EQ (viaLink.file, link.getChildFile (relative));
        EXPECT_EQ (viaLink.path, link.getChildFile (relative).getFullPathName().toStdString());
        EXPECT_EQ (viaLink.outcome, viaFolder.outcome);
        EXPECT_EQ (viaLink.reason, viaFolder.reason);
        EXPECT_EQ (viaLink.numFrames, viaFolder.numFrames);
    }
}

//==============================================================================
// A manager that asks for a folder while another manager loads it waits for that load, and
// sees its progress; it may stop waiting, which stops nothing else. A load stopped by its own
// manager is no end for those waiting: one of them loads the folder then.

class JoiningALoad : public testing::Test
{
protected:
    void SetUp() override { writeFolder (folder); }

    /** Starts a load on a thread of its own, held in its progress hook until released. */
    void startHeldLoad (std::function<bool (int, int)> afterRelease = {})
    {
        firstReport.onProgress = [this, afterRelease] (int done, int total)
        {
            inFirstLoad.signal();
            if (!releaseFirst.wait (20000))
                return false;
            return afterRelease == nullptr || afterRelease (done, total);
        };

        first = std::thread ([this]
                             {
                                 juce::String error;
                                 firstLoaded = firstManager.loadScaleFolder (folder.get(), error, &firstReport); });
        ASSERT_TRUE (inFirstLoad.wait (20000));
    }

    void TearDown() override
    {
        releaseFirst.signal();
        if (first.joinable())
            first.join();
    }

    TemporaryFolder folder;
    SampleManager firstManager;
    SampleManager::LoadReport firstReport;
    juce::WaitableEvent inFirstLoad, releaseFirst { true };
    std::atomic<bool> firstLoaded { false };
    std::thread first;
};

TEST_F (JoiningALoad, ASecondManagerWaitsForTheRunningLoadAndSeesItsProgress)
{
    const auto before = loadsRun();
    startHeldLoad();

    // The first load is held before its first file until the third call; then it goes on.
    std::atomic<int> progressCalls { 0 }, lastDone { 0 };
    SampleManager::LoadReport secondReport;
    secondReport.onProgress = [&] (int done, int total)
    {
        EXPECT_EQ (total, 7);
        EXPECT_GE (done, lastDone.load());
        if (progressCalls < 3)
        {
            EXPECT_EQ (done, 0);
        }
        lastDone = done;
        if (++progressCalls == 3)
            releaseFirst.signal();
        return true;
    };

    SampleManager second;
    load (second, folder.get(), &secondReport);
    first.join();

    EXPECT_TRUE (firstLoaded);
    EXPECT_GE (progressCalls.load(), 3);
    EXPECT_EQ (loadsRun() - before, 1);
    EXPECT_EQ (second.getSampleSet(), firstManager.getSampleSet());
    ASSERT_EQ (secondReport.entries.size(), firstReport.entries.size());
    for (size_t i = 0; i < secondReport.entries.size(); ++i)
        EXPECT_EQ (secondReport.entries[i].path, firstReport.entries[i].path);
}

TEST_F (JoiningALoad, AManagerThatStopsWaitingStopsNothingElse)
{
    startHeldLoad();

    SampleManager::LoadReport impatient;
    impatient.onProgress = [] (int, int)
    { return false; };
    SampleManager second;
    juce::String error;
    EXPECT_FALSE (second.loadScaleFolder (folder.get(), error, &impatient));
    EXPECT_EQ (error, "Sample loading was cancelled");
    EXPECT_TRUE (second.wasLastLoadCancelled());
    EXPECT_EQ (second.getSampleSet(), nullptr);

    releaseFirst.signal();
    first.join();
    EXPECT_TRUE (firstLoaded);
    EXPECT_NE (firstManager.getSampleSet(), nullptr);
}

TEST_F (JoiningALoad, ALoadStoppedByItsOwnManagerIsLoadedByTheOneWaiting)
{
    const auto before = loadsRun();
    startHeldLoad ([] (int, int)
                   { return false; }); // the first manager stops its load once released

    std::atomic<bool> released { false };
    SampleManager::LoadReport secondReport;
    secondReport.onProgress = [&] (int, int)
    {
        if (!released.exchange (true))
            releaseFirst.signal();
        return true;
    };

    SampleManager second;
    load (second, folder.get(), &secondReport);
    first.join();

    EXPECT_FALSE (firstLoaded);
    EXPECT_TRUE (firstManager.wasLastLoadCancelled());
    EXPECT_EQ (loadsRun() - before, 2);
    EXPECT_NE (second.getSampleSet(), nullptr);
    EXPECT_EQ (second.getRoundRobinCount (50, 1), 2);
}
