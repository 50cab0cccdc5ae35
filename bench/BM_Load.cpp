// Loading a scale folder against libsndfile decoding the same files on one thread.
//
// The demo sample set at full size (18 notes x 3 layers x 4 takes, stereo 24-bit 48 kHz, three
// seconds each) is generated once into a temporary folder; writing it leaves the files in the
// page cache, and one untimed pass of each side makes sure of it. Then
// SampleManager::loadScaleFolder on the folder (its files decoded on one thread per core, and on
// the loading thread alone), and libsndfile's sf_readf_float of every file into float buffers,
// are timed side by side in the same run. Wall-clock time, since the load uses every core:
//
//   time_vs_sndfile          our load's time / libsndfile's, a new buffer per file, all kept
//                            (the same job on one thread; below 1: our load is faster)
//   serial_time_vs_sndfile   the same for our load decoding on the loading thread alone
//   time_vs_sndfile_reuse    our load's time / libsndfile decoding every file into one reused
//                            buffer: the decode alone, without the new memory a load must fill
//   ours_MBps, serial_MBps, sndfile_MBps: WAV file bytes per second of wall time
//   serial_cpu_vs_sndfile    CPU time of the loading thread: libsndfile's / our serial load's
//                            (steadier than wall time on a shared machine; above 1: faster)
//   peak_vs_held             the process's peak memory during a load, above what it held
//                            before, over the memory the loaded samples then hold
//   held_MB, peak_MB         those two, in MB
//   float_held_MB            the memory the same set written as float files holds: kept as
//                            floats, as every sample was before samples were kept at their
//                            recorded precision
//   held_vs_float_storage    held_MB / float_held_MB
//
// BM_SecondLoadOfOneFolder: a load of the demo set, then a second load of the same folder while
// the first holds its set (as a second plugin instance would load it), each timed on the wall
// clock, best of the iterations: first_ms, second_ms and first_vs_second (how many times faster
// the second is).

#include "DemoSampleSet.h"
#include "engine/samples/SampleManager.h"

#include "BenchDemoFolder.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <set>
#include <string>
#include <thread>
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

bool loadWithSampleManager (const juce::File& folder, int decodeThreads)
{
    SampleManager manager;
    manager.setDecodeThreads (decodeThreads);
    juce::String error;
    const auto ok = manager.loadScaleFolder (folder, error);
    benchmark::DoNotOptimize (manager);
    return ok;
}

/** A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes; -1 when it cannot be read. */
double processMemory (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0)
            return std::stod (line.substr (field.size())) * 1024.0; // the kernel gives kB
    return -1.0;
}

struct LoadMemory
{
    double heldBytes = -1.0; // resident memory the loaded set adds
    double peakBytes = -1.0; // the most resident memory the load added at any moment
};

/** One load with the process's peak resident memory reset before it (Linux 4.0 and later):
    what the load needed at its worst, against what the loaded samples keep. */
LoadMemory measureLoadMemory (const juce::File& folder)
{
    malloc_trim (0);
    if (!(std::ofstream ("/proc/self/clear_refs") << "5"))
        return {};

    const auto before = processMemory ("VmRSS:");
    SampleManager manager;
    juce::String error;
    if (!manager.loadScaleFolder (folder, error))
        return {};

    return { processMemory ("VmRSS:") - before, processMemory ("VmHWM:") - before };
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
    loadWithSampleManager (demo.folder, 0);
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
        oursSerial,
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

                if (side == ours || side == oursSerial)
                {
                    if (!loadWithSampleManager (demo.folder, side == ours ? 0 : 1))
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

    const auto memory = measureLoadMemory (demo.folder);
    const auto floatMemory = measureLoadMemory (DemoFolder::getAsFloat().folder);

    const auto megabytes = (double) demo.totalBytes / 1.0e6;
    state.counters["files"] = (double) demo.files.size();
    state.counters["fileMB"] = megabytes;
    state.counters["threads"] = (double) juce::jlimit (1, SampleManager::maxDecodeThreads, (int) std::thread::hardware_concurrency());
    state.counters["ours_MBps"] = megabytes / bestWall[ours];
    state.counters["serial_MBps"] = megabytes / bestWall[oursSerial];
    state.counters["sndfile_MBps"] = megabytes / bestWall[libsndfileKeeping];
    state.counters["time_vs_sndfile"] = bestWall[ours] / bestWall[libsndfileKeeping];
    state.counters["serial_time_vs_sndfile"] = bestWall[oursSerial] / bestWall[libsndfileKeeping];
    state.counters["time_vs_sndfile_reuse"] = bestWall[ours] / bestWall[libsndfileReusing];
    state.counters["serial_cpu_vs_sndfile"] = bestCpu[libsndfileKeeping] / bestCpu[oursSerial];
    state.counters["held_MB"] = memory.heldBytes / 1.0e6;
    state.counters["peak_MB"] = memory.peakBytes / 1.0e6;
    state.counters["peak_vs_held"] = memory.peakBytes / memory.heldBytes;
    state.counters["float_held_MB"] = floatMemory.heldBytes / 1.0e6;
    state.counters["held_vs_float_storage"] = memory.heldBytes / floatMemory.heldBytes;
}

void BM_SecondLoadOfOneFolder (benchmark::State& state)
{
    const auto& demo = DemoFolder::get();
    if (!demo.ok)
    {
        state.SkipWithError ("could not make the demo sample set");
        return;
    }

    mallopt (M_MMAP_THRESHOLD, 128 * 1024);
    loadWithSampleManager (demo.folder, 0); // files in the page cache, code warm

    double bestFirst = 1.0e9, bestSecond = 1.0e9;
    for (auto _ : state)
    {
        SampleManager first, second;
        juce::String error;
        const auto t0 = std::chrono::steady_clock::now();
        const bool firstLoaded = first.loadScaleFolder (demo.folder, error);
        const auto t1 = std::chrono::steady_clock::now();
        const bool secondLoaded = second.loadScaleFolder (demo.folder, error);
        const auto t2 = std::chrono::steady_clock::now();

        if (!firstLoaded || !secondLoaded || first.getSampleSet() != second.getSampleSet())
            state.SkipWithError ("the second load did not share the first one's set");

        bestFirst = std::min (bestFirst, std::chrono::duration<double> (t1 - t0).count());
        bestSecond = std::min (bestSecond, std::chrono::duration<double> (t2 - t1).count());
    }

    state.counters["first_ms"] = bestFirst * 1.0e3;
    state.counters["second_ms"] = bestSecond * 1.0e3;
    state.counters["first_vs_second"] = bestFirst / bestSecond;
}
} // namespace

BENCHMARK (BM_LoadScaleFolderVsLibsndfile)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SecondLoadOfOneFolder)->Iterations (5)->Unit (benchmark::kMillisecond);
