// The memory a folder's samples may take: files beyond the budget are skipped with their size in
// the report, and memory that the system refuses skips the file rather than ending the process.

#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/samples/MemoryBudget.h"
#include "engine/samples/SampleManager.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

using namespace testsupport;

namespace
{
using Outcome = SampleManager::LoadReport::Outcome;

int countOutcomes (const SampleManager::LoadReport& report, Outcome outcome)
{
    int n = 0;
    for (const auto& entry : report.entries)
        n += entry.outcome == outcome ? 1 : 0;
    return n;
}

const SampleManager::LoadReport::Entry* entryOf (const SampleManager::LoadReport& report, const juce::File& file)
{
    for (const auto& entry : report.entries)
        if (entry.file == file)
            return &entry;
    return nullptr;
}

TEST (MemoryBudget, IsHalfOfWhatTheProcessMayHaveAndSaysSizesInWords)
{
    const auto budget = MemoryBudget::forThisMachine();
    EXPECT_GT (budget, 0);
    EXPECT_LE (budget, (juce::int64)::sysconf (_SC_PHYS_PAGES) * ::sysconf (_SC_PAGESIZE) / 2);

    EXPECT_EQ (MemoryBudget::describe (400), "400 bytes");
    EXPECT_EQ (MemoryBudget::describe (3 * 1024 * 1024 + 512 * 1024), "3.5 MB");
    EXPECT_EQ (MemoryBudget::describe (8589934584LL), "8192.0 MB");
}

// Three files of 400 bytes of samples each against a budget of 1000 bytes: whichever two come
// first load, the third is skipped with its size and what was left. (Samples take the bytes of
// their recorded precision: 100 frames of 16-bit stereo take 400.)
TEST (SampleManagerMemoryTest, TheBudgetIsForTheWholeFolder)
{
    TemporaryFolder folder;
    for (const auto* name : { "D3/a_rr1.wav", "D3/b_rr2.wav", "E3/c_rr1.wav" })
        ASSERT_TRUE (writeWav (folder / name, pcmFormat (2, 16), 100));

    SampleManager manager;
    manager.setMemoryBudget (1000);
    SampleManager::LoadReport report;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report)) << error;

    EXPECT_EQ (countOutcomes (report, Outcome::loaded), 2);
    ASSERT_EQ (countOutcomes (report, Outcome::overBudget), 1);
    for (const auto& entry : report.entries)
    {
        if (entry.outcome == Outcome::overBudget)
        {
            EXPECT_EQ (entry.reason, "400 bytes of samples, more than the 200 bytes left of the memory a folder's samples may take");
        }
    }

    // The next load starts from a whole budget again.
    manager.setMemoryBudget (1200);
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report)) << error;
    EXPECT_EQ (countOutcomes (report, Outcome::loaded), 3);
}

// A file larger than the whole budget is skipped before its buffer is made; the rest loads.
// A file of many channels counts as the one float channel it is stored as.
TEST (SampleManagerMemoryTest, AFileLargerThanTheBudgetIsSkippedBeforeItsBufferIsMade)
{
    TemporaryFolder folder;
    ASSERT_TRUE (writeWav (folder / "D3/long.wav", pcmFormat (1, 16), 200000));
    ASSERT_TRUE (writeWav (folder / "E3/short.wav", pcmFormat (2, 16), 100));
    ASSERT_TRUE (writeWav (folder / "F3/wide.wav", pcmFormat (6, 16), 100));

    SampleManager manager;
    manager.setMemoryBudget (2000);
    SampleManager::LoadReport report;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report)) << error;

    const auto* skipped = entryOf (report, folder / "D3/long.wav");
    ASSERT_NE (skipped, nullptr);
    EXPECT_EQ (skipped->outcome, Outcome::overBudget);
    EXPECT_TRUE (skipped->reason.startsWith ("400000 bytes of samples, more than the ")) << skipped->reason;
    EXPECT_EQ (manager.getRoundRobinCount (50, 1), 0);
    EXPECT_EQ (entryOf (report, folder / "E3/short.wav")->outcome, Outcome::loaded);
    EXPECT_EQ (entryOf (report, folder / "F3/wide.wav")->outcome, Outcome::loaded);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORLUNE_LIMITS_ADDRESS_SPACE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORLUNE_LIMITS_ADDRESS_SPACE 0
#endif
#endif
#ifndef VORLUNE_LIMITS_ADDRESS_SPACE
#define VORLUNE_LIMITS_ADDRESS_SPACE 1
#endif

/** The address space the process has mapped now, in bytes. */
juce::int64 addressSpaceInUse()
{
    std::ifstream statm ("/proc/self/statm");
    juce::int64 pages = 0;
    statm >> pages;
    return pages * ::sysconf (_SC_PAGESIZE);
}

// Within the budget, but the system refuses the memory: in a child process whose address space
// is limited to a little more than it uses, a file of 64 MB of samples (32 M frames of 8 bits,
// kept in 16) cannot be had. The load skips it with a reason, loads the other file, and the
// process goes on.
TEST (SampleManagerMemoryTest, MemoryTheSystemRefusesSkipsTheFileAndTheLoadGoesOn)
{
    if (!VORLUNE_LIMITS_ADDRESS_SPACE)
        GTEST_SKIP() << "a sanitizer reserves more address space than any limit would leave";

    TemporaryFolder folder;
    const auto bigFile = folder / "D3/big.wav";
    ASSERT_TRUE (WavBuilder().fmt (pcmFormat (1, 8)).data (Bytes (32 * 1024 * 1024, 0x90)).writeTo (bigFile)); // 32 M frames
    ASSERT_TRUE (writeWav (folder / "E3/small.wav", pcmFormat (1, 16), 100));

    std::fflush (nullptr);
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        struct rlimit limit = {};
        limit.rlim_cur = limit.rlim_max = (rlim_t) (addressSpaceInUse() + 32 * 1024 * 1024);
        if (::setrlimit (RLIMIT_AS, &limit) != 0)
            ::_exit (10);

        SampleManager manager;
        manager.setMemoryBudget ((juce::int64) 1 << 40);
        SampleManager::LoadReport report;
        juce::String error;
        if (!manager.loadScaleFolder (folder.get(), error, &report))
            ::_exit (11);

        const auto* big = entryOf (report, bigFile);
        if (big == nullptr || big->outcome != Outcome::outOfMemory || big->reason != "not enough memory for its 64.0 MB of samples")
            ::_exit (12);
        if (manager.getRoundRobinCount (52, 1) != 1 || manager.getRoundRobinCount (50, 1) != 0)
            ::_exit (13);
        ::_exit (0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "the child ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    EXPECT_EQ (WEXITSTATUS (status), 0) << "10: no limit could be set, 11: the load failed, 12: the big file's entry, 13: the samples held";
}
} // namespace
