// The plugin's processor and editor in-process, without a host: the editor is the standalone's
// screen, hits from it reach the sound through the audio thread, and it says why the drum is
// silent without any box of its own.

#include "VorluneAudioProcessorEditor.h"
#include "AllocationCounting.h"
#include "MessageLoop.h"
#include "PluginParameters.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "VorluneAudioProcessor.h"
#include "engine/scales/UserScales.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
/** The bounds of the panel's eleven parts (the instrument's own seven, then Transpose, Tuning,
    the fill switch and the note-off switch), the first children of both faces (the editor also
    has its resize corner on top). */
std::vector<juce::Rectangle<int>> partBounds (juce::Component& parent)
{
    std::vector<juce::Rectangle<int>> bounds;
    // Stopping at 11 leaves out the editor's resize corner, which the standalone's screen does not
    // have. A parent with fewer children gives a shorter list instead of reading past the end.
    for (int i = 0; i < juce::jmin (11, parent.getNumChildComponents()); ++i)
        bounds.push_back (parent.getChildComponent (i)->getBounds());
    return bounds;
}

// Also serves to let time pass: each block is 512 frames, about 10.7 ms at 48 kHz. The MIDI is
// empty, so what is heard comes from hits made earlier. The calling test thread stands in for the
// audio thread.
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
    // Only the layout is compared, so the screen's audio is shut down before anything else
    // happens.
    screen.shutdownAudio();

    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_TRUE (editor->isResizable());

    for (const auto& [width, height] : { std::pair { 1100, 760 }, std::pair { 600, 400 }, std::pair { 200, 100 }, std::pair { 1700, 1000 } })
    {
        editor->setSize (width, height);
        screen.setSize (width, height);
        EXPECT_EQ (partBounds (*editor), partBounds (screen)) << width << " x " << height;
        // Two lists that were both too short could still be equal, so the count is checked as
        // well.
        EXPECT_EQ (partBounds (*editor).size(), 11u);
    }
}

TEST (VorluneAudioProcessorEditor, KeysAndDrumHitsPlayThroughTheAudioThread)
{
    // createTempFile only picks an unused name and creates nothing on disk, so the test removes
    // the folder itself at the end.
    const auto folder = juce::File::createTempFile ("vorlune-editor-samples");
    writeEveryPresetNote (folder);

    VorluneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.chooseSampleFolder (folder);
    // Loading finishes some time after chooseSampleFolder returns, so the message loop is run
    // until the loader reports it done. A hit made before that could find nothing to play.
    ASSERT_TRUE (pumpUntil ([&]
                            { return processor.getLoader().getStatus().phase == SampleFolderLoader::Status::Phase::loaded; }));
    EXPECT_EQ (processor.getSampleFolder(), folder.getFullPathName());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& vorluneEditor = dynamic_cast<VorluneAudioProcessorEditor&> (*editor);
    // Exact silence before the first hit shows that the sound measured below comes from the key.
    EXPECT_EQ (peakOfBlocks (processor, 4), 0.0f);

    // A key held for no block yet: the hit waits for the next block, then sounds.
    EXPECT_TRUE (vorluneEditor.keyPressed (juce::KeyPress ('a', 0, 'a'), editor.get()));
    EXPECT_GT (peakOfBlocks (processor, 8), 0.0f);
    // Returning false tells JUCE that the key was not used, so it can be offered to other
    // components or the host.
    EXPECT_FALSE (vorluneEditor.keyPressed (juce::KeyPress ('z', 0, 'z'), editor.get())) << "not a key of the drum";

    // Goes through the stop and start that a host makes, without choosing the folder again: the
    // loaded samples have to outlast it for the next hit to sound.
    processor.releaseResources();
    processor.prepareToPlay (48000.0, 512);
    vorluneEditor.vorlunePadTriggered (62, 0.7f);
    EXPECT_GT (peakOfBlocks (processor, 8), 0.0f);

    // The editor has to go before its processor, and vorluneEditor refers to the same object, so
    // it must not be used after this.
    editor.reset();
    folder.deleteRecursively();
}

