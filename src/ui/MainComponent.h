#pragma once

#include "InstrumentPanel.h"
#include "MidiInputWatcher.h"
#include "engine/VorluneEngine.h"
#include "engine/samples/SampleCoverage.h"
#include "engine/samples/SampleFolderLoader.h"
#include "engine/scales/ScalePresetManager.h"
#include "engine/scales/UserScales.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** The one screen of the instrument: the control strip along the top, the drum below, and the
    routing of every input (mouse, keys, MIDI, the folder chooser, the knobs, the scale list,
    transposition and tuning) to the engine and of the audio device's blocks to the engine.

    MIDI comes from every input the system lists, also those plugged in while the program runs
    (MidiInputWatcher); the status line names what is listened to. */
class MainComponent : public juce::AudioAppComponent,
                      public juce::MidiInputCallback,
                      public juce::KeyListener,
                      public VorlunePadComponent::Listener
{
public:
    /** Listens to the system's MIDI inputs. */
    MainComponent();

    /** Listens to the MIDI inputs of the system given (tests give one of their own). */
    explicit MainComponent (std::unique_ptr<MidiInputDevices> midiDevices);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;
    void releaseResources() override;

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed; // the screen's own one-argument form stays visible
    void vorlunePadTriggered (int note, float velocity) override;
    void vorlunePadDamped (int note) override;

    /** Loads a scale folder in the background, as when the user picks it in the folder dialog:
        the window stays responsive meanwhile, and a failure is shown in a warning box. */
    void loadSampleFolder (const juce::File& folder);

    /** What the folder dialog's completion does with its result: the empty file of a
        cancelled dialog changes nothing; a folder is loaded in the background. */
    void folderChosen (const juce::File& folder);

    /** True while a folder picked by the user is still loading. */
    bool isLoadingSamples() const { return sampleLoader.isLoading(); }

    /** The note over the drum that shows a load's progress and what it loaded. */
    const LoadStatusOverlay& getLoadStatus() const noexcept { return panel.loadStatus; }

    /** The scale the drum shows and the keys play, and its notes (transposed). */
    const ScalePreset& getActiveScale() const noexcept { return presetManager.getActivePreset(); }
    std::vector<int> getActiveNotes() const { return presetManager.getActiveNotes(); }

    /** Reads the player's scale folder again and lists what it holds, with the loaded folder's
        layout first; the scale in use stays chosen. Opening the scale list does this too. */
    void refreshScaleList();
    /** The MIDI inputs listened to. */
    const MidiInputWatcher& getMidiInputs() const noexcept { return *midiInputs; }

    /** MIDI note-ons (velocity above 0) handed to the engine so far, each counted once as the
        audio callback passes it on. For diagnostics; safe to read from any thread. */
    juce::int64 getMidiNoteOnsSentToEngine() const noexcept { return midiNoteOnsSentToEngine.load (std::memory_order_relaxed); }

    /** Most MIDI messages, and most bytes of them, kept between two audio blocks. Without a
        running audio device nothing collects them: a message that would pass either bound is
        dropped, so it is the newest ones that are lost (and any message too large for the
        room, such as a long system-exclusive dump, which the engine ignores anyway). */
    static constexpr int maxPendingMidiEvents = 2048;
    static constexpr int maxPendingMidiBytes = maxPendingMidiEvents * 16;

private:
    void updateScale();
    void scaleChosen();
    void updateCoverage();
    void openSampleFolder();
    void showMidiStatus();
    void sampleFolderLoaded (bool loaded, const juce::String& error);
    bool loadFolder (const juce::File& folder, juce::String& error, SampleManager::LoadReport& report);

    VorluneEngine engine;
    ScalePresetManager presetManager;
    InstrumentPanel panel { juce::sendNotificationAsync };

    juce::CriticalSection midiLock;
    juce::MidiBuffer pendingMidi; // guarded by midiLock: filled by the MIDI thread
    int pendingMidiEvents = 0;    // guarded by midiLock
    juce::MidiBuffer blockMidi;   // audio thread only: the messages of the block being rendered
    std::unique_ptr<MidiInputWatcher> midiInputs;

    // Written by the audio thread only, read from any.
    std::atomic<juce::int64> midiNoteOnsSentToEngine { 0 };

    // What the latest load found besides its samples: the notes it covers and the layout the
    // folder carries. Written by the loader's thread (a few swaps under the lock), read when
    // the load's completion arrives.
    juce::CriticalSection loadedFolderLock;
    SampleCoverage loadedCoverage;   // guarded by loadedFolderLock
    UserScales::Layout loadedLayout; // guarded by loadedFolderLock
    SampleCoverage shownCoverage;    // message thread: what the drum marks

    SampleFolderLoader sampleLoader { [this] (const juce::File& folder, juce::String& error, SampleManager::LoadReport& report)
                                      { return loadFolder (folder, error, report); } };
    std::unique_ptr<juce::FileChooser> folderChooser; // the open folder dialog, if any

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
