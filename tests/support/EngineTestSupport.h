#pragma once

// Helpers for the voice and engine tests: sample buffers and sample folders on disk, and a
// reference voice and engine that do the plain per-frame arithmetic with juce::ADSR, against
// which the real ones are compared sample for sample.

#include "engine/NoteMapping.h"
#include "engine/SampleManager.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace enginetest
{
/** A decoded sample held in memory, filled frame by frame. */
inline SampleManager::SampleData makeSample (int numChannels, int numFrames, double sampleRate,
                                             const std::function<float (int channel, int frame)>& valueAt)
{
    SampleManager::SampleData data;
    data.buffer.setSize (numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            data.buffer.setSample (c, i, valueAt (c, i));
    data.sampleRate = sampleRate;
    return data;
}

/** A folder in the system's temporary directory, removed with everything in it at the end. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (juce::File::createTempFile ("vorlune-test"))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const juce::File& getFolder() const noexcept { return folder; }

    /** Writes a 32-bit float WAV file (which keeps every float exactly) under the folder. */
    bool writeWav (const juce::String& relativePath, const SampleManager::SampleData& data) const
    {
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), data.sampleRate,
                                                                              (unsigned int) data.buffer.getNumChannels(),
                                                                              32, {}, 0));
        if (writer == nullptr)
            return false;

        stream.release(); // the writer owns the stream now
        return writer->writeFromAudioSampleBuffer (data.buffer, 0, data.buffer.getNumSamples());
    }

private:
    juce::File folder;
};

/** The voice as the plain per-frame loop: juce::ADSR stepped once per frame, the position
    truncated, the channels averaged with the index limited, added to every channel. A sample
    without frames leaves the voice free at once, as the real voice does. */
class ReferenceVoice
{
public:
    ReferenceVoice() { adsrParams = { 0.001f, 0.02f, 0.9f, 1.8f }; }

    void start (const SampleManager::SampleData* sampleToPlay, int, float velocity, double deviceRate, float width)
    {
        sample = sampleToPlay;
        gain = velocity;
        position = 0.0;
        released = false;
        adsr.setSampleRate (deviceRate);
        adsr.setParameters (adsrParams);
        adsr.noteOn();

        const float r = juce::Random::getSystemRandom().nextFloat();
        const float s = r * width - 0.5f * width;
        const double pitchRatio = std::pow (2.0, (double) s / 12.0);

        if (sample == nullptr)
        {
            active = false;
            return;
        }

        increment = (sample->sampleRate / deviceRate) * pitchRatio;
        active = true;

        if (sample->buffer.getNumSamples() <= 0 || !(increment >= 0.0))
            stop();
    }

    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples)
    {
        if (!active || sample == nullptr)
            return;

        const int length = sample->buffer.getNumSamples();
        const int numChannels = sample->buffer.getNumChannels();

        for (int i = 0; i < numSamples; ++i)
        {
            const int k = (int) position;
            if (k >= length - 1)
            {
                if (!released)
                {
                    adsr.noteOff();
                    released = true;
                }

                if (!adsr.isActive())
                {
                    active = false;
                    break;
                }
            }

            float frame = 0.0f;
            for (int c = 0; c < numChannels; ++c)
                frame += sample->buffer.getSample (c, juce::jlimit (0, length - 1, k));
            frame /= (float) juce::jmax (1, numChannels);

            const float value = (adsr.getNextSample() * gain) * frame;
            for (int c = 0; c < output.getNumChannels(); ++c)
                output.addSample (c, startSample + i, value);

            position += increment;
        }

        if (!adsr.isActive())
            active = false;
    }

    bool isActive() const noexcept { return active; }

    void stop()
    {
        active = false;
        sample = nullptr;
        adsr.reset();
    }

private:
    const SampleManager::SampleData* sample = nullptr;
    juce::ADSR adsr;
    juce::ADSR::Parameters adsrParams;
    bool active = false;
    double position = 0.0;
    double increment = 1.0;
    float gain = 1.0f;
    bool released = false;
};

/** The engine rendered the plain way: each voice renders itself into every channel of the
    cleared block, then the per-channel low-pass, the reverb and the master gain. It loads
    samples with its own SampleManager, waits for loads like any other operation and limits
    the cutoff below half the rate as the engine does. */
class ReferenceEngine
{
public:
    void prepare (double rate, int blockSize, int numChannels)
    {
        sampleRate = rate;
        const juce::dsp::ProcessSpec processSpec { rate, (juce::uint32) blockSize, (juce::uint32) numChannels };
        reverb.prepare (processSpec);
        toneFilter.prepare (processSpec);
        setReverbAmount (0.25f);
        setTone (0.5f);
    }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        buffer.clear();

        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            if (message.isNoteOn (false))
                triggerNote (message.getNoteNumber(), message.getFloatVelocity());
        }

        for (auto& voice : voices)
            voice.render (buffer, 0, buffer.getNumSamples());

        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        toneFilter.process (context);
        reverb.process (context);
        buffer.applyGain (masterGain);
    }

    void triggerNote (int note, float velocity)
    {
        const int count = sampleManager.getRoundRobinCount (note, 1);
        auto selection = noteMapping.select (note, velocity, count);
        selection.roundRobin = juce::jmax (1, selection.roundRobin);

        const auto* sample = sampleManager.getSample (selection);
        if (sample == nullptr)
            return;

        auto* voice = &voices[0];
        for (auto& candidate : voices)
        {
            if (!candidate.isActive())
            {
                voice = &candidate;
                break;
            }
        }

        voice->start (sample, note, velocity, sampleRate, 0.06f);
    }

    bool loadScale (const juce::File& folder, juce::String& error)
    {
        for (auto& voice : voices)
            voice.stop();
        reverb.reset();
        toneFilter.reset();
        return sampleManager.loadScaleFolder (folder, error);
    }

    void setMasterVolume (float gain) { masterGain = gain; }

    void setReverbAmount (float amount)
    {
        juce::Reverb::Parameters parameters;
        parameters.roomSize = 0.82f;
        parameters.damping = 0.38f;
        parameters.wetLevel = 0.45f * juce::jlimit (0.0f, 1.0f, amount);
        parameters.dryLevel = 1.0f - 0.15f * amount;
        parameters.width = 1.0f;
        parameters.freezeMode = 0.0f;
        reverb.setParameters (parameters);
    }

    void setTone (float tone)
    {
        const float cutoff = juce::jmin (juce::jmap (tone, 0.0f, 1.0f, 900.0f, 12000.0f), (float) (0.45 * sampleRate));
        *toneFilter.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, cutoff, 0.707f);
    }

private:
    std::array<ReferenceVoice, 64> voices;
    NoteMapping noteMapping;
    SampleManager sampleManager;
    juce::dsp::Reverb reverb;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
    float masterGain = 0.8f;
    double sampleRate = 44100.0;
};

/** True when both buffers have the same shape and bit-identical floats (a NaN equals itself). */
inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

/** Index of the first frame where the buffers differ in any channel, or -1. */
inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
        for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
            if (std::memcmp (a.getReadPointer (c) + i, b.getReadPointer (c) + i, sizeof (float)) != 0)
                return i;

    return a.getNumSamples() == b.getNumSamples() ? -1 : juce::jmin (a.getNumSamples(), b.getNumSamples());
}

inline bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;

    return true;
}
} // namespace enginetest
