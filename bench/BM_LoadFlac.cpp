// Loading a folder of FLAC files against Debian's flac decoding the same files on one thread.
//
// The demo sample set at full size (18 notes x 3 layers x 4 takes, stereo 24-bit 48 kHz, three
// seconds each) is encoded once by flac (its default setting) into a folder of the same layout;
// writing it leaves the files in the page cache, and one untimed pass of each side makes sure
// of it. Then, side by side in the same run, wall-clock time of:
//
//   ours      SampleManager::loadScaleFolder on the folder, its files decoded on one thread per
//             core (ours_serial: on the loading thread alone)
//   flac -d   one process of the flac program decoding every file in turn ("flac -d -c", all
//             files in one command, written to /dev/null): the same job as the command a user
//             would run, on one thread, without the disk writes of its output
//   sndfile   libsndfile decoding every file in this process into float buffers, a new one per
//             file, all kept (libsndfile decodes FLAC with the same libFLAC): the peer of the WAV
//             load benchmark, here without a process and its output to write
//
//   ours_reuse our load again, into memory the allocator kept from the load before (glibc asked
//             to keep freed memory in the heap), as a second load of a running program may find
//             it: the load's own work without the cost of fresh pages. flac -d writes nothing to
//             memory, while a load writes every sample into memory of its own: fresh pages cost
//             far more than the decoding on some machines (virtual ones above all).
//
// Counters: time_vs_flac_d (below 1: our load is faster), serial_time_vs_flac_d,
// reuse_time_vs_flac_d, time_vs_sndfile, and the sides' FLAC megabytes per second. Also the
// CPU time each side takes (all of this process's threads for ours and libsndfile, the child's
// for flac -d), which a busy machine disturbs far less than wall time: cpu_vs_flac_d (our load's
// CPU over flac -d's; on an idle machine its wall time is about this over the cores) and
// serial_cpu_vs_flac_d. Each side
// runs a few passes in a row and keeps its best, the order of the sides reversed from one
// iteration to the next. The benchmark is skipped when the flac program is missing.

#include "engine/samples/SampleManager.h"

#include "BenchDemoFolder.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
/** Runs a program found on the PATH with its standard output and error sent to /dev/null, and
    waits for it; true when it ran and exited with status 0. */
