// Loading a scale folder against libsndfile decoding the same files.
//
// The demo sample set at full size (18 notes x 3 layers x 4 takes, stereo 24-bit 48 kHz, three
// seconds each) is generated once into a temporary folder; writing it leaves the files in the
// page cache, and one untimed pass of each side makes sure of it. Each iteration then times
// SampleManager::loadScaleFolder on the folder and, right after it, libsndfile's sf_readf_float
// of every file into float buffers, alternating which goes first. Both are reported in MB/s of
// WAV file bytes, with their ratio (above 1: our load is faster).

#include "DemoSampleSet.h"
#include "SampleManager.h"
#include "ScalePresetManager.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <set>
#include <vector>

namespace
{
/** The full demo set in a temporary folder, made on first use and deleted at exit. */
class DemoFolder
{
public:
    static const DemoFolder& get()
    {
        static const DemoFolder instance;
        return instance;
    }

    ~DemoFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("vorlune-bench-demo");
    juce::Array<juce::File> files;
    juce::int64 totalBytes = 0;
    bool ok = false;

private:
    DemoFolder()
    {
        const ScalePresetManager presets;
        std::set<int> notes;
        for (const auto& preset : presets.getPresets())
            for (const auto note : preset.toMidiNotes())
                notes.insert (note);

        DemoSampleSet::Options options; // stereo, 24-bit, 48 kHz, 3 layers x 4 takes, 3 s
        options.notes.assign (notes.begin(), notes.end());

        juce::String error;
        ok = folder.createDirectory().wasOk() && DemoSampleSet::write (folder, options, error);
        files = folder.findChildFiles (juce::File::findFiles, true, "*.wav");
        files.sort();

        for (const auto& file : files)
            totalBytes += file.getSize();
    }
};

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

    // Untimed passes: files in the page cache, code and allocator warm.
    loadWithSampleManager (demo.folder);
    decodeWithLibsndfile (demo.files, true);

    double seconds[3] = {};     // CPU time of this thread: ours, libsndfile keeping every buffer, libsndfile reusing one
    double wallSeconds[3] = {}; // the same in wall-clock time, which other processes disturb
    int first = 0;

    for (auto _ : state)
    {
        // Rotate the order, so no side always runs right after another's memory was freed.
        for (int turn = 0; turn < 3; ++turn)
        {
            const auto which = (first + turn) % 3;
            const auto cpuStart = threadCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();

            if (which == 0)
            {
                if (!loadWithSampleManager (demo.folder))
                    state.SkipWithError ("loadScaleFolder failed");
            }
            else
            {
                benchmark::DoNotOptimize (decodeWithLibsndfile (demo.files, which == 1));
            }

            seconds[which] += threadCpuSeconds() - cpuStart;
            wallSeconds[which] += std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
        }

        first = (first + 1) % 3;
    }

    const auto megabytes = (double) demo.totalBytes * (double) state.iterations() / 1.0e6;
    state.counters["files"] = (double) demo.files.size();
    state.counters["fileMB"] = (double) demo.totalBytes / 1.0e6;
    state.counters["ours_MBps"] = megabytes / seconds[0];
    state.counters["sndfile_MBps"] = megabytes / seconds[1];
    state.counters["sndfile_reuse_MBps"] = megabytes / seconds[2];
    state.counters["ours_vs_sndfile"] = seconds[1] / seconds[0];
    state.counters["ours_vs_sndfile_reuse"] = seconds[2] / seconds[0];
    state.counters["wall_ours_vs_sndfile"] = wallSeconds[1] / wallSeconds[0];
    state.counters["wall_ours_vs_sndfile_reuse"] = wallSeconds[2] / wallSeconds[0];
}
} // namespace

BENCHMARK (BM_LoadScaleFolderVsLibsndfile)->Iterations (5)->Unit (benchmark::kMillisecond);
