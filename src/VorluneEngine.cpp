#include "VorluneEngine.h"

namespace
{
/** Frames the voices' mono sum holds at least, so that tiny announced block sizes do not make
    long blocks render in many small parts. */
constexpr int minimumMixFrames = 512;

/** How many voices ahead of the one rendering sample frames are requested from memory. */
constexpr int prefetchDistance = 1;
} // namespace

VorluneEngine::VorluneEngine()
    : voiceMix ((size_t) minimumMixFrames, 0.0f)
{
    // The note mapping allocates a take counter the first time a note is hit. MIDI hits reach
    // it from render on the audio thread, so every note a MIDI byte can name gets its counter
    // now: a count of 0 creates the counter at 0 without advancing it, which is exactly the
    // state a note that was never hit is in.
    for (int note = 0; note < 256; ++note)
        noteMapping.select (note, 0.0f, 0);
}

void VorluneEngine::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    const juce::ScopedLock sl (lock);

    sampleRate = newSampleRate;

    const juce::dsp::ProcessSpec processSpec { newSampleRate,
                                               (juce::uint32) juce::jmax (0, maximumBlockSize),
                                               (juce::uint32) juce::jmax (0, numChannels) };
    reverb.prepare (processSpec);
    toneFilter.prepare (processSpec);
    filterChannels = juce::jmax (0, numChannels);
    voiceMix.assign ((size_t) juce::jmax (minimumMixFrames, maximumBlockSize), 0.0f);

    setReverbAmount (0.25f);
    setTone (0.5f);
}

void VorluneEngine::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();

    const juce::ScopedLock sl (lock);

    // A folder is being decoded: the voices are stopped and the samples are changing, so this
    // block stays silent (the lock was held only for a moment).
    if (loading)
        return;

    // Note-ons with a velocity above 0, on any channel, become hits before any voice renders,
    // wherever they lie in the block; every other message is ignored. The bytes are read in
    // place, as juce::MidiMessage would read them, so that no message (a long system-exclusive
    // one, say) is copied; a note-on cut short before its velocity byte is ignored too.
    for (const auto event : midi)
    {
        if (event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0)
            triggerNote (event.data[1], event.data[2] * (1.0f / 127.0f));
    }

    renderVoices (buffer);
    applyEffects (buffer);
}

void VorluneEngine::renderVoices (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int partLength = (int) voiceMix.size();

    // All voices are summed into one mono block, in voice order, and the sum is then added to
    // every channel: each frame gets the same float additions, in the same order, as when
    // every voice adds itself to every channel of the cleared block.
    for (int partStart = 0; partStart < numSamples; partStart += partLength)
    {
        const int length = juce::jmin (partLength, numSamples - partStart);
        std::array<VorluneVoice*, numVoices> sounding;
        int numSounding = 0;
        for (auto& voice : voices)
            if (voice.isActive())
                sounding[(size_t) numSounding++] = &voice;

        if (numSounding == 0)
            continue;

        // Each voice's sample frames are requested while the voice before it renders, so that
        // they arrive from memory meanwhile.
        juce::FloatVectorOperations::clear (voiceMix.data(), length);
        for (int i = 0; i < juce::jmin (prefetchDistance, numSounding); ++i)
            sounding[(size_t) i]->prefetch (length);

        for (int i = 0; i < numSounding; ++i)
        {
            if (i + prefetchDistance < numSounding)
                sounding[(size_t) (i + prefetchDistance)]->prefetch (length);
            sounding[(size_t) i]->renderMono (voiceMix.data(), length);
        }

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::add (buffer.getWritePointer (channel, partStart), voiceMix.data(), length);
    }
}

void VorluneEngine::applyEffects (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0)
    {
        juce::dsp::AudioBlock<float> block (buffer);

        // Only the channels that have a filter of their own are filtered, so that a block
        // wider than prepare announced (or one before any prepare) cannot reach a missing one.
        auto filtered = block.getSubsetChannelBlock (0, (size_t) juce::jmin ((int) block.getNumChannels(), filterChannels));
        toneFilter.process (juce::dsp::ProcessContextReplacing<float> (filtered));
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    buffer.applyGain (masterGain);
}

void VorluneEngine::triggerNote (int note, float velocity)
{
    const juce::ScopedLock sl (lock);

    // While a folder is decoded there is no sample set to play from: the hit is dropped.
    if (loading)
        return;

    const int takes = sampleManager.getRoundRobinCount (note, 1);
    auto selection = noteMapping.select (note, velocity, takes);
    selection.roundRobin = juce::jmax (1, selection.roundRobin);

    const auto* sample = sampleManager.getSample (selection);
    if (sample == nullptr)
        return;

    auto* voice = &voices[0]; // all voices sounding: voice 0 is cut off
    for (auto& candidate : voices)
    {
        if (!candidate.isActive())
        {
            voice = &candidate;
            break;
        }
    }

    voice->start (sample, note, velocity, sampleRate, pitchVariation);
}

bool VorluneEngine::loadScale (const juce::File& folder, juce::String& errorMessage)
{
    return loadScale (folder, errorMessage, nullptr);
}

bool VorluneEngine::loadScale (const juce::File& folder, juce::String& errorMessage, SampleManager::LoadReport* report)
{
    const juce::ScopedLock loadGuard (loadLock);

    {
        // No voice may point into the sample set that is about to change. The tone filter and
        // the reverb are cleared too: the blocks during the load are silent, and a tail from
        // before it must not come back after it.
        const juce::ScopedLock sl (lock);
        for (auto& voice : voices)
            voice.stop();

        reverb.reset();
        toneFilter.reset();
        loading = true;
    }

    // Decoding can take long: it runs without the engine lock, while render and triggerNote
    // see the loading mark and keep away from the sample manager and the voices.
    const bool loaded = sampleManager.loadScaleFolder (folder, errorMessage, report);

    const juce::ScopedLock sl (lock);
    loading = false;
    return loaded;
}

void VorluneEngine::setMasterVolume (float gain)
{
    const juce::ScopedLock sl (lock);
    masterGain = gain;
}

void VorluneEngine::setReverbAmount (float amount)
{
    const juce::ScopedLock sl (lock);

    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.82f;
    parameters.damping = 0.38f;
    parameters.wetLevel = 0.45f * juce::jlimit (0.0f, 1.0f, amount);
    parameters.dryLevel = 1.0f - 0.15f * amount;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
}

void VorluneEngine::setTone (float tone)
{
    const juce::ScopedLock sl (lock);

    // Below 24 kHz the top of the tone range would reach half the sample rate, where a
    // low-pass has no stable form: the cutoff stays below it. A tone below the range must not
    // ask for a cutoff at or below 0 Hz either, which gives an unstable (or NaN) filter whose
    // output never becomes finite again: the cutoff stays at 20 Hz or above.
    constexpr float lowestCutoff = 20.0f;
    const float cutoff = juce::jmin (juce::jmax (lowestCutoff, juce::jmap (tone, 900.0f, 12000.0f)), (float) (0.45 * sampleRate));

    // The coefficients are copied into the set that every channel's filter shares, so all
    // channels change at once and keep their histories.
    *toneFilter.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, cutoff, 0.707f);
}
