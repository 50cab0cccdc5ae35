/*
 * Renders hits one frame at a time from fully decoded takes. loadScale fills the sample map and
 * the take counts; triggerNote chooses a take from them and starts a voice, which holds just a
 * pointer into that map. render handles the block's MIDI first, then lets the voices add
 * themselves to the buffer and runs filter, reverb and gain over the same frames. prepare has to
 * come before render, because it readies the effects and sets the rate that pitch and fades are
 * computed from.
 */
#include "ReferenceEngine.h"

#include "engine/samples/ChannelMix.h"

#include <cmath>
#include <memory>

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

    // The draw comes before the null check, so a start without a sample still uses up one number
    // of the shared generator, which shifts the detune of later hits. With a variation of 0.2, r =
    // 0.75 gives s = 0.15 - 0.1 = 0.05 semitones.
    const float r = juce::Random::getSystemRandom().nextFloat();
    const float s = r * pitchVariationSemitones - 0.5f * pitchVariationSemitones;
    const double pitchRatio = std::pow (2.0, (double) s / 12.0);

    if (sample == nullptr)
    {
        active = false;
        return;
    }

    // Sample frames to advance per output frame: a 44100 Hz sample on a 48000 Hz device steps by
    // 0.91875 before the detune.
    increment = (sample->sampleRate / deviceRate) * pitchRatio;
    if (pitchRatioToApply != 1.0)
        increment *= pitchRatioToApply;
    active = true;

    // The negated comparison also catches a NaN increment, which a plain test for below zero would
    // let through.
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
        // The release starts on the sample's last frame, and the index limit below holds that
        // frame until the envelope ends. The voice thus sounds on past its data, and a sample of
        // one frame goes into release at once.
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
        // Counting before computing makes the first damped frame quieter already: a fade of 4
        // frames gives about 0.85, 0.5, 0.15 and then exactly 0.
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

    // An envelope that ends on the last frame of this call frees the voice now; otherwise a hit
    // before the next render would find it still taken.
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

// Drops the sample pointer along with the sound, which loadScale relies on before it empties the
// map the pointer leads into.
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

    // All events are handled before any frame is rendered, and their order counts: a note-on after
    // an All Sound Off sets the countdown back to 0, so the effects are not cleared.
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

    // With 100 frames left until the clearing, a block of 512 is rendered as 100 and then 412
    // frames; with 700 left it is rendered whole and 188 remain for the next block.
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
        { return takeCount (n, 1) + takeCount (n, 2) + takeCount (n, 3) > 0; };
        int source = -1;
        // The order of the candidates settles ties: when just 60 and 64 are recorded, a hit on 62
        // plays 60 with a ratio of 2^(2/12), about 1.122.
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

    // The count is that of layer 1 whichever layer the velocity selects, so the chosen take may be
    // absent from its layer; findSample then falls back to take 1.
    const int count = takeCount (note, 1);
    auto selection = noteMapping.select (note, velocity, count);
    selection.roundRobin = juce::jmax (1, selection.roundRobin);

    const auto* sample = findSample (selection);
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
    // A new hit cancels a clearing still to come, which would otherwise cut off its own filter and
    // reverb tail.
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

int ReferenceEngine::takeCount (int note, int layer) const
{
    const auto counted = takeCounts.find ({ note, layer });
    return counted != takeCounts.end() ? counted->second : 0;
}

const SampleManager::SampleData* ReferenceEngine::findSample (const NoteMapping::Selection& selection) const
{
    if (const auto it = samples.find ({ selection.note, selection.velocityLayer, selection.roundRobin }); it != samples.end())
        return &it->second;
    if (const auto it = samples.find ({ selection.note, selection.velocityLayer, 1 }); it != samples.end())
        return &it->second;
    return nullptr;
}

namespace
{
/** A file read whole by JUCE's reader into floats: non-finite and huge float values limited as
    the library limits them, more than two channels mixed to one. */
SampleManager::SampleData decodePlainly (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // A file no reader accepts gives a sample without frames, and a voice started with it is free
    // again at once.
    SampleManager::SampleData data;
    if (reader == nullptr)
        return data;

    const auto numChannels = (int) reader->numChannels;
    const auto numFrames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> channels (numChannels, numFrames);
    reader->read (&channels, 0, numFrames, 0, true, true);

    if (reader->usesFloatingPointData)
    {
        constexpr float limit = 2147483648.0f;
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
            {
                // NaN is tested apart because the comparisons in jlimit are false for it and would
                // let it through.
                const float value = channels.getSample (c, i);
                channels.setSample (c, i, std::isnan (value) ? 0.0f : juce::jlimit (-limit, limit, value));
            }
    }

    if (numChannels > SampleManager::maxChannelsStoredApart)
    {
        juce::AudioBuffer<float> mono (1, numFrames);
        for (int i = 0; i < numFrames; ++i)
            mono.setSample (0, i, ChannelMix::monoOf (channels.getArrayOfReadPointers(), numChannels, i));
        channels = std::move (mono);
    }

    data.buffer = SampleBuffer::fromFloats (channels);
    data.sampleRate = reader->sampleRate;
    return data;
}
} // namespace

bool ReferenceEngine::loadScale (const juce::File& folder, juce::String& error)
{
    // Voices point into samples, so they must let go before it is cleared. The old scale is gone
    // even when the new load fails.
    for (auto& voice : voices)
        voice.stop();

    samples.clear();
    takeCounts.clear();

    // The library says which files load and under which keys (a later file of a key replacing
    // an earlier one); their samples are decoded here, the plain way.
    SampleManager library;
    SampleManager::LoadReport report;
    const bool loaded = library.loadScaleFolder (folder, error, &report);

    for (const auto& entry : report.entries)
    {
        if (entry.outcome != SampleManager::LoadReport::Outcome::loaded)
            continue;

        samples.insert_or_assign (entry.key, decodePlainly (entry.file));
        auto& count = takeCounts[{ entry.key.note, entry.key.velocityLayer }];
        // Keeps the highest take number, not the number of files: takes 1 and 3 give 3, and a
        // choice of take 2 then plays take 1.
        count = juce::jmax (count, entry.key.roundRobin);
    }

    return loaded;
}

void ReferenceEngine::setReverbAmount (float amount)
{
    reverb.setParameters (InstrumentConstants::reverbParameters (amount));
}

// The new values go into the one coefficients object that the filters of all channels share, so a
// single assignment changes the tone everywhere.
void ReferenceEngine::setTone (float tone)
{
    *toneFilter.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, InstrumentConstants::toneCutoffHz (tone, sampleRate),
                                                                           InstrumentConstants::toneQ);
}
} // namespace testsupport