TEST (VorluneAudioProcessorEditor, RightClicksTheSpaceBarAndTheSwitchDampThroughTheAudioThread)
{
    const TemporaryFolder folder;
    writeEveryPresetNote (folder.get());

    VorluneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.chooseSampleFolder (folder.get());
    ASSERT_TRUE (pumpUntil ([&]
                            { return processor.getLoader().getStatus().phase == SampleFolderLoader::Status::Phase::loaded; }));
    // Without the room's tail, what sounds after a damp is only what was not damped.
    auto& reverb = *processor.getParameterState().getParameter ("reverb");
    reverb.setValueNotifyingHost (0.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& vorluneEditor = dynamic_cast<VorluneAudioProcessorEditor&> (*editor);
    const auto silencedAfterFade = [&]
    {
        // Four blocks are 2048 frames, about 43 ms at 48 kHz, which outlasts the fade. Their peak
        // is ignored, and the next eight blocks must stay below 1.0e-6, a level of -120 dB. Each
        // call therefore moves the sound on by twelve blocks.
        peakOfBlocks (processor, 4); // the fade: 30 ms
        return peakOfBlocks (processor, 8) < 1.0e-6f;
    };

    // A right-click on a field damps that note only.
    vorluneEditor.vorlunePadTriggered (50, 0.9f);
    vorluneEditor.vorlunePadTriggered (62, 0.9f);
    // The notes must be heard first, since silence after the damp would otherwise prove nothing.
    EXPECT_GT (peakOfBlocks (processor, 8), 0.1f);
    vorluneEditor.vorlunePadDamped (50);
    // Note 62 is still sounding twelve blocks after 50 was damped, so the damp did not reach it.
    // The same check passes once 62 is damped too.
    EXPECT_FALSE (silencedAfterFade()) << "D4 rings on";
    vorluneEditor.vorlunePadDamped (62);
    EXPECT_TRUE (silencedAfterFade());

    // The space bar damps everything.
    vorluneEditor.vorlunePadTriggered (50, 0.9f);
    vorluneEditor.vorlunePadTriggered (57, 0.9f);
    // Two notes sound here so that the single key press has more than one to silence.
    EXPECT_GT (peakOfBlocks (processor, 8), 0.1f);
    EXPECT_TRUE (vorluneEditor.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, 0, ' '), editor.get()));
    EXPECT_TRUE (silencedAfterFade());

    // The switch turns the host's parameter on, and the host's note-offs then damp.
    const auto noteOnThenOff = [&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // The note starts at frame 10 of one block and ends at frame 100 of a later one, with four
        // blocks between them, so it is already ringing when its note-off arrives.
        midi.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 110), 10);
        processor.processBlock (buffer, midi);
        peakOfBlocks (processor, 4);
        midi.clear();
        // The events were cleared first; otherwise the note-on could be sent again along with the
        // note-off and restart the note.
        midi.addEvent (juce::MidiMessage::noteOff (1, 55), 100);
        processor.processBlock (buffer, midi);
        return silencedAfterFade();
    };
    EXPECT_FALSE (noteOnThenOff()) << "switch off: note-offs are ignored";
    // The ignored note-off left note 55 ringing. It is damped by hand and given eight blocks to
    // fade, so that the second run starts from silence.
    vorluneEditor.vorlunePadDamped (55);
    peakOfBlocks (processor, 8);

    // Index 10 is the last of the eleven parts counted in partBounds. The cast gives null if the
    // child is missing or of another type, and the text then confirms that it is the right switch.
    auto* noteOffDamps = dynamic_cast<juce::ToggleButton*> (editor->getChildComponent (10));
    ASSERT_NE (noteOffDamps, nullptr);
    EXPECT_EQ (noteOffDamps->getButtonText(), "Note-off damps");
    // The synchronous notification runs the button's listeners before the call returns, so the
    // parameter can be checked on the next line without running the message loop.
    noteOffDamps->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor.getParameterState().getParameter ("noteOffDamps")->getValue(), 1.0f);
    EXPECT_TRUE (noteOnThenOff()) << "switch on: the note-off damps";
}

