#pragma once

#include "engine/InstrumentConstants.h"
#include "engine/NoteMapping.h"
#include "engine/samples/SampleManager.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <map>
#include <utility>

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
    void start (const SampleManager::SampleData* sampleToPlay, float velocity, double deviceRate, float pitchVariationSemitones);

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
    controls take effect at once, loads wait like any other call.

    Its samples are decoded the plain way too: every file the sample library loads (and under
    the key it files it) is read whole by JUCE's reader into floats, its values made finite as
    the library's rule says, files of more than two channels mixed to one (ChannelMix), so that
    what the real engine plays from samples kept at their recorded precision is compared with
    the reader's own floats. A load stops every voice and leaves the filter's and the reverb's
    tails ringing on. */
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

private:
    const SampleManager::SampleData* findSample (const NoteMapping::Selection& selection) const;

    std::array<ReferenceVoice, InstrumentConstants::numVoices> voices;
    NoteMapping noteMapping;
    std::map<SampleManager::Key, SampleManager::SampleData> samples;
    std::map<std::pair<int, int>, int> takeCounts; // (note, layer) -> highest take
    juce::dsp::Reverb reverb;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
    float masterGain = InstrumentConstants::initialMasterGain;
    double sampleRate = 44100.0;
};
} // namespace testsupport