bool runQuietly (const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    const auto started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (!started)
        return false;

    int status = 0;
    return ::waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** The demo set encoded by flac, file by file, into a temporary folder of the same layout;
    removed at exit. Empty when flac is missing or fails. */
class FlacDemoFolder
{
public:
    static const FlacDemoFolder& get()
    {
        static const FlacDemoFolder instance;
        return instance;
    }

    ~FlacDemoFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("vorlune-bench-flac");
    std::vector<std::string> files; // every FLAC file, sorted
    juce::int64 totalBytes = 0;

private:
    FlacDemoFolder()
    {
        const auto& demo = BenchDemoFolder::get();
        if (!demo.ok || !folder.createDirectory().wasOk())
            return;

        for (const auto& wav : demo.files)
        {
            const auto flac = folder.getChildFile (wav.getRelativePathFrom (demo.folder)).withFileExtension ("flac");
            flac.getParentDirectory().createDirectory();
            if (!runQuietly ({ "flac", "--silent", "--force", "-o", flac.getFullPathName().toStdString(), wav.getFullPathName().toStdString() }))
            {
                files.clear();
                return;
            }
            files.push_back (flac.getFullPathName().toStdString());
            totalBytes += flac.getSize();
        }
        std::sort (files.begin(), files.end());
    }
};

/** CPU seconds, user and system, of this process (every thread) or of its waited-for children. */
double cpuSeconds (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1.0e-6;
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

bool decodeWithFlacProgram (const std::vector<std::string>& files)
{
    std::vector<std::string> command { "flac", "--decode", "--silent", "--stdout" };
    command.insert (command.end(), files.begin(), files.end());
    return runQuietly (command);
}

/** libsndfile decoding every file into its own float buffer, all kept, as BM_Load's peer. */
juce::int64 decodeWithLibsndfile (const std::vector<std::string>& files)
{
    juce::int64 frames = 0;
    std::vector<std::unique_ptr<float[]>> buffers;

    for (const auto& file : files)
    {
        SF_INFO info {};
        auto* sound = sf_open (file.c_str(), SFM_READ, &info);
        if (sound == nullptr)
            continue;

        buffers.emplace_back (new float[(size_t) info.frames * (size_t) info.channels]);
        frames += sf_readf_float (sound, buffers.back().get(), info.frames);
        benchmark::DoNotOptimize (buffers.back().get());
        sf_close (sound);
    }

    return frames;
}

void BM_LoadFlacFolderVsFlacDecoder (benchmark::State& state)
{
    const auto& flac = FlacDemoFolder::get();
    if (flac.files.size() != 18 * 3 * 4)
    {
        state.SkipWithError ("could not make the FLAC set (is the flac program installed?)");
        return;
    }

    // As in BM_Load: every side's buffers come as fresh pages, as in a freshly started program
    // (but for ours_reuse, which asks for the opposite while it runs).
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);
    double reuseSeconds = 0.0;

    enum Side
    {
        ours,
        oursSerial,
        oursReusing,
        flacProgram,
        libsndfile,
        numSides
    };

    const auto runSide = [&] (int side)
    {
        switch (side)
        {
            case ours:
            case oursSerial:
                return loadWithSampleManager (flac.folder, side == ours ? 0 : 1);
            case oursReusing:
            {
                // Freed memory stays in the heap (no blocks of their own, no trimming), so the
                // timed load reuses what the untimed one before it freed.
                mallopt (M_MMAP_THRESHOLD, 32 * 1024 * 1024);
                mallopt (M_TRIM_THRESHOLD, 1 << 30);
                loadWithSampleManager (flac.folder, 0);
                const auto start = std::chrono::steady_clock::now();
                const auto ok = loadWithSampleManager (flac.folder, 0);
                reuseSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                mallopt (M_MMAP_THRESHOLD, 128 * 1024);
                mallopt (M_TRIM_THRESHOLD, 128 * 1024);
                malloc_trim (0);
                return ok;
            }
            case flacProgram:
                return decodeWithFlacProgram (flac.files);
            default:
                return decodeWithLibsndfile (flac.files) > 0;
        }
    };

    // Untimed passes: files in the page cache, code warm.
    for (int side = 0; side < numSides; ++side)
        if (!runSide (side))
        {
            state.SkipWithError ("a side failed to decode the set");
            return;
        }

    double best[numSides], bestCpu[numSides];
    std::fill (std::begin (best), std::end (best), 1.0e9);
    std::fill (std::begin (bestCpu), std::end (bestCpu), 1.0e9);
    constexpr int passesInARow = 3;
    bool reversed = false;

    for (auto _ : state)
    {
        for (int turn = 0; turn < numSides; ++turn)
        {
            const auto side = reversed ? numSides - 1 - turn : turn;
            for (int pass = 0; pass < passesInARow; ++pass)
            {
                const auto cpuWho = side == flacProgram ? RUSAGE_CHILDREN : RUSAGE_SELF;
                const auto cpuStart = cpuSeconds (cpuWho);
                const auto start = std::chrono::steady_clock::now();
                if (!runSide (side))
                    state.SkipWithError ("a side failed to decode the set");
                const auto seconds = side == oursReusing ? reuseSeconds : std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                best[side] = std::min (best[side], seconds);
                if (side != oursReusing) // that side's pass holds an untimed load too
                    bestCpu[side] = std::min (bestCpu[side], cpuSeconds (cpuWho) - cpuStart);
            }
        }
        reversed = !reversed;
    }

    const auto megabytes = (double) flac.totalBytes / 1.0e6;
    state.counters["files"] = (double) flac.files.size();
    state.counters["flacMB"] = megabytes;
    state.counters["threads"] = (double) juce::jlimit (1, SampleManager::maxDecodeThreads, (int) std::thread::hardware_concurrency());
    state.counters["ours_MBps"] = megabytes / best[ours];
    state.counters["serial_MBps"] = megabytes / best[oursSerial];
    state.counters["reuse_MBps"] = megabytes / best[oursReusing];
    state.counters["flac_d_MBps"] = megabytes / best[flacProgram];
    state.counters["sndfile_MBps"] = megabytes / best[libsndfile];
    state.counters["time_vs_flac_d"] = best[ours] / best[flacProgram];
    state.counters["serial_time_vs_flac_d"] = best[oursSerial] / best[flacProgram];
    state.counters["reuse_time_vs_flac_d"] = best[oursReusing] / best[flacProgram];
    state.counters["time_vs_sndfile"] = best[ours] / best[libsndfile];
    state.counters["cpu_vs_flac_d"] = bestCpu[ours] / bestCpu[flacProgram];
    state.counters["serial_cpu_vs_flac_d"] = bestCpu[oursSerial] / bestCpu[flacProgram];
}
} // namespace

BENCHMARK (BM_LoadFlacFolderVsFlacDecoder)->Iterations (2)->Unit (benchmark::kMillisecond);
