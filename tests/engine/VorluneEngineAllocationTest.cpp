// Counts heap allocations made by the engine's render. This file replaces the global operator
// new and delete for the whole test executable (and, with glibc, interposes malloc, calloc and
// realloc, which JUCE's containers use), with versions that behave exactly as the standard ones
// and only count while armed on the calling thread; every other test is unaffected. Sanitizer
// builds bring their own allocators, so there the counting is left out and the test skipped.

#include "Rendering.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

using namespace testsupport;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORLUNE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORLUNE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef VORLUNE_COUNTS_ALLOCATIONS
#define VORLUNE_COUNTS_ALLOCATIONS 1
#endif

#if VORLUNE_COUNTS_ALLOCATIONS
namespace
{
thread_local bool countingOnThisThread = false;
std::atomic<int> allocationsCounted { 0 };

void noteAllocation() noexcept
{
    if (countingOnThisThread)
        allocationsCounted.fetch_add (1, std::memory_order_relaxed);
}

/** Counts the allocations made on this thread while it lives. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept
    {
        allocationsCounted = 0;
        countingOnThisThread = true;
    }

    ~AllocationCounter() { countingOnThisThread = false; }

    int stop() noexcept
    {
        countingOnThisThread = false;
        return allocationsCounted.load();
    }
};
} // namespace

void* operator new (std::size_t size)
{
    noteAllocation();
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete (void* memory) noexcept
{
    std::free (memory);
}

void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}

#if defined(__GLIBC__)
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (memory, size);
    }
}
#endif
#endif

TEST (VorluneEngineAllocation, RenderAllocatesNothingAfterPrepare)
{
#if !VORLUNE_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "sanitizer builds replace the allocator";
#else
    // The counter itself counts both kinds of allocation.
    {
        AllocationCounter counter;
        std::vector<int> fromNew (100);
        juce::HeapBlock<float> fromMalloc (100);
        EXPECT_GE (counter.stop(), 2);
    }

    TemporaryFolder folder;
    for (const auto* note : { "D3", "A3", "D4" })
        for (int layer = 1; layer <= 3; ++layer)
            for (int take = 1; take <= 2; ++take)
                writeSample (folder / (juce::String (note) + "/s_vel" + juce::String (layer) + "_rr" + juce::String (take) + ".wav"),
                             makeSample (take, 24000 + 5000 * layer, take == 1 ? 44100.0 : 48000.0,
                                         [] (int, int i)
                                         { return std::sin ((float) i * 0.05f) * 0.5f; }));

    VorluneEngine engine;
    engine.prepare (48000.0, 512, 2);
    juce::String error;
    ASSERT_TRUE (engine.loadScale (folder.get(), error)) << error;

    // Blocks and MIDI are made before counting: they are the caller's. The MIDI holds hits on
    // notes never hit before (their take counters), more hits than voices, a velocity-0
    // note-on, a note-off, a controller and a long system-exclusive message.
    const std::vector<int> blockSizes { 512, 1, 4096, 300, 512, 8192, 64 };
    std::vector<juce::AudioBuffer<float>> blocks;
    std::vector<juce::MidiBuffer> midi (blockSizes.size());
    for (const int size : blockSizes)
        blocks.emplace_back (2, size);

    for (int note = 0; note < 128; ++note)
        midi[(size_t) note % 3].addEvent (juce::MidiMessage::noteOn (1 + note % 16, note, (juce::uint8) (1 + note % 127)), note % 64);
    for (int hit = 0; hit < 80; ++hit)
        midi[3].addEvent (juce::MidiMessage::noteOn (1, hit % 2 == 0 ? 50 : 62, (juce::uint8) 100), hit);
    midi[4].addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 0), 0);
    midi[4].addEvent (juce::MidiMessage::noteOff (1, 57), 1);
    midi[4].addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 2);
    std::vector<juce::uint8> sysex (64, 0x11);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    midi[4].addEvent (sysex.data(), (int) sysex.size(), 3);

    for (int round = 0; round < 20; ++round)
    {
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            AllocationCounter counter;
            engine.render (blocks[i], round == 0 ? midi[i] : midi[6]);
            ASSERT_EQ (counter.stop(), 0) << "round " << round << ", block of " << blockSizes[i] << " frames";
        }
    }

    EXPECT_FALSE (isSilent (blocks.front()));
#endif
}
