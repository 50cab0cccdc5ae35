// Engines and their shared sample sets: an engine plays its old set while its next folder
// loads and switches between two blocks; the set it let go is freed on the loading thread,
// never on the audio thread; sixteen engines of one folder take the memory of one set; and
// engines loading, playing and closing at once (a test for ThreadSanitizer's eyes too).

#include "AllocationCounting.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "engine/VorluneEngine.h"
#include "engine/samples/SampleSet.h"
#include "engine/samples/SampleSetCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <malloc.h>
#include <string>
#include <memory>
#include <thread>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;

/** A sample of one value at every frame but the last (0, so that the tail is silent). */
SampleManager::SampleData constantSample (float value, int frames)
{
    return makeSample (1, frames, rate, [=] (int, int i)
                       { return i == frames - 1 ? 0.0f : value; });
}

/** A folder whose note plays the value, in each of the three velocity layers. */
void writeConstantNote (const TemporaryFolder& folder, const char* noteFolder, float value, int frames = 480000)
{
    for (int layer = 1; layer <= 3; ++layer)
        ASSERT_TRUE (writeSample (folder / (juce::String (noteFolder) + "/hit_vel" + juce::String (layer) + ".wav"), constantSample (value, frames)));
}

juce::AudioBuffer<float> renderBlock (VorluneEngine& engine, int frames = 512)
{
    juce::AudioBuffer<float> block (2, frames);
    juce::MidiBuffer midi;
    engine.render (block, midi);
    return block;
}

/** Prepared at 48 kHz with the reverb's wet path off and the master gain at 1, so that a held
    hit of a constant sample comes out as one steady value once the filter has settled. */
void prepareDry (VorluneEngine& engine)
{
    engine.prepare (rate, 512, 2);
    engine.setReverbAmount (0.0f);
    engine.setMasterVolume (1.0f);
    for (int i = 0; i < 10; ++i)
        renderBlock (engine);
}

bool isSilent (const juce::AudioBuffer<float>& block)
{
    return block.getMagnitude (0, block.getNumSamples()) == 0.0f;
}

/** The memory the process holds, as the system counts it ("VmRSS" of /proc/self/status). */
size_t residentBytes()
{
    malloc_trim (0);
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return (size_t) std::stoll (line.substr (6)) * 1024;
    return 0;
}
} // namespace