TEST (VorluneAudioProcessorEditor, ShowsWhyTheDrumIsSilentAndACancelledDialogChangesNothing)
{
    VorluneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& vorluneEditor = dynamic_cast<VorluneAudioProcessorEditor&> (*editor);
    const auto& overlay = vorluneEditor.getPanel().loadStatus;

    // An empty File stands for a dialog closed without a choice. The pending messages are run
    // afterwards, so that a change made late would show in the checks too.
    vorluneEditor.folderChosen (juce::File());
    pumpPending();
    EXPECT_EQ (processor.getSampleFolder(), "");
    EXPECT_EQ (overlay.getState(), LoadStatusOverlay::State::hidden);

    const auto missing = juce::File ("/nonexistent/vorlune-samples");
    vorluneEditor.folderChosen (missing);
    // The problem is reported after folderChosen has returned, so the test waits for the overlay
    // instead of reading it at once.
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
        // Wraps the text as the binary state the processor takes: a leading integer, the number of
        // bytes in the text, the text itself and one zero byte, which the length does not count.
        // Working from raw text allows documents that the plugin would not write itself.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    // The root and forty nested elements make 41 levels, over the limit of 32 that the message
    // names. Otherwise the document is well formed, so depth is the reason for refusing it.
    std::string deep = R"(<VorluneState stateVersion="1" sampleFolder=""><Parameters/>)";
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    for (int i = 0; i < 40; ++i)
        deep += "</a>";
    deep += "</VorluneState>";

    // Each case reaches a different refusal: too deep, a version above the 1 used by the accepted
    // state, and seven bytes that are too few even for the two integers at the front.
    for (const auto& [state, why] : { std::pair { stateOf (deep), juce::String ("The saved state is nested too deeply (over 32 levels)") },
                                      std::pair { stateOf (R"(<VorluneState stateVersion="7" sampleFolder=""><Parameters/></VorluneState>)"),
                                                  juce::String ("The saved state comes from a newer Vorlune (state version 7)") },
                                      std::pair { juce::MemoryBlock ("garbage", 7), juce::String ("The saved state could not be read") } })
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        const auto reason = why; // a lambda may not capture a structured binding in C++17
        // From the second case on, the overlay already shows the problem before it. Waiting for
        // that state alone would succeed at once with the old text, so the wait also asks for the
        // new reason.
        ASSERT_TRUE (pumpUntil ([&]
                                { return overlay.getState() == LoadStatusOverlay::State::problem && overlay.getText().startsWith (reason); }))
            << overlay.getText();
        EXPECT_TRUE (overlay.getText().endsWith ("; the instrument starts from its defaults.")) << overlay.getText();
    }

    // This state names no folder, so there is nothing to load or to report, and the last refusal
    // must disappear.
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

    // Host MIDI at odd frames (note-offs and All Sound Off too), hits and damps from the editor,
    // automation, blocks longer and shorter than announced, bypass: none of it may allocate on
    // the audio thread.
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    auto& volume = *processor.getParameterState().getParameter ("volume");
    auto& tuning = *processor.getParameterState().getParameter ("tuning");
    auto& fill = *processor.getParameterState().getParameter ("fillMissingNotes");
    auto& noteOffDamps = *processor.getParameterState().getParameter ("noteOffDamps");
    int allocations = 0;
    for (int block = 0; block < 200; ++block)
    {
        // Every fourth block has 1024 frames, four times the 256 announced. The others run from 1
        // to 256: block 0 gives 1, block 1 gives 38 and block 10 gives 115.
        const int size = block % 4 == 3 ? 1024 : 1 + (block * 37) % 256;
        // The last argument keeps the memory already held when the size changes, so the buffer
        // stays within the 1024 frames reserved at the start.
        buffer.setSize (2, size, false, false, true);
        midi.clear();
        // Notes run from 50 to 71 and velocities from 10 to 119, which is within the MIDI range.
        // For a block of one frame, size / 2 is 0, so the event still falls inside it.
        midi.addEvent (juce::MidiMessage::noteOn (1, 50 + block % 22, (juce::uint8) (10 + block % 110)), size / 2);
        // The note-off is for the note started 17 blocks earlier: block 17 ends note 50, which
        // block 0 began.
        midi.addEvent (juce::MidiMessage::noteOff (1, 50 + (block + 5) % 22), size / 3);
        if (block % 13 == 7)
            midi.addEvent (juce::MidiMessage::allSoundOff (1), size - 1);
        processor.hit (62, 0.5f);
        if (block % 9 == 4)
            processor.damp (62);
        if (block % 31 == 30)
            processor.dampAll();
        volume.setValueNotifyingHost ((float) (block % 10) / 10.0f);
        // Dividing by 6 makes the seven steps cover the whole normalised range, from 0 to 1. Fill
        // changes with every block and the note-off switch every ten, so the settings meet in many
        // combinations.
        tuning.setValueNotifyingHost ((float) (block % 7) / 6.0f);
        fill.setValueNotifyingHost ((float) (block % 2));
        noteOffDamps.setValueNotifyingHost (block % 20 < 10 ? 1.0f : 0.0f);

        // Counting starts after the hits, the MIDI and the parameter changes have been prepared,
        // as allocations there do not happen during processing. Only the one process call is
        // measured, and its count is added to the total.
        AllocationCounter counter;
        if (block % 17 == 5)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        allocations += counter.stop();
    }
    EXPECT_EQ (allocations, 0);
}

