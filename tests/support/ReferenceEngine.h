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
    output. A sample without frames leaves the voice free at once, as the real voice does.
    A damped voice multiplies each frame's level times gain by its fade's level, half a cosine
    from 1 down to 0 over the fade's frames, and is free after the last. */
class ReferenceVoice
{
public:
    /** pitchRatio repitches on top of the detune; at exactly 1 nothing more is multiplied. */
    void start (const SampleManager::SampleData* sampleToPlay, float velocity, double deviceRate, float pitchVariationSemitones,
                double pitchRatio = 1.0, int note = -1);

    /** Fades out over fadeFrames frames from the next one on; a voice already fading keeps its fade. */
    void damp (int fadeFrames);

    /** Adds this voice into every channel of output frames [startSample, startSample + numSamples). */
    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples);

    bool isActive() const noexcept { return active; }
    int getNote() const noexcept { return note; }
    void stop();

private:
    const SampleManager::SampleData* sample = nullptr;
    juce::ADSR adsr;
    bool active = false;
    int note = -1;
    int fadeLength = 0; // 0: not damped
    int fadeDone = 0;
    double position = 0.0;
    double increment = 1.0;
    float gain = 1.0f;
    bool released = false;
};

/** The engine rendered the plain way: each voice renders itself into every channel of the
    cleared block, then the per-channel low-pass, the reverb and the master gain. Hits, damps
    and controls take effect at once, loads wait like any other call. MIDI acts at the block's
    first frame (live play): note-ons, All Sound Off (the voices fade, and the block is rendered
    in two parts around the frame where the fade ends, from which the effects start cleared),
    and, when note-offs damp, note-offs and All Notes Off.

    Its samples are decoded the plain way too: every file the sample library loads (and under
    the key it files it) is read whole by JUCE's reader into floats, its values made finite as
    the library's rule says, files of more than two channels mixed to one (ChannelMix), so that
    what the real engine plays from samples kept at their recorded precision is compared with
    the reader's own floats. A load stops every voice and leaves the filter's and the reverb's
    tails ringing on (an All Sound Off's clearing of them still to come included). */
class ReferenceEngine
{
public:
    void prepare (double rate, int blockSize, int numChannels);
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void triggerNote (int note, float velocity);
    void dampNote (int note);
    void dampAll();
    void setNoteOffDamps (bool shouldDamp) { noteOffDamps = shouldDamp; }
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
    const SampleManager::SampleData* findSample (const NoteMapping::Selection& selection) const;
    int takeCount (int note, int layer) const; // highest take of (note, layer); 0 when none

    std::array<ReferenceVoice, InstrumentConstants::numVoices> voices;
    NoteMapping noteMapping;
    std::map<SampleManager::Key, SampleManager::SampleData> samples;
    std::map<std::pair<int, int>, int> takeCounts; // (note, layer) -> highest take
    juce::dsp::Reverb reverb;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
    float masterGain = InstrumentConstants::initialMasterGain;
    double sampleRate = 44100.0;
    double tuningRatio = 1.0;
    bool fillMissingNotes = false;
    bool noteOffDamps = false;
    int framesUntilTailsClear = 0;
};
} // namespace testsupport