//==============================================================================
// While its next folder loads, an engine plays the set it has, hits and all; the new set takes
// over between two blocks: every block is wholly the old set's or wholly the new one's.
TEST (SharedSamples, AnEnginePlaysItsOldSetWhileTheNextLoadsAndSwitchesBetweenBlocks)
{
    TemporaryFolder oldFolder, newFolder;
    writeConstantNote (oldFolder, "C4", 1.0f); // note 60 only
    writeConstantNote (newFolder, "E4", 0.5f); // note 64 only

    VorluneEngine engine;
    prepareDry (engine);
    juce::String error;
    ASSERT_TRUE (engine.loadScale (oldFolder.get(), error)) << error;

    // The next load is held inside its progress hook until the audio thread has played on.
    juce::WaitableEvent inLoad, releaseLoad { true };
    SampleManager::LoadReport report;
    report.onProgress = [&] (int, int)
    {
        inLoad.signal();
        return releaseLoad.wait (20000);
    };
    std::atomic<bool> loaded { false }, loadReturned { false };
    std::thread loader ([&]
                        {
                            juce::String loadError;
                            loaded = engine.loadScale (newFolder.get(), loadError, &report);
                            loadReturned = true; });
    ASSERT_TRUE (inLoad.wait (20000));

    // The audio thread, during the load: a hit plays the old set and, past its attack and
    // decay, holds one steady value. A block that is the old set's holds that value at every
    // frame; the first of the new set (every voice stopped, note 60 gone) falls from its very
    // first frame. It plays on until some time after the switch.
    std::vector<juce::AudioBuffer<float>> blocks;
    std::atomic<int> blocksDuringLoad { 0 };
    float steady = 0.0f;
    std::thread audio ([&]
                       {
                           engine.triggerNote (60, 1.0f);
                           for (int i = 0; i < 20; ++i)
                               blocks.push_back (renderBlock (engine));
                           steady = blocks.back().getSample (0, 511);
                           for (int i = 0; i < 40; ++i)
                               blocks.push_back (renderBlock (engine));
                           blocksDuringLoad = (int) blocks.size();
                           releaseLoad.signal();
                           const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
                           while (!loadReturned && std::chrono::steady_clock::now() < deadline)
                               blocks.push_back (renderBlock (engine));
                           for (int i = 0; i < 5; ++i)
                               blocks.push_back (renderBlock (engine)); });
    audio.join();
    loader.join();
    ASSERT_TRUE (loaded);
    ASSERT_GT (steady, 0.5f);

    int firstNewBlock = -1;
    for (int b = 20; b < (int) blocks.size(); ++b)
    {
        const auto& block = blocks[(size_t) b];

        bool allSteady = true, noneSteady = true;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const bool atSteady = std::abs (block.getSample (0, i) - steady) < 1.0e-4f;
            allSteady = allSteady && atSteady;
            noneSteady = noneSteady && !atSteady;
        }

        if (firstNewBlock < 0)
        {
            if (!allSteady)
            {
                ASSERT_TRUE (noneSteady) << "block " << b << " holds both sets";
                firstNewBlock = b;
            }
        }
        else
        {
            ASSERT_TRUE (noneSteady) << "block " << b << " plays the old set after the switch";
        }
    }
    EXPECT_GE (firstNewBlock, blocksDuringLoad.load()) << "switched before the load was done";
    for (int b = 0; b < juce::jmin (firstNewBlock, blocksDuringLoad.load()); ++b)
        EXPECT_FALSE (isSilent (blocks[(size_t) b])) << "block " << b << " during the load";

    // The new set plays.
    for (int i = 0; i < 200; ++i)
        renderBlock (engine);
    engine.triggerNote (64, 1.0f);
    for (int i = 0; i < 20; ++i)
        renderBlock (engine);
    EXPECT_NEAR (renderBlock (engine).getSample (0, 511), steady * 0.5f, 1.0e-4f);
}

//==============================================================================
// The set an engine lets go is freed by the thread that loaded its next one, when no other
// engine holds it; the audio thread, rendering all the while, frees nothing at all.
TEST (SharedSamples, TheOldSetIsFreedOnTheLoadingThreadNeverOnTheAudioThread)
{
    if (!countsAllocations())
        GTEST_SKIP() << "sanitizer builds replace the allocator";

    TemporaryFolder oldFolder, newFolder;
    writeConstantNote (oldFolder, "C4", 1.0f, 48000);
    writeConstantNote (newFolder, "E4", 0.5f, 48000);

    VorluneEngine engine;
    prepareDry (engine);
    juce::String error;
    ASSERT_TRUE (engine.loadScale (oldFolder.get(), error)) << error;

    // The memory of one of the old set's samples, found through a manager sharing the set.
    const void* oldSamples = nullptr;
    std::weak_ptr<const SampleSet> oldSet;
    {
        SampleManager peek;
        ASSERT_TRUE (peek.loadScaleFolder (oldFolder.get(), error));
        oldSamples = peek.getSample ({ 60, 1, 1 })->buffer.getChannelData (0);
        oldSet = peek.getSampleSet();
    }
    FreeWatch watch (oldSamples);

    std::atomic<bool> loading { true };
    std::atomic<int> audioFrees { -1 }, audioBlocks { 0 };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> block (2, 256);
                           juce::MidiBuffer midi;
                           FreeCounter frees;
                           while (loading)
                           {
                               engine.triggerNote (60, 1.0f);
                               engine.render (block, midi);
                               ++audioBlocks;
                           }
                           audioFrees = frees.stop(); });
    while (audioBlocks < 10)
        std::this_thread::yield();

    std::thread::id loaderThread;
    std::thread loader ([&]
                        {
                            loaderThread = std::this_thread::get_id();
                            juce::String loadError;
                            EXPECT_TRUE (engine.loadScale (newFolder.get(), loadError)) << loadError; });
    loader.join();
    const int blocksAtSwitch = audioBlocks;
    while (audioBlocks < blocksAtSwitch + 10)
        std::this_thread::yield();
    loading = false;
    audio.join();

    EXPECT_TRUE (oldSet.expired());
    ASSERT_TRUE (watch.wasFreed());
    EXPECT_EQ (watch.freedOn(), loaderThread);
    EXPECT_EQ (audioFrees.load(), 0);
}

