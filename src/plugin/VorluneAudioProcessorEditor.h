#pragma once

#include "VorluneAudioProcessor.h"
#include "ui/InstrumentPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plugin's window: the same control strip and drum as the standalone's main screen, its
    knobs, Transpose, Tuning, the fill switch, the "Note-off damps" switch and the scale
    selector bound to the host's parameters (a scale from a file becomes the session's own).
    Drum clicks and the drum's keys play through the processor, right-clicks and the space bar
    damp; a load's progress, what it loaded and why the drum is silent are shown over the drum,
    never in a box of their own. Message thread only. */
class VorluneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::KeyListener,
                                    public VorlunePadComponent::Listener,
                                    private juce::Timer
{
public:
    explicit VorluneAudioProcessorEditor (VorluneAudioProcessor& processorToEdit);
    ~VorluneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    void vorlunePadTriggered (int note, float velocity) override;
    void vorlunePadDamped (int note) override;

    /** What the folder dialog's completion does with its result: the empty file of a
        cancelled dialog changes nothing. */
    void folderChosen (const juce::File& folder);

    const InstrumentPanel& getPanel() const noexcept { return panel; }
    InstrumentPanel& getPanel() noexcept { return panel; }

    /** Reads the player's scale folder again and lists it with the loaded folder's layout and
        the session's own scale; opening the scale list does this too. */
    void refreshScaleList();

private:
    void openSampleFolder();
    void updateScale();
    void updateCoverage();
    void timerCallback() override;

    VorluneAudioProcessor& vorlune;
    InstrumentPanel panel;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    SliderAttachment volumeAttachment, reverbAttachment, toneAttachment, transposeAttachment, tuningAttachment;
    ButtonAttachment fillAttachment, noteOffDampsAttachment;
    juce::ParameterAttachment scaleAttachment;
    juce::uint32 loadedFolderShown = 0;

    std::unique_ptr<juce::FileChooser> folderChooser; // the open folder dialog, if any

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorluneAudioProcessorEditor)
};
