// Loading a scale folder against libsndfile decoding the same files.
//
// The demo sample set at full size (18 notes x 3 layers x 4 takes, stereo 24-bit 48 kHz, three
// seconds each) is generated once into a temporary folder; writing it leaves the files in the
// page cache, and one untimed pass of each side makes sure of it. Then
// SampleManager::loadScaleFolder on the folder, and libsndfile's sf_readf_float of every file
// into float buffers, are timed side by side in the same run, in MB/s of WAV file bytes:
//
//   ours_MBps            loadScaleFolder: every file checked, decoded and kept in memory
//   sndfile_MBps         libsndfile doing the same job: a new buffer per file, all kept
//   sndfile_reuse_MBps   libsndfile decoding every file into one reused buffer: the decode
//                        alone, without the cost of the new memory a load has to fill
//   ours_vs_sndfile, ours_vs_sndfile_reuse: time ratios (above 1: our load is faster);
//   wall_...: the same from wall-clock time, which other processes on the machine disturb.

#include "DemoSampleSet.h"
#include "engine/SampleManager.h"
#include "engine/ScalePresetManager.h"

#include "BenchDemoFolder.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <set>
#include <vector>

namespace
{
using DemoFolder = BenchDemoFolder;

/** Decodes every file with libsndfile into float buffers, as a loader built on it would.
    keepAll: every file gets its own uninitialised buffer, all held until the end, which is the
    work loadScaleFolder does; otherwise one buffer is reused, the cheapest possible decode. */
juce::int64 decodeWithLibsndfile (const juce::Array<juce::File>& files, bool keepAll)
{
    juce::int64 frames = 0;
    std::vector<std::unique_ptr<float[]>> buffers (keepAll ? (size_t) files.size() : 1);
    size_t reusedSize = 0;

    for (int i = 0; i < files.size(); ++i)
    {
        SF_INFO info {};
        auto* sound = sf_open (files[i].getFullPathName().toRawUTF8(), SFM_READ, &info);
        if (sound == nullptr)
            continue;

        const auto size = (size_t) info.frames * (size_t) info.channels;
        auto& samples = buffers[keepAll ? (size_t) i : 0];

        if (keepAll || size > reusedSize)
        {
            samples.reset (new float[size]); // not value-initialised: no needless zeroing pass
            reusedSize = size;
        }

        frames += sf_readf_float (sound, samples.get(), info.frames);
        benchmark::DoNotOptimize (samples.get());
        sf_close (sound);
    }

    return frames;
}

/** CPU time of the calling thread, kernel time (page faults, file reads) included: on a
    shared machine it is far steadier than wall-clock time for single-threaded work. */
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

bool loadWithSampleManager (const juce::File& folder)
{
    SampleManager manager;
    juce::String error;
    const auto ok = manager.loadScaleFolder (folder, error);
    benchmark::DoNotOptimize (manager);
    return ok;
}

void BM_LoadScaleFolderVsLibsndfile (benchmark::State& state)
{
    const auto& demo = DemoFolder::get();
    if (!demo.ok || demo.files.size() != 18 * 3 * 4)
    {
        state.SkipWithError ("could not make the demo sample set");
        return;
    }

    // glibc's malloc moves its mmap threshold up after large blocks are freed, so whether a side's
    // buffers come as fresh pages from the kernel or as recycled heap would depend on what ran
    // before it (and did: either side could be made to look faster by the other's allocations).
    // Pinning the threshold at its default gives both sides fresh memory for every buffer, as in
    // the first load of a freshly started program.
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);

    // Untimed passes: files in the page cache, code warm.
    loadWithSampleManager (demo.folder);
    decodeWithLibsndfile (demo.files, true);

    // Each side runs a few passes in a row, as a program loading its samples would, and keeps its
    // best: on a shared machine other work only ever adds time. (Alternating the sides pass by
    // pass would let each one's frees shape the allocator's state for the next, which no real
    // load sees.) The order of the sides is reversed from one iteration to the next. CPU time of
    // this thread counts the kernel's work for page faults and file reads, but not time spent
    // waiting for a core.
    enum Side
    {
        ours,
        libsndfileKeeping,
        libsndfileReusing,
        numSides
    };
    double bestCpu[numSides], bestWall[numSides];
    std::fill (std::begin (bestCpu), std::end (bestCpu), 1.0e9);
    std::fill (std::begin (bestWall), std::end (bestWall), 1.0e9);
    constexpr int passesInARow = 3;
    bool reversed = false;

    for (auto _ : state)
    {
        for (int turn = 0; turn < numSides; ++turn)
        {
            const auto side = reversed ? numSides - 1 - turn : turn;

            for (int pass = 0; pass < passesInARow; ++pass)
            {
                const auto cpuStart = threadCpuSeconds();
                const auto wallStart = std::chrono::steady_clock::now();

                if (side == ours)
                {
                    if (!loadWithSampleManager (demo.folder))
                        state.SkipWithError ("loadScaleFolder failed");
                }
                else
                {
                    benchmark::DoNotOptimize (decodeWithLibsndfile (demo.files, side == libsndfileKeeping));
                }

                bestCpu[side] = std::min (bestCpu[side], threadCpuSeconds() - cpuStart);
                bestWall[side] = std::min (bestWall[side], std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count());
            }
        }

        reversed = !reversed;
    }

    const auto megabytes = (double) demo.totalBytes / 1.0e6;
    state.counters["files"] = (double) demo.files.size();
    state.counters["fileMB"] = megabytes;
    state.counters["ours_MBps"] = megabytes / bestCpu[ours];
    state.counters["sndfile_MBps"] = megabytes / bestCpu[libsndfileKeeping];
    state.counters["sndfile_reuse_MBps"] = megabytes / bestCpu[libsndfileReusing];
    state.counters["ours_vs_sndfile"] = bestCpu[libsndfileKeeping] / bestCpu[ours];
    state.counters["ours_vs_sndfile_reuse"] = bestCpu[libsndfileReusing] / bestCpu[ours];
    state.counters["wall_ours_vs_sndfile"] = bestWall[libsndfileKeeping] / bestWall[ours];
    state.counters["wall_ours_vs_sndfile_reuse"] = bestWall[libsndfileReusing] / bestWall[ours];
}
} // namespace

BENCHMARK (BM_LoadScaleFolderVsLibsndfile)->Iterations (2)->Unit (benchmark::kMillisecond);
