// Counts heap allocations made by the engine's render (see AllocationCounting.h); sanitizer
// builds bring their own allocators, so there the test is skipped.

#include "AllocationCounting.h"
#include "Rendering.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

TEST (VorluneEngineAllocation, RenderAllocatesNothingAfterPrepare)
{
    if (!countsAllocations())
        GTEST_SKIP() << "sanitizer builds replace the allocator";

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
        // Half way, a tuning and the filling of missing notes arrive, and every note is hit again:
        // notes near the recorded ones now borrow their samples.
        if (round == 10)
        {
            engine.setTuning (432.0f);
            engine.setFillMissingNotes (true);
        }

        for (size_t i = 0; i < blocks.size(); ++i)
        {
            AllocationCounter counter;
            engine.render (blocks[i], round == 0 || round == 10 ? midi[i] : midi[6]);
            ASSERT_EQ (counter.stop(), 0) << "round " << round << ", block of " << blockSizes[i] << " frames";
        }
    }

    EXPECT_FALSE (isSilent (blocks.front()));
}

TEST (VorluneEngineAllocation, DampingAllocatesNothing)
{
    if (!countsAllocations())
        GTEST_SKIP() << "sanitizer builds replace the allocator";

    TemporaryFolder folder;
    for (const auto* note : { "D3", "A3", "D4" })
        for (int layer = 1; layer <= 3; ++layer)
            writeSample (folder / (juce::String (note) + "/s_vel" + juce::String (layer) + ".wav"),
                         makeSample (2, 48000, 48000.0, [] (int, int i)
                                     { return std::sin ((float) i * 0.05f) * 0.5f; }));

    VorluneEngine engine;
    engine.prepare (48000.0, 512, 2);
    engine.setReverbAmount (0.8f);
    juce::String error;
    ASSERT_TRUE (engine.loadScale (folder.get(), error)) << error;

    // Every way a hit is damped, inside blocks and between them: by hand (one note, every
    // note), note-offs and All Notes Off with the switch on, and All Sound Off, whose fade ends
    // in a later block where the tails are cleared; then hits again on a cleared room.
    std::vector<juce::MidiBuffer> midi (8);
    for (auto& buffer : midi)
        for (const int note : { 50, 57, 62 })
            buffer.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    midi[1].addEvent (juce::MidiMessage::noteOff (1, 50), 100);
    midi[1].addEvent (juce::MidiMessage::noteOn (3, 57, (juce::uint8) 0), 200);
    midi[2].addEvent (juce::MidiMessage::allNotesOff (5), 300);
    midi[3].addEvent (juce::MidiMessage::allSoundOff (1), 17);
    midi[5].addEvent (juce::MidiMessage::allSoundOff (16), 511);
    juce::AudioBuffer<float> block (2, 512);

    for (int round = 0; round < 10; ++round)
    {
        for (size_t i = 0; i < midi.size(); ++i)
        {
            // The messages are sent outside the count, as another thread sends them.
            engine.setNoteOffDamps (i % 2 == 1);
            if (i == 4)
                engine.dampNote (62);
            if (i == 6)
                engine.dampAll();

            for (const auto timing : { VorluneEngine::MidiTiming::sampleAccurate, VorluneEngine::MidiTiming::startOfBlock })
            {
                AllocationCounter counter;
                engine.render (block, midi[i], timing);
                engine.render (block, midi[7], timing);
                ASSERT_EQ (counter.stop(), 0) << "round " << round << ", block " << i;
            }
        }
    }
}
