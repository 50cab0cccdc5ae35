#include "MainComponent.h"

#include "DrumKeyboard.h"
#include "SystemMidiInputs.h"
#include "engine/InstrumentConstants.h"

namespace
{
// A MIDI buffer stores each event as its sample position and size, then its bytes.
constexpr int midiEventOverhead = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
} // namespace

MainComponent::MainComponent()
    : MainComponent (std::make_unique<SystemMidiInputs>())
{
}

MainComponent::MainComponent (std::unique_ptr<MidiInputDevices> midiDevices)
{
    // Both buffers get all the room the cap allows up front, so neither the MIDI thread nor
    // the audio thread ever allocates for them (they trade storage at every block).
    pendingMidi.ensureSize ((size_t) maxPendingMidiBytes);
    blockMidi.ensureSize ((size_t) maxPendingMidiBytes);

    setOpaque (true);

    addKeyListener (this);
    setWantsKeyboardFocus (true);
    panel.padComponent.setListener (this);
    panel.addTo (*this);

    // The knobs and the scale selector announced their start values asynchronously: these
    // callbacks hear them once the message loop runs.
    panel.volumeSlider.onValueChange = [this]
    { engine.setMasterVolume ((float) panel.volumeSlider.getValue()); };
    panel.reverbSlider.onValueChange = [this]
    { engine.setReverbAmount ((float) panel.reverbSlider.getValue()); };
    panel.toneSlider.onValueChange = [this]
    { engine.setTone ((float) panel.toneSlider.getValue()); };
    panel.scaleBox.onChange = [this]
    { scaleChosen(); };
    panel.scaleBox.onOpen = [this]
    { refreshScaleList(); };
    panel.loadButton.onClick = [this]
    { openSampleFolder(); };
    panel.noteOffDampsButton.onClick = [this]
    { engine.setNoteOffDamps (panel.noteOffDampsButton.getToggleState()); };

    // Transposition moves the drum's notes; tuning and filling are the engine's.
    panel.transposeSlider.onValueChange = [this]
    {
        presetManager.setTransposition (juce::roundToInt (panel.transposeSlider.getValue()));
        updateScale();
    };
    panel.tuningSlider.onValueChange = [this]
    { engine.setTuning ((float) panel.tuningSlider.getValue()); };
    panel.fillButton.onClick = [this]
    {
        engine.setFillMissingNotes (panel.fillButton.getToggleState());
        updateCoverage();
    };

    // A failed load is shown in a warning box; the overlay shows progress and what loaded.
    panel.loadStatus.watch (&sampleLoader, {});

    refreshScaleList();
    updateScale();
    midiInputs = std::make_unique<MidiInputWatcher> (std::move (midiDevices), *this, [this]
                                                     { showMidiStatus(); });
    showMidiStatus();

    setSize (InstrumentPanel::defaultWidth, InstrumentPanel::defaultHeight);

    setAudioChannels (0, 2);
}

MainComponent::~MainComponent()
{
    // An open folder dialog closes with the screen, and its completion never runs.
    folderChooser.reset();
    panel.loadStatus.watch (nullptr, {});
    // A load still running stops at its next file; the engine must be free before audio stops.
    sampleLoader.cancel();

    shutdownAudio();
    midiInputs.reset();
}

void MainComponent::paint (juce::Graphics& g)
{
    InstrumentPanel::paintBackground (g);
}

void MainComponent::resized()
{
    panel.layOut (getLocalBounds());
}

void MainComponent::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    engine.prepare (sampleRate, samplesPerBlockExpected, 2);
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    {
        // Only an exchange of two buffers under the lock: no event is copied, nothing allocated.
        const juce::ScopedLock sl (midiLock);
        blockMidi.swapWith (pendingMidi);
        pendingMidiEvents = 0;
    }

    juce::int64 noteOns = 0;
    for (const auto event : blockMidi)
        noteOns += InstrumentConstants::isNoteOn (event.data, event.numBytes) ? 1 : 0;
    midiNoteOnsSentToEngine.fetch_add (noteOns, std::memory_order_relaxed);

    engine.render (*bufferToFill.buffer, blockMidi);
    blockMidi.clear(); // keeps its storage for the block after next
}

void MainComponent::releaseResources() {}

void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (midiLock);

    // Without a running audio device nothing collects the messages: keep the oldest ones up
    // to a bound rather than letting memory grow for as long as a keyboard is played.
    const auto bytesNeeded = midiEventOverhead + message.getRawDataSize();
    if (pendingMidiEvents >= maxPendingMidiEvents || pendingMidi.data.size() + bytesNeeded > maxPendingMidiBytes)
        return;

    pendingMidi.addEvent (message, 0);
    ++pendingMidiEvents;
}

