#pragma once

#include "FiniteParameterGuard.h"
#include "SampleFolderHolder.h"
#include "engine/VorluneEngine.h"
#include "engine/samples/SampleCoverage.h"
#include "engine/samples/SampleFolderLoader.h"
#include "engine/scales/UserScales.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

/** Vorlune as a plugin: the standalone's engine, loader and scales behind a host's audio and
    MIDI. The host owns the audio and MIDI devices; the processor opens none.

    Threads: processBlock runs on the host's audio thread and never waits for another thread's
    work (parameters are read as atomics, hits and control changes reach the engine as
    messages). The host calls the state functions from threads of its own: restoring a state
    only posts a load to the loader's thread. The editor (message thread) sends hits through
    the audio thread too. */
class VorluneAudioProcessor : public juce::AudioProcessor,
                              public SampleFolderHolder
{
public:
    /** Every instance seeds its own detune generator with this, again at every prepareToPlay, so
        that an export repeats exactly and instances never share a generator. */
    static constexpr juce::int64 detuneSeed = 1;

    VorluneAudioProcessor();
    ~VorluneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** For an LV2 host, which keeps the folder as a path of its own (see SampleFolderHolder). */
    void restoreState (const void* data, int sizeInBytes, const juce::String& folderFromHost) override;

    //==============================================================================
    // For the editor.

    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }

    /** The scale the Scale parameter chooses: a built-in one, or the session's own (from a
        scale file); the first built-in one when the parameter names neither. Any thread. */
    ScalePreset getActiveScale() const;

    /** The notes the drum and the keys play: the active scale's, moved by Transpose, central
        note first. Any thread. */
    std::vector<int> getActiveScaleNotes() const;

    /** Makes the scale the one in use: a built-in one through the Scale parameter, any other
        (a player's file, a sample folder's layout) as the session's own scale, which the
        session then keeps by name and notes. Message thread. */
    void chooseScale (const ScalePreset& scale);

    /** The session's own scale, when it has one. Any thread. */
    std::optional<ScalePreset> getSessionScale() const;

    /** What the latest load found besides its samples: the notes it covers and the layout the
        folder carries. The generation changes with every load that finishes. Any thread. */
    struct LoadedFolder
    {
        SampleCoverage coverage;
        UserScales::Layout layout;
    };
    LoadedFolder getLoadedFolder() const;
    juce::uint32 getLoadedFolderGeneration() const noexcept { return loadedFolderGeneration.load(); }

    /** A hit from the editor (a drum click, a key): played from the next block, in order with
        the others. Any thread; allocates nothing. */
    void hit (int note, float velocity);

    /** A hand on a note (a right-click on its field), or on the whole drum (the space bar): the
        notes fade out from the next block, in order with the hits. Any thread; allocates nothing. */
    void damp (int note);
    void dampAll();

    /** Makes the folder the instance's sample folder and loads it in the background. */
    void chooseSampleFolder (const juce::File& folder);

    /** The sample folder the state holds: the last one chosen or restored, loaded or not. */
    juce::String getSampleFolder() const override;

    const SampleFolderLoader& getLoader() const noexcept { return loader; }

    /** Why the drum is silent, in words, when something went wrong: a saved state that could not
        be read, or a sample folder that failed to load. Empty otherwise. Any thread. */
    juce::String getProblem() const;

private:
    void applyParametersToEngine();

    bool loadFolder (const juce::File& folder, juce::String& error, SampleManager::LoadReport& report);

    VorluneEngine engine;
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<float>& volume;
    std::atomic<float>& reverb;
    std::atomic<float>& tone;
    std::atomic<float>& tuning;
    std::atomic<float>& fillMissingNotes;
    std::atomic<float>& noteOffDamps;
    const juce::StringArray parameterIds;            // every parameter's ID: the only ones a state may set
    FiniteParameterGuard finiteParameters { *this }; // no NaN or infinity in any parameter

    // Audio thread: the values last handed to the engine.
    float sentVolume = 0.0f, sentReverb = 0.0f, sentTone = 0.0f, sentTuning = 0.0f, sentFill = 0.0f, sentNoteOffDamps = 0.0f;
    std::atomic<bool> resendParameters { true }; // prepare applies fixed effect values

    mutable juce::CriticalSection stateLock; // held for assignments only
    juce::String sampleFolder;               // guarded by stateLock
    juce::String stateProblem;               // guarded by stateLock
    std::optional<ScalePreset> sessionScale; // guarded by stateLock
    LoadedFolder loadedFolder;               // guarded by stateLock
    std::atomic<juce::uint32> loadedFolderGeneration { 0 };

    // Destroyed first: a load still running stops before the engine goes.
    SampleFolderLoader loader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorluneAudioProcessor)
};