TEST (VorluneAudioProcessorEditor, APlayersScaleBecomesTheSessionsOwnAndTheHostsParametersMoveTheDrum)
{
    // The file must be in place before the editor is created, so that the scale can appear in its
    // list.
    const auto scaleFile = UserScales::getUserFolder().getChildFile ("mine.scale");
    ASSERT_TRUE (scaleFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (scaleFile.replaceWithText ("My Kurd 9+2\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4 (E3 F3)\n"));

    VorluneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& panel = dynamic_cast<VorluneAudioProcessorEditor&> (*editor).getPanel();
    // This is a reference to the pad component's own zones, so the checks further down see the
    // drum as it is after each change.
    const auto& zones = panel.padComponent.getZones();

    // The player picks it in the list: the session now holds it, and the Scale parameter says so.
    bool found = false;
    // Searches by name because the position depends on what else is in the list. The assignment
    // inside the condition also ends the loop, so the first match alone is selected.
    for (int i = 0; i < panel.scaleBox.getNumItems() && !found; ++i)
        if ((found = panel.scaleBox.getItemText (i) == "My Kurd 9+2"))
            panel.scaleBox.setSelectedItemIndex (i, juce::sendNotificationSync);
    ASSERT_TRUE (found);
    ASSERT_TRUE (processor.getSessionScale().has_value());
    EXPECT_EQ (processor.getSessionScale()->name, "My Kurd 9+2");
    auto& scale = *processor.getParameterState().getParameter (PluginParameters::scaleId);
    // The parameter holds a value from 0 to 1, which is converted back to a choice number and
    // rounded, since the conversion can miss a whole number slightly.
    EXPECT_EQ (juce::roundToInt (scale.convertFrom0to1 (scale.getValue())), PluginParameters::sessionScaleChoice());
    EXPECT_EQ (scale.getCurrentValueAsText(), "From a scale file");
    // Nine notes on top and the two in brackets make 11 zones, and the last of them lies on the
    // bottom.
    ASSERT_EQ (zones.size(), 11u);
    EXPECT_TRUE (zones[10].bottom);
    // With the file gone, the later return to this scale can succeed only if the session keeps the
    // scale itself.
    scaleFile.deleteFile();

    // The host transposes and chooses a built-in scale: the drum follows, the list too.
    auto& transpose = *processor.getParameterState().getParameter (PluginParameters::transposeId);
    transpose.setValueNotifyingHost (transpose.convertTo0to1 (-3.0f));
    // The editor follows host parameters through the message loop, so pending messages are run
    // before the drum and the list are checked.
    pumpPending();
    // The lowest note, D3, is 50, and three semitones down make it 47.
    EXPECT_EQ (zones[0].note, 47);
    EXPECT_EQ (panel.transposeSlider.getTextFromValue (panel.transposeSlider.getValue()), "Transpose -3");
    scale.setValueNotifyingHost (scale.convertTo0to1 (2.0f)); // Integral
    pumpPending();
    EXPECT_EQ (zones.size(), 9u);
    // The transposition stays in force when the scale changes, so the new scale's top note, 71, is
    // expected at 68.
    EXPECT_EQ (zones[8].note, 71 - 3);
    EXPECT_EQ (panel.scaleBox.getText(), "Integral");

    // Back to the session's own scale, whose file is gone: it is still the same drum.
    scale.setValueNotifyingHost (1.0f);
    pumpPending();
    // The value 1.0 is the top of the normalised range and so picks the last choice, which is the
    // session's scale; its 11 zones replace the 9 of the built-in one.
    EXPECT_EQ (zones.size(), 11u);
    EXPECT_EQ (panel.scaleBox.getText(), "My Kurd 9+2");

    // Tuning shows its value as the standalone does.
    auto& tuning = *processor.getParameterState().getParameter (PluginParameters::tuningId);
    tuning.setValueNotifyingHost (tuning.convertTo0to1 (432.0f));
    pumpPending();
    EXPECT_EQ (panel.tuningSlider.getTextFromValue (panel.tuningSlider.getValue()), "A = 432.0 Hz");
}

TEST (VorluneAudioProcessorEditor, MarksTheNotesTheFolderLacksAndOffersItsLayoutFirst)
{
    const TemporaryFolder folder;
    // The folders use A#3 where the layout says Bb3. They are the same note, so A4 is the only one
    // of the layout's nine that has no recording.
    writeNoteFolders (folder.get(), { "D3", "A3", "A#3", "C4", "D4", "E4", "F4", "G4" }); // no A4
    writeText (folder / "layout.scale", "Folder drum\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4");

    VorluneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& panel = dynamic_cast<VorluneAudioProcessorEditor&> (*editor).getPanel();
    processor.chooseSampleFolder (folder.get());
    // The layout is offered once the folder has been looked through, so the test waits for its
    // name in first place. The count is checked first because the list may still be empty.
    ASSERT_TRUE (pumpUntil ([&]
                            { return panel.scaleBox.getNumItems() > 0 && panel.scaleBox.getItemText (0) == "Folder drum"; }));

    panel.scaleBox.setSelectedItemIndex (0, juce::sendNotificationSync);
    const auto& zones = panel.padComponent.getZones();
    ASSERT_EQ (zones.size(), 9u);
    // Index 8 is A4, the note without a folder, and index 0 is D3, which has one.
    EXPECT_EQ (zones[8].sound, VorlunePadComponent::Sound::missing);
    EXPECT_EQ (zones[0].sound, VorlunePadComponent::Sound::recorded);

    auto& fill = *processor.getParameterState().getParameter (PluginParameters::fillMissingNotesId);
    fill.setValueNotifyingHost (1.0f);
    pumpPending();
    EXPECT_EQ (zones[8].sound, VorlunePadComponent::Sound::borrowed);
    // A4 is note 69 and borrows from G4, note 67, the nearest one recorded.
    EXPECT_EQ (zones[8].sourceNote, 67);
}