bool MainComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The space bar lays both hands on the drum: every note stops ringing.
    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        engine.dampAll();
        return true;
    }

    const auto position = DrumKeyboard::positionOfKey (key.getTextCharacter());
    if (position < 0)
        return false;

    const auto notes = presetManager.getActiveNotes();
    if (position < (int) notes.size())
        engine.triggerNote (notes[(size_t) position], InstrumentConstants::keyVelocity);

    return true;
}

void MainComponent::vorlunePadTriggered (int note, float velocity)
{
    engine.triggerNote (note, velocity);
}

void MainComponent::vorlunePadDamped (int note)
{
    engine.dampNote (note);
}

void MainComponent::updateScale()
{
    panel.padComponent.setNotes (presetManager.getActiveNotes(), presetManager.getActivePreset().bottomNotes);
}

void MainComponent::scaleChosen()
{
    // The list holds copies: the scale chosen stays whole whatever becomes of its file.
    if (const auto* scale = panel.scaleBox.getSelectedScale())
        presetManager.setActiveScale (*scale);
    updateScale();
}

void MainComponent::updateCoverage()
{
    panel.padComponent.setSampleCoverage (shownCoverage, panel.fillButton.getToggleState());
}

void MainComponent::refreshScaleList()
{
    auto userScales = UserScales::readUserFolder();
    presetManager.setUserScales (userScales.scales);

    ScaleBox::Entries entries;
    entries.folderLayout = presetManager.getFolderLayout();
    entries.userScales = std::move (userScales.scales);
    {
        const juce::ScopedLock sl (loadedFolderLock);
        if (loadedLayout.present && !loadedLayout.reading.ok)
            entries.skipped.push_back ({ ScaleFile::sampleFolderLayoutName + juce::String (" (in the sample folder)"), loadedLayout.reading.problem });
    }
    for (auto& skipped : userScales.skipped)
        entries.skipped.push_back (std::move (skipped));

    panel.scaleBox.setEntries (std::move (entries), presetManager.getActivePreset());
}

bool MainComponent::loadFolder (const juce::File& folder, juce::String& error, SampleManager::LoadReport& report)
{
    // On the loader's thread: the samples, then what else the folder offers the drum.
    const bool loaded = engine.loadScale (folder, error, &report);
    auto coverage = SampleCoverage::of (report, loaded);
    auto layout = UserScales::readSampleFolderLayout (folder);

    const juce::ScopedLock sl (loadedFolderLock);
    std::swap (loadedCoverage, coverage);
    std::swap (loadedLayout, layout);
    return loaded;
}

void MainComponent::openSampleFolder()
{
    // The screen owns the dialog, so the dialog closes when the window does instead of
    // lingering after the program has ended. A second click replaces an open dialog.
    folderChooser = std::make_unique<juce::FileChooser> ("Select scale sample folder",
                                                         juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                         juce::String(),
                                                         true,
                                                         false,
                                                         nullptr);

    // Destroying the chooser drops its completion, so the completion cannot outlive the
    // screen; the safe pointer keeps it harmless should that ever change.
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [safeThis = juce::Component::SafePointer<MainComponent> (this)] (const juce::FileChooser& chooser)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->folderChosen (chooser.getResult());
                                });
}

void MainComponent::folderChosen (const juce::File& folder)
{
    // A cancelled dialog gives the empty file: no load, no message, the loaded set stays.
    if (folder != juce::File())
        loadSampleFolder (folder);
}

void MainComponent::loadSampleFolder (const juce::File& folder)
{
    sampleLoader.load (folder,
                       [safeThis = juce::Component::SafePointer<MainComponent> (this)] (bool loaded, const juce::String& error)
                       {
                           if (safeThis != nullptr)
                               safeThis->sampleFolderLoaded (loaded, error);
                       });
}

void MainComponent::sampleFolderLoaded (bool loaded, const juce::String& error)
{
    // The drum marks the notes the folder lacks, and the list offers the folder's layout first.
    std::optional<ScalePreset> layout;
    {
        const juce::ScopedLock sl (loadedFolderLock);
        shownCoverage = loadedCoverage;
        if (loadedLayout.present && loadedLayout.reading.ok)
            layout = loadedLayout.reading.scale;
    }
    presetManager.setFolderLayout (std::move (layout));
    updateCoverage();
    refreshScaleList();

    if (!loaded)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Sample loading failed", error);
}

void MainComponent::showMidiStatus()
{
    panel.midiStatusLabel.setText (midiInputs->getStatusText(), juce::dontSendNotification);
    panel.midiStatusLabel.setTooltip (midiInputs->getListenedNames().joinIntoString ("\n"));
}
