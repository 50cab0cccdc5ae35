// What the plugin's processBlock costs over the engine's own render: the processor (parameters
// read as atomics and handed on when they change, sample-accurate MIDI, hits from its editor
// through the engine's messages) against a bare engine, side by side in one loop, both with all
// 64 voices sounding (one more hit per block), each block timed on the thread's CPU clock.
//
// Counters: ns per block for both and their ratio.

#include "BenchDemoFolder.h"
#include "VorluneAudioProcessor.h"
#include "engine/InstrumentConstants.h"
#include "engine/VorluneEngine.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double cpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}
} // namespace

static void BM_PluginProcessBlockAgainstEngine (benchmark::State& state)
{
    const auto& demo = BenchDemoFolder::get();
    if (!demo.ok)
    {
        state.SkipWithError (demo.error.toRawUTF8());
        return;
    }

    VorluneAudioProcessor plugin;
    plugin.prepareToPlay (sampleRate, blockSize);
    plugin.chooseSampleFolder (demo.folder);
    while (plugin.getLoader().isLoading())
        juce::Thread::sleep (10);

    VorluneEngine engine;
    engine.prepare (sampleRate, blockSize, 2);
    juce::String error;
    if (!engine.loadScale (demo.folder, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    engine.setMasterVolume ((float) InstrumentConstants::defaultVolume);
    engine.setReverbAmount ((float) InstrumentConstants::defaultReverb);
    engine.setTone ((float) InstrumentConstants::defaultTone);

    juce::AudioBuffer<float> fromPlugin (2, blockSize), fromEngine (2, blockSize);
    juce::MidiBuffer midi;
    int count = 0;
    const auto hit = [&]
    {
        const int note = demo.notes[(size_t) (count * 7) % demo.notes.size()];
        const float velocity = 0.2f + 0.35f * (float) (count % 3);
        plugin.hit (note, velocity);
        engine.triggerNote (note, velocity);
        ++count;
    };
    const auto renderBoth = [&] (double* pluginNs, double* engineNs)
    {
        midi.clear();
        const auto t0 = cpuNanoseconds();
        plugin.processBlock (fromPlugin, midi);
        const auto t1 = cpuNanoseconds();
        engine.render (fromEngine, midi, VorluneEngine::MidiTiming::sampleAccurate);
        const auto t2 = cpuNanoseconds();
        if (pluginNs != nullptr)
        {
            *pluginNs += t1 - t0;
            *engineNs += t2 - t1;
        }
    };

    for (int i = 0; i < InstrumentConstants::numVoices; ++i)
        hit();
    for (int block = 0; block < 300; ++block)
    {
        hit();
        renderBoth (nullptr, nullptr);
    }

    double pluginNs = 0.0, engineNs = 0.0;
    for (auto _ : state)
    {
        hit();
        renderBoth (&pluginNs, &engineNs);
        benchmark::DoNotOptimize (fromPlugin.getReadPointer (0));
        benchmark::DoNotOptimize (fromEngine.getReadPointer (0));
    }

    const double blocks = (double) state.iterations();
    state.counters["plugin_ns_per_block"] = pluginNs / blocks;
    state.counters["engine_ns_per_block"] = engineNs / blocks;
    state.counters["ratio_plugin_to_engine"] = pluginNs / engineNs;
}
BENCHMARK (BM_PluginProcessBlockAgainstEngine)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
