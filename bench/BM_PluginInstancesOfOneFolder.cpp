// Plugin instances of one folder, as a session with the drum on many tracks has them: sixteen
// processors load the demo set, and the memory the process holds (VmRSS, after the first and
// after all sixteen have loaded) is read from the system. Counters: one_MB (what the first
// instance added), sixteen_MB (what all sixteen added), sixteen_vs_one, and loads (how many
// times the folder was decoded).

#include "BenchDemoFolder.h"
#include "VorluneAudioProcessor.h"
#include "engine/samples/SampleSetCache.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
double residentBytes()
{
    malloc_trim (0);
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) * 1024.0;
    return -1.0;
}
} // namespace

static void BM_PluginInstancesOfOneFolder (benchmark::State& state)
{
    const auto& demo = BenchDemoFolder::get();
    if (!demo.ok)
    {
        state.SkipWithError (demo.error.toRawUTF8());
        return;
    }

    double one = 0.0, sixteen = 0.0;
    int loads = 0;

    for (auto _ : state)
    {
        const auto loadsBefore = SampleSetCache::shared().getLoadsRun();
        const auto before = residentBytes();
        std::vector<std::unique_ptr<VorluneAudioProcessor>> instances;

        for (int i = 0; i < 16; ++i)
        {
            auto& instance = *instances.emplace_back (std::make_unique<VorluneAudioProcessor>());
            instance.prepareToPlay (48000.0, 512);
            instance.chooseSampleFolder (demo.folder);
            while (instance.getLoader().isLoading())
                juce::Thread::sleep (5);

            if (i == 0)
                one = residentBytes() - before;
        }

        sixteen = residentBytes() - before;
        loads = SampleSetCache::shared().getLoadsRun() - loadsBefore;
    }

    state.counters["one_MB"] = one / 1.0e6;
    state.counters["sixteen_MB"] = sixteen / 1.0e6;
    state.counters["sixteen_vs_one"] = sixteen / one;
    state.counters["loads"] = loads;
}
BENCHMARK (BM_PluginInstancesOfOneFolder)->Iterations (1)->Unit (benchmark::kMillisecond);