//==============================================================================
// Sixteen engines of one folder: one load, and the memory of one set.
TEST (SharedSamples, SixteenEnginesOfOneFolderTakeTheMemoryOfOneSet)
{
    TemporaryFolder folder;
    for (const auto* note : { "D3", "A3", "D4", "F4" })
        writeConstantNote (folder, note, 0.25f, 96000); // 4 × 3 × 96000 floats: 4.6 MB

    // The engines first, so that only what their loads add is measured.
    std::vector<std::unique_ptr<VorluneEngine>> engines;
    for (int i = 0; i < 16; ++i)
        engines.push_back (std::make_unique<VorluneEngine>());

    const auto loadsBefore = SampleSetCache::shared().getLoadsRun();
    const auto heapBefore = residentBytes();
    size_t heapWithOne = 0;

    for (auto& engine : engines)
    {
        juce::String error;
        ASSERT_TRUE (engine->loadScale (folder.get(), error)) << error;
        if (heapWithOne == 0)
            heapWithOne = residentBytes();
    }

    EXPECT_EQ (SampleSetCache::shared().getLoadsRun() - loadsBefore, 1);

    if (countsAllocations()) // not under a sanitizer, whose allocator holds memory its own way
    {
        const auto one = (double) heapWithOne - (double) heapBefore;
        const auto sixteen = (double) residentBytes() - (double) heapBefore;
        EXPECT_GT (one, 4.0e6);
        EXPECT_LT (sixteen, 1.1 * one) << "one engine: " << one << " bytes, sixteen: " << sixteen;
    }
}

//==============================================================================
// Engines on threads of their own load, play and close at once, over two folders, for a moment:
// every engine plays what it loaded, and nothing races (as ThreadSanitizer would tell).
TEST (SharedSamples, EnginesLoadingPlayingAndClosingAtOnce)
{
    TemporaryFolder first, second;
    writeConstantNote (first, "C4", 0.5f, 4800);
    writeConstantNote (second, "C4", 0.25f, 4800);
    const juce::File folders[] { first.get(), second.get() };

    constexpr int numInstances = 4;
    std::atomic<int> failures { 0 }, soundingBlocks { 0 };
    std::vector<std::thread> instances;

    for (int instance = 0; instance < numInstances; ++instance)
    {
        instances.emplace_back ([&, instance]
                                {
                                    for (int round = 0; round < 6; ++round)
                                    {
                                        auto engine = std::make_unique<VorluneEngine>();
                                        engine->prepare (rate, 256, 2);
                                        engine->useOwnDetuneGenerator (instance);

                                        // Its audio thread plays while its loader loads one folder, then the other.
                                        std::atomic<bool> playing { true };
                                        std::thread audio ([&]
                                                           {
                                                               while (playing)
                                                               {
                                                                   engine->triggerNote (60, 0.9f);
                                                                   juce::AudioBuffer<float> block (2, 256);
                                                                   juce::MidiBuffer midi;
                                                                   engine->render (block, midi);
                                                                   if (block.getMagnitude (0, 256) > 0.0f)
                                                                       ++soundingBlocks;
                                                               } });

                                        for (int load = 0; load < 2; ++load)
                                        {
                                            juce::String error;
                                            if (!engine->loadScale (folders[(instance + round + load) % 2], error))
                                                ++failures;
                                        }

                                        playing = false;
                                        audio.join();
                                        engine.reset(); // closes, letting its set go
                                    } });
    }

    for (auto& instance : instances)
        instance.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_GT (soundingBlocks.load(), 0);
}
