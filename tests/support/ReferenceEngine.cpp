#include "ReferenceEngine.h"

#include <cmath>

namespace testsupport
{
void ReferenceVoice::start (const SampleManager::SampleData* sampleToPlay, float velocity, double deviceRate, float pitchVariationSemitones,
                            double pitchRatioToApply, int noteNumber)
{
    sample = sampleToPlay;
    gain = velocity;
    note = noteNumber;
    position = 0.0;
    released = false;
    fadeLength = 0;
    fadeDone = 0;
    adsr.setSampleRate (deviceRate);
    adsr.setParameters (InstrumentConstants::envelopeParameters());
    adsr.noteOn();

    const float r = juce::Random::getSystemRandom().nextFloat();
    const float s = r * pitchVariationSemitones - 0.5f * pitchVariationSemitones;
    const double pitchRatio = std::pow (2.0, (double) s / 12.0);

    if (sample == nullptr)
    {
        active = false;
        return;
    }

    increment = (sample->sampleRate / deviceRate) * pitchRatio;
    if (pitchRatioToApply != 1.0)
        increment *= pitchRatioToApply;
    active = true;

    if (sample->buffer.getNumSamples() <= 0 || !(increment >= 0.0))
        stop();
}

void ReferenceVoice::render (juce::AudioBuffer<float>& output, int startSample, int numSamples)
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

        float level = adsr.getNextSample() * gain;
        if (fadeLength > 0)
        {
            ++fadeDone;
            const double angle = juce::MathConstants<double>::pi * fadeDone / fadeLength;
            level *= fadeDone < fadeLength ? (float) (0.5 * (1.0 + std::cos (angle))) : 0.0f;
        }

        const float value = level * frame;
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.addSample (c, startSample + i, value);

        position += increment;

        if (fadeLength > 0 && fadeDone >= fadeLength)
        {
            stop();
            return;
        }
    }

    if (!adsr.isActive())
        active = false;
}

void ReferenceVoice::damp (int fadeFrames)
{
    if (active && fadeLength == 0)
    {
        fadeLength = juce::jmax (1, fadeFrames);
        fadeDone = 0;
    }
}

void ReferenceVoice::stop()
{
    active = false;
    sample = nullptr;
    fadeLength = 0;
    adsr.reset();
}

//==============================================================================
void ReferenceEngine::prepare (double rate, int blockSize, int numChannels)
{
    sampleRate = rate;
    const juce::dsp::ProcessSpec processSpec { rate, (juce::uint32) blockSize, (juce::uint32) numChannels };
    reverb.prepare (processSpec);
    toneFilter.prepare (processSpec);
    setReverbAmount (InstrumentConstants::preparedReverbAmount);
    setTone (InstrumentConstants::preparedTone);
}

void ReferenceEngine::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();

    for (const auto event : midi)
    {
        if (InstrumentConstants::isNoteOn (event.data, event.numBytes))
        {
            triggerNote (event.data[1], InstrumentConstants::noteOnVelocity (event.data));
        }
        else if (InstrumentConstants::isAllSoundOff (event.data, event.numBytes))
        {
            dampAll();
            framesUntilTailsClear = InstrumentConstants::dampFrames (sampleRate);
        }
        else if (noteOffDamps && InstrumentConstants::isNoteOff (event.data, event.numBytes))
        {
            dampNote (event.data[1]);
        }
        else if (noteOffDamps && InstrumentConstants::isAllNotesOff (event.data, event.numBytes))
        {
            dampAll();
        }
    }

    for (int start = 0; start < buffer.getNumSamples();)
    {
        const int length = framesUntilTailsClear > 0 ? juce::jmin (buffer.getNumSamples() - start, framesUntilTailsClear)
                                                     : buffer.getNumSamples() - start;
        for (auto& voice : voices)
            voice.render (buffer, start, length);

        juce::dsp::AudioBlock<float> block (buffer);
        auto part = block.getSubBlock ((size_t) start, (size_t) length);
        juce::dsp::ProcessContextReplacing<float> context (part);
        toneFilter.process (context);
        reverb.process (context);
        buffer.applyGain (start, length, masterGain);
        start += length;

        if (framesUntilTailsClear > 0 && (framesUntilTailsClear -= length) == 0)
        {
            reverb.reset();
            toneFilter.reset();
        }
    }
}

void ReferenceEngine::triggerNote (int note, float velocity)
{
    // A voice keeps the note played, which a damp names, also when a neighbour's samples sound.
    const int playedNote = note;
    double repitch = tuningRatio;
    if (fillMissingNotes)
    {
        // The nearest note with samples in a layer a hit can choose, searched plainly.
        const auto recorded = [this] (int n)
        { return sampleManager.getRoundRobinCount (n, 1) + sampleManager.getRoundRobinCount (n, 2) + sampleManager.getRoundRobinCount (n, 3) > 0; };
        int source = -1;
        for (const int candidate : { note, note - 1, note + 1, note - 2, note + 2 })
        {
            if (recorded (candidate))
            {
                source = candidate;
                break;
            }
        }
        if (source < 0)
            return;
        repitch = tuningRatio * std::pow (2.0, (double) (note - source) / 12.0);
        note = source;
    }

    const int count = sampleManager.getRoundRobinCount (note, 1);
    auto selection = noteMapping.select (note, velocity, count);
    selection.roundRobin = juce::jmax (1, selection.roundRobin);

    const auto* sample = sampleManager.getSample (selection);
    if (sample == nullptr)
        return;

    // The first free voice; when all sound, voice 0 is cut off.
    auto* voice = &voices[0];
    for (auto& candidate : voices)
    {
        if (!candidate.isActive())
        {
            voice = &candidate;
            break;
        }
    }

    voice->start (sample, velocity, sampleRate, InstrumentConstants::pitchVariationSemitones, repitch, playedNote);
    framesUntilTailsClear = 0;
}

void ReferenceEngine::dampNote (int note)
{
    for (auto& voice : voices)
        if (voice.isActive() && voice.getNote() == note)
            voice.damp (InstrumentConstants::dampFrames (sampleRate));
}

void ReferenceEngine::dampAll()
{
    for (auto& voice : voices)
        voice.damp (InstrumentConstants::dampFrames (sampleRate));
}

bool ReferenceEngine::loadScale (const juce::File& folder, juce::String& error)
{
    framesUntilTailsClear = 0;
    for (auto& voice : voices)
        voice.stop();
    reverb.reset();
    toneFilter.reset();
    return sampleManager.loadScaleFolder (folder, error);
}

void ReferenceEngine::setReverbAmount (float amount)
{
    reverb.setParameters (InstrumentConstants::reverbParameters (amount));
}

void ReferenceEngine::setTone (float tone)
{
    *toneFilter.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, InstrumentConstants::toneCutoffHz (tone, sampleRate),
                                                                           InstrumentConstants::toneQ);
}
} // namespace testsupport
