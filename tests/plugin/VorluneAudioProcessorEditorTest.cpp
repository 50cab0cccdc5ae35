// The plugin's processor and editor in-process, without a host: the editor is the standalone's
// screen, hits from it reach the sound through the audio thread, and it says why the drum is
// silent without any box of its own.

#include "VorluneAudioProcessorEditor.h"
#include "AllocationCounting.h"
#include "MessageLoop.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "VorluneAudioProcessor.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
/** The bounds of the panel's seven parts, the first children of both faces (the editor also
    has its resize corner on top). */
std::vector<juce::Rectangle<int>> partBounds (juce::Component& parent)
{
    std::vector<juce::Rectangle<int>> bounds;
    for (int i = 0; i < juce::jmin (7, parent.getNumChildComponents()); ++i)
        bounds.push_back (parent.getChildComponent (i)->getBounds());
    return bounds;
}

float peakOfBlocks (VorluneAudioProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int i = 0; i < blocks; ++i)
    {
        processor.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
    }
    return peak;
}
} // namespace

TEST (VorluneAudioProcessorEditor, LaysOutTheStandalonesControlsAndDrumAtEverySize)
{
    VorluneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    MainComponent screen;
    screen.shutdownAudio();

    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_TRUE (editor->isResizable());

    for (const auto& [width, height] : { std::pair { 1100, 760 }, std::pair { 600, 400 }, std::pair { 200, 100 }, std::pair { 1700, 1000 } })
    {
        editor->setSize (width, height);
        screen.setSize (width, height);
        EXPECT_EQ (partBounds (*editor), partBounds (screen)) << width << " x " << height;
        EXPECT_EQ (partBounds (*editor).size(), 7u);
    }
}

TEST (VorluneAudioProcessorEditor, KeysAndDrumHitsPlayThroughTheAudioThread)
{
    const auto folder = juce::File::createTempFile ("vorlune-editor-samples");
    writeEveryPresetNote (folder);

    VorluneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.chooseSampleFolder (folder);
    ASSERT_TRUE (pumpUntil ([&]
                            { return processor.getLoader().getStatus().phase == SampleFolderLoader::Status::Phase::loaded; }));
    EXPECT_EQ (processor.getSampleFolder(), folder.getFullPathName());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& vorluneEditor = dynamic_cast<VorluneAudioProcessorEditor&> (*editor);
    EXPECT_EQ (peakOfBlocks (processor, 4), 0.0f);

    // A key held for no block yet: the hit waits for the next block, then sounds.
    EXPECT_TRUE (vorluneEditor.keyPressed (juce::KeyPress ('a', 0, 'a'), editor.get()));
    EXPECT_GT (peakOfBlocks (processor, 8), 0.0f);
    EXPECT_FALSE (vorluneEditor.keyPressed (juce::KeyPress ('z', 0, 'z'), editor.get())) << "not a key of the drum";

    processor.releaseResources();
    processor.prepareToPlay (48000.0, 512);
    vorluneEditor.vorlunePadTriggered (62, 0.7f);
    EXPECT_GT (peakOfBlocks (processor, 8), 0.0f);

    editor.reset();
    folder.deleteRecursively();
}

TEST (VorluneAudioProcessorEditor, ShowsWhyTheDrumIsSilentAndACancelledDialogChangesNothing)
{
    VorluneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& vorluneEditor = dynamic_cast<VorluneAudioProcessorEditor&> (*editor);
    const auto& overlay = vorluneEditor.getPanel().loadStatus;

    vorluneEditor.folderChosen (juce::File());
    pumpPending();
    EXPECT_EQ (processor.getSampleFolder(), "");
    EXPECT_EQ (overlay.getState(), LoadStatusOverlay::State::hidden);

    const auto missing = juce::File ("/nonexistent/vorlune-samples");
    vorluneEditor.folderChosen (missing);
    ASSERT_TRUE (pumpUntil ([&]
                            { return overlay.getState() == LoadStatusOverlay::State::problem; }));
    EXPECT_EQ (overlay.getText(), "Sample folder does not exist: " + missing.getFullPathName());
    EXPECT_EQ (processor.getSampleFolder(), missing.getFullPathName()) << "the path stays, so that fixing the folder restores it";
}

// A refused state says why over the drum, and a good state afterwards clears it.
TEST (VorluneAudioProcessorEditor, ShowsWhyASavedStateWasRefused)
{
    VorluneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto& overlay = dynamic_cast<VorluneAudioProcessorEditor&> (*editor).getPanel().loadStatus;

    const auto stateOf = [] (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    std::string deep = R"(<VorluneState stateVersion="1" sampleFolder=""><Parameters/>)";
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    for (int i = 0; i < 40; ++i)
        deep += "</a>";
    deep += "</VorluneState>";

    for (const auto& [state, why] : { std::pair { stateOf (deep), juce::String ("The saved state is nested too deeply (over 32 levels)") },
                                      std::pair { stateOf (R"(<VorluneState stateVersion="7" sampleFolder=""><Parameters/></VorluneState>)"),
                                                  juce::String ("The saved state comes from a newer Vorlune (state version 7)") },
                                      std::pair { juce::MemoryBlock ("garbage", 7), juce::String ("The saved state could not be read") } })
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        const auto reason = why; // a lambda may not capture a structured binding in C++17
        ASSERT_TRUE (pumpUntil ([&]
                                { return overlay.getState() == LoadStatusOverlay::State::problem && overlay.getText().startsWith (reason); }))
            << overlay.getText();
        EXPECT_TRUE (overlay.getText().endsWith ("; the instrument starts from its defaults.")) << overlay.getText();
    }

    const auto good = stateOf (R"(<VorluneState stateVersion="1" sampleFolder=""><Parameters/></VorluneState>)");
    processor.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_TRUE (pumpUntil ([&]
                            { return overlay.getState() == LoadStatusOverlay::State::hidden; }));
}

TEST (VorluneAudioProcessor, ProcessBlockAllocatesNothing)
{
    if (!countsAllocations())
        GTEST_SKIP() << "sanitizer builds replace the allocator";

    const TemporaryFolder folder;
    writeEveryPresetNote (folder.get());
    VorluneAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    processor.chooseSampleFolder (folder.get());
    ASSERT_TRUE (pumpUntil ([&]
                            { return processor.getLoader().getStatus().phase == SampleFolderLoader::Status::Phase::loaded; }));

    // Host MIDI at odd frames, hits from the editor, automation, blocks longer and shorter than
    // announced, bypass: none of it may allocate on the audio thread.
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    auto& volume = *processor.getParameterState().getParameter ("volume");
    int allocations = 0;
    for (int block = 0; block < 200; ++block)
    {
        const int size = block % 4 == 3 ? 1024 : 1 + (block * 37) % 256;
        buffer.setSize (2, size, false, false, true);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 50 + block % 22, (juce::uint8) (10 + block % 110)), size / 2);
        processor.hit (62, 0.5f);
        volume.setValueNotifyingHost ((float) (block % 10) / 10.0f);

        AllocationCounter counter;
        if (block % 17 == 5)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        allocations += counter.stop();
    }
    EXPECT_EQ (allocations, 0);
}
