#include "ReferenceEngine.h"

#include <cmath>

namespace testsupport
{
void ReferenceVoice::start (const SampleManager::SampleData* sampleToPlay, float velocity, double deviceRate, float pitchVariationSemitones,
                            double pitchRatioToApply)
{
    sample = sampleToPlay;
    gain = velocity;
    position = 0.0;
    released = false;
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

        const float value = (adsr.getNextSample() * gain) * frame;
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.addSample (c, startSample + i, value);

        position += increment;
    }

    if (!adsr.isActive())
        active = false;
}

void ReferenceVoice::stop()
{
    active = false;
    sample = nullptr;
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
        if (InstrumentConstants::isNoteOn (event.data, event.numBytes))
            triggerNote (event.data[1], InstrumentConstants::noteOnVelocity (event.data));

    for (auto& voice : voices)
        voice.render (buffer, 0, buffer.getNumSamples());

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);
    toneFilter.process (context);
    reverb.process (context);
    buffer.applyGain (masterGain);
}

void ReferenceEngine::triggerNote (int note, float velocity)
{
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

    voice->start (sample, velocity, sampleRate, InstrumentConstants::pitchVariationSemitones, repitch);
}

bool ReferenceEngine::loadScale (const juce::File& folder, juce::String& error)
{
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
