#pragma once

#include "VorluneAudioProcessor.h"
#include "ui/InstrumentPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plugin's window: the same control strip and drum as the standalone's main screen, its
    knobs, scale selector and "Note-off damps" switch bound to the host's parameters. Drum
    clicks and the keys a to l play through the processor, right-clicks and the space bar damp;
    a load's progress, what it loaded and why the drum is silent are shown over the drum, never
    in a box of their own. Message thread only. */
class VorluneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::KeyListener,
                                    public VorlunePadComponent::Listener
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

private:
    void openSampleFolder();
    void updateScale();

    VorluneAudioProcessor& vorlune;
    InstrumentPanel panel;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    SliderAttachment volumeAttachment, reverbAttachment, toneAttachment;
    ComboBoxAttachment scaleAttachment;
    ButtonAttachment noteOffDampsAttachment;

    std::unique_ptr<juce::FileChooser> folderChooser; // the open folder dialog, if any

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorluneAudioProcessorEditor)
};
