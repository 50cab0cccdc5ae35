#pragma once

#include "engine/InstrumentConstants.h"
#include "engine/NoteMapping.h"
#include "engine/samples/SampleManager.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The voice and the engine as the plain per-frame arithmetic, against which the real ones are
    compared sample for sample. They share only the instrument's settings (InstrumentConstants),
    the sample library and the note mapping with the real ones; the arithmetic is their own. */
namespace testsupport
{
/** The voice as the plain per-frame loop: juce::ADSR stepped once per frame, the position
    truncated, the channels averaged with the index limited, added to every channel of the
    output. A sample without frames leaves the voice free at once, as the real voice does. */
class ReferenceVoice
{
public:
    /** pitchRatio repitches on top of the detune; at exactly 1 nothing more is multiplied. */
    void start (const SampleManager::SampleData* sampleToPlay, float velocity, double deviceRate, float pitchVariationSemitones,
                double pitchRatio = 1.0);

    /** Adds this voice into every channel of output frames [startSample, startSample + numSamples). */
    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples);

    bool isActive() const noexcept { return active; }
    void stop();

private:
    const SampleManager::SampleData* sample = nullptr;
    juce::ADSR adsr;
    bool active = false;
    double position = 0.0;
    double increment = 1.0;
    float gain = 1.0f;
    bool released = false;
};

/** The engine rendered the plain way: each voice renders itself into every channel of the
    cleared block, then the per-channel low-pass, the reverb and the master gain. Hits and
    controls take effect at once, loads wait like any other call; it loads samples with its own
    SampleManager. */
class ReferenceEngine
{
public:
    void prepare (double rate, int blockSize, int numChannels);
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void triggerNote (int note, float velocity);
    bool loadScale (const juce::File& folder, juce::String& error);
    void setMasterVolume (float gain) { masterGain = gain; }
    void setReverbAmount (float amount);
    void setTone (float tone);

    /** A reference pitch of A4 in hertz: every hit plays repitched by it / 440. */
    void setTuning (float referenceHz) { tuningRatio = InstrumentConstants::tuningRatio (referenceHz); }

    /** A note without samples plays the nearest recorded note within two semitones (the lower
        of two), repitched by the semitones between them. */
    void setFillMissingNotes (bool shouldFill) { fillMissingNotes = shouldFill; }

private:
    std::array<ReferenceVoice, InstrumentConstants::numVoices> voices;
    NoteMapping noteMapping;
    SampleManager sampleManager;
    juce::dsp::Reverb reverb;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
    float masterGain = InstrumentConstants::initialMasterGain;
    double sampleRate = 44100.0;
    double tuningRatio = 1.0;
    bool fillMissingNotes = false;
};
} // namespace testsupport
