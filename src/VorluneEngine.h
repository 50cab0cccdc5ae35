#pragma once

#include "NoteMapping.h"
#include "SampleManager.h"
#include "VorluneVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** The instrument's sound: 64 voices mixed, then a tone low-pass, a reverb and a master gain.

    Every operation holds the engine lock, so the message thread (hits, controls, loads), a
    loading thread and the audio thread (render, MIDI hits) may call at once. A folder load
    holds the lock only to stop the voices and to mark the load's start and end: while the
    files are decoded, render returns silent blocks at once and hits are dropped, so the audio
    thread never waits for a load, only for the short holds of hits, controls and prepare. */
class VorluneEngine
{
public:
    VorluneEngine();

    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    /** Fills every frame of every channel of the block. Allocates nothing, and blocks longer
        than prepare announced are rendered in parts. */
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    void triggerNote (int note, float velocity);

    /** Stops every voice and loads the folder; see SampleManager::loadScaleFolder. Safe from
        any thread while render runs; loads from several threads run one after the other.
        While the files are decoded, render gives silent blocks and hits are dropped. A load
        on another thread must have returned (a report's onProgress can stop it early) before
        the engine is destroyed. */
    bool loadScale (const juce::File& folder, juce::String& errorMessage);
    bool loadScale (const juce::File& folder, juce::String& errorMessage, SampleManager::LoadReport* report);

    void setMasterVolume (float gain);
    void setReverbAmount (float amount);
    void setTone (float tone);

private:
    void renderVoices (juce::AudioBuffer<float>& buffer) noexcept;
    void applyEffects (juce::AudioBuffer<float>& buffer) noexcept;

    static constexpr int numVoices = 64;

    std::array<VorluneVoice, numVoices> voices;
    NoteMapping noteMapping;
    SampleManager sampleManager;
    juce::dsp::Reverb reverb;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
    float masterGain = 0.8f;
    const float pitchVariation = 0.06f;
    double sampleRate = 44100.0;
    juce::CriticalSection lock;

    std::vector<float> voiceMix;    // the voices' mono sum for a part of a block; sized by prepare
    int filterChannels = 0;         // channels the tone filter was prepared for
    bool loading = false;           // a folder is being decoded (guarded by lock)
    juce::CriticalSection loadLock; // one load at a time; never taken by render
};
