#pragma once

#include "NoteMapping.h"
#include "SampleManager.h"
#include "VorluneVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The instrument's sound: 64 voices mixed, then a tone low-pass, a reverb and a master gain.
    Every operation holds the engine lock, so the message thread (hits, controls, loads) and
    the audio thread (render, MIDI hits) may call at once. */
class VorluneEngine
{
public:
    VorluneEngine();

    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void triggerNote (int note, float velocity);
    bool loadScale (const juce::File& folder, juce::String& errorMessage);

    void setMasterVolume (float gain);
    void setReverbAmount (float amount);
    void setTone (float tone);

private:
    std::array<VorluneVoice, 64> voices;
    NoteMapping noteMapping;
    SampleManager sampleManager;
    juce::dsp::Reverb reverb;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
    float masterGain = 0.8f;
    const float pitchVariation = 0.06f;
    double sampleRate = 44100.0;
    juce::CriticalSection lock;
};
