#include "VorluneAudioProcessorEditor.h"

#include "PluginParameters.h"
#include "engine/InstrumentConstants.h"

namespace
{
/** The keys a to l play the scale's notes from the central one outwards. */
int scalePositionOfKey (juce::juce_wchar character)
{
    static const juce::String keys ("asdfghjkl");
    return keys.indexOfChar (juce::CharacterFunctions::toLowerCase (character));
}
} // namespace

VorluneAudioProcessorEditor::VorluneAudioProcessorEditor (VorluneAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , vorlune (processorToEdit)
    , panel (processorToEdit.getPresets(), juce::dontSendNotification)
    , volumeAttachment (vorlune.getParameterState(), PluginParameters::volumeId, panel.volumeSlider)
    , reverbAttachment (vorlune.getParameterState(), PluginParameters::reverbId, panel.reverbSlider)
    , toneAttachment (vorlune.getParameterState(), PluginParameters::toneId, panel.toneSlider)
    , scaleAttachment (vorlune.getParameterState(), PluginParameters::scaleId, panel.scaleBox)
    , noteOffDampsAttachment (vorlune.getParameterState(), PluginParameters::noteOffDampsId, panel.noteOffDampsButton)
{
    setOpaque (true);
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    panel.padComponent.setListener (this);
    panel.addTo (*this);
    panel.midiStatusLabel.setText ("MIDI: from the host", juce::dontSendNotification);

    // The host may change the scale (automation, a restored state): the drum follows.
    panel.scaleBox.onChange = [this]
    { updateScale(); };
    panel.loadButton.onClick = [this]
    { openSampleFolder(); };

    // Inside a host no box may pop up: a failed load is shown over the drum.
    panel.loadStatus.watch (&vorlune.getLoader(), [this]
                            { return vorlune.getProblem(); });

    updateScale();

    setResizable (true, true);
    setResizeLimits (200, 100, 8192, 8192);
    setSize (InstrumentPanel::defaultWidth, InstrumentPanel::defaultHeight);
}

VorluneAudioProcessorEditor::~VorluneAudioProcessorEditor()
{
    folderChooser.reset();
    panel.loadStatus.watch (nullptr, {});
}

void VorluneAudioProcessorEditor::paint (juce::Graphics& g)
{
    InstrumentPanel::paintBackground (g);
}

void VorluneAudioProcessorEditor::resized()
{
    panel.layOut (getLocalBounds());
}

bool VorluneAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // As in the standalone, the space bar damps the whole drum while this window has the keys.
    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        vorlune.dampAll();
        return true;
    }

    const auto position = scalePositionOfKey (key.getTextCharacter());
    if (position < 0)
        return false;

    const auto notes = vorlune.getActiveScaleNotes();
    if (position < (int) notes.size())
        vorlune.hit (notes[(size_t) position], InstrumentConstants::keyVelocity);

    return true;
}

void VorluneAudioProcessorEditor::vorlunePadTriggered (int note, float velocity)
{
    vorlune.hit (note, velocity);
}

void VorluneAudioProcessorEditor::vorlunePadDamped (int note)
{
    vorlune.damp (note);
}

void VorluneAudioProcessorEditor::updateScale()
{
    panel.padComponent.setNotes (vorlune.getActiveScaleNotes());
}

void VorluneAudioProcessorEditor::openSampleFolder()
{
    const auto current = juce::File::isAbsolutePath (vorlune.getSampleFolder()) ? juce::File (vorlune.getSampleFolder()) : juce::File();
    const auto start = current.isDirectory() ? current : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Modal loops are off in plugins: the dialog runs asynchronously, owned by the editor so
    // that it closes with it.
    folderChooser = std::make_unique<juce::FileChooser> ("Select scale sample folder", start, juce::String(), true, false, nullptr);
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [safeThis = juce::Component::SafePointer<VorluneAudioProcessorEditor> (this)] (const juce::FileChooser& chooser)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->folderChosen (chooser.getResult());
                                });
}

void VorluneAudioProcessorEditor::folderChosen (const juce::File& folder)
{
    if (folder != juce::File())
        vorlune.chooseSampleFolder (folder);
}
