#pragma once

#include "SampleManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Plays one hit: a sample read from its first frame at a fixed speed (rate conversion plus a
    small random detune), mixed to mono, shaped by an envelope and scaled by the velocity,
    added into every output channel. Frees itself when the release after the sample's end has
    run out. Never owns its sample; no lock of its own (the engine's lock covers every call). */
class VorluneVoice
{
public:
    VorluneVoice();

    void start (const SampleManager::SampleData* sampleToPlay, int note, float velocity,
                double deviceSampleRate, float pitchVariationSemitones);

    /** Adds this voice into output frames [startSample, startSample + numSamples). */
    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples);

    bool isActive() const noexcept { return active; }
    void stop();

private:
    const SampleManager::SampleData* sample = nullptr;
    juce::ADSR adsr;
    juce::ADSR::Parameters adsrParams;
    bool active = false;
    int noteNumber = -1;
    double position = 0.0;
    double increment = 1.0;
    float gain = 1.0f;
    bool released = false; // the envelope was released for the current hit
};
