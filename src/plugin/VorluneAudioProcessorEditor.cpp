/*
 * Ties the instrument panel's controls to the processor and redraws the drum when either side
 * changes. Attachments carry values between controls and host parameters, while clicks, keys,
 * scale choices and folder choices go out as direct calls. What comes back is read afresh from the
 * processor: updateScale sets notes and scale, updateCoverage marks the sampled ones. A finished
 * load is noticed by polling its generation from the timer, so the loader's thread never touches a
 * component.
 */
#include "VorluneAudioProcessorEditor.h"

#include "PluginParameters.h"
#include "engine/InstrumentConstants.h"
#include "ui/DrumKeyboard.h"

// The attachments take references to the panel's controls, so the panel must stay declared before
// them: it is then built first and destroyed last.
VorluneAudioProcessorEditor::VorluneAudioProcessorEditor (VorluneAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , vorlune (processorToEdit)
    , panel (juce::dontSendNotification)
    , volumeAttachment (vorlune.getParameterState(), PluginParameters::volumeId, panel.volumeSlider)
    , reverbAttachment (vorlune.getParameterState(), PluginParameters::reverbId, panel.reverbSlider)
    , toneAttachment (vorlune.getParameterState(), PluginParameters::toneId, panel.toneSlider)
    , transposeAttachment (vorlune.getParameterState(), PluginParameters::transposeId, panel.transposeSlider)
    , tuningAttachment (vorlune.getParameterState(), PluginParameters::tuningId, panel.tuningSlider)
    , fillAttachment (vorlune.getParameterState(), PluginParameters::fillMissingNotesId, panel.fillButton)
    , noteOffDampsAttachment (vorlune.getParameterState(), PluginParameters::noteOffDampsId, panel.noteOffDampsButton)
    , scaleAttachment (*vorlune.getParameterState().getParameter (PluginParameters::scaleId), [this] (float)
                       { updateScale(); })
{
    // An opaque component gets nothing painted behind it, so paint must cover the whole area.
    setOpaque (true);
    // A key press that a focused child leaves unused climbs to its parents and their key
    // listeners, so the drum's keys still work after a click on a control.
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    panel.padComponent.setListener (this);
    panel.addTo (*this);
    panel.midiStatusLabel.setText ("MIDI: from the host", juce::dontSendNotification);

    // The attachments gave the bars the parameters' own texts: both faces show the same words.
    panel.restoreBarTexts();

    // The host may change the scale or the transposition (automation, a restored state): the
    // drum follows. A scale chosen here goes to the processor.
    panel.scaleBox.onChange = [this]
    {
        if (const auto* chosen = panel.scaleBox.getSelectedScale())
            vorlune.chooseScale (*chosen);
        // Called directly, so that the drum and the box also settle on the active scale when
        // nothing was selected.
        updateScale();
    };
    panel.scaleBox.onOpen = [this]
    { refreshScaleList(); };
    // The attachment listens to the slider separately and is told first, so the parameter already
    // holds the new transposition when updateScale reads it.
    panel.transposeSlider.onValueChange = [this]
    { updateScale(); };
    // Fires on hover and press as well as on a toggle, so updateCoverage must stay cheap and
    // harmless to repeat.
    panel.fillButton.onStateChange = [this]
    { updateCoverage(); };
    panel.loadButton.onClick = [this]
    { openSampleFolder(); };

    // Inside a host no box may pop up: a failed load is shown over the drum.
    panel.loadStatus.watch (&vorlune.getLoader(), [this]
                            { return vorlune.getProblem(); });

    refreshScaleList();
    updateScale();
    // A load that finished before the window opened has already moved the generation from 0, so
    // its notes are marked now, not a quarter of a second later.
    timerCallback();
    startTimerHz (4); // what a load found besides its samples

    setResizable (true, true);
    setResizeLimits (200, 100, 8192, 8192);
    // Calls resized at once, so the panel's parts must already be added.
    setSize (InstrumentPanel::defaultWidth, InstrumentPanel::defaultHeight);
}

VorluneAudioProcessorEditor::~VorluneAudioProcessorEditor()
{
    folderChooser.reset();
    // The status callback captures this editor and the loader outlives it, so the watch ends
    // before the members go.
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

    const auto position = DrumKeyboard::positionOfKey (key.getTextCharacter());
    // Left unused, so the key can travel on to other handlers.
    if (position < 0)
        return false;

    const auto notes = vorlune.getActiveScaleNotes();
    // The key map may reach past a short scale: with nine notes, "q" is position 9 and plays
    // nothing, yet still counts as used.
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
    const auto scale = vorlune.getActiveScale();
    // The drum gets the transposed notes, while the box below gets the scale as chosen.
    panel.padComponent.setNotes (vorlune.getActiveScaleNotes(), scale.bottomNotes);
    panel.scaleBox.showScale (scale);
}

void VorluneAudioProcessorEditor::updateCoverage()
{
    panel.padComponent.setSampleCoverage (vorlune.getLoadedFolder().coverage, panel.fillButton.getToggleState());
}

void VorluneAudioProcessorEditor::refreshScaleList()
{
    const auto loaded = vorlune.getLoadedFolder();
    auto userScales = UserScales::readUserFolder();

    ScaleBox::Entries entries;
    // A readable layout is offered as a scale, an unreadable one is listed with its problem, and a
    // folder without one adds nothing.
    if (loaded.layout.present && loaded.layout.reading.ok)
        entries.folderLayout = loaded.layout.reading.scale;
    else if (loaded.layout.present)
        entries.skipped.push_back ({ ScaleFile::sampleFolderLayoutName + juce::String (" (in the sample folder)"), loaded.layout.reading.problem });
    entries.userScales = std::move (userScales.scales);
    for (auto& skipped : userScales.skipped)
        entries.skipped.push_back (std::move (skipped));

    panel.scaleBox.setEntries (std::move (entries), vorlune.getActiveScale());
}

void VorluneAudioProcessorEditor::timerCallback()
{
    // A load finished: its folder's notes are marked and its layout offered.
    if (const auto generation = vorlune.getLoadedFolderGeneration(); generation != loadedFolderShown)
    {
        // Several loads finishing between two ticks cost one refresh, since only the latest
        // generation is compared.
        loadedFolderShown = generation;
        updateCoverage();
        refreshScaleList();
    }
}

void VorluneAudioProcessorEditor::openSampleFolder()
{
    // juce::File expects an absolute path, so the stored text is tested before it becomes one.
    const auto current = juce::File::isAbsolutePath (vorlune.getSampleFolder()) ? juce::File (vorlune.getSampleFolder()) : juce::File();
    const auto start = current.isDirectory() ? current : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Modal loops are off in plugins: the dialog runs asynchronously, owned by the editor so
    // that it closes with it.
    folderChooser = std::make_unique<juce::FileChooser> ("Select scale sample folder", start, juce::String(), true, false, nullptr);
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [safeThis = juce::Component::SafePointer<VorluneAudioProcessorEditor> (this)] (const juce::FileChooser& chooser)
                                {
                                    // The pointer turns null once the editor is deleted, so a late
                                    // result is dropped.
                                    if (safeThis != nullptr)
                                        safeThis->folderChosen (chooser.getResult());
                                });
}

void VorluneAudioProcessorEditor::folderChosen (const juce::File& folder)
{
    if (folder != juce::File())
        vorlune.chooseSampleFolder (folder);
}
