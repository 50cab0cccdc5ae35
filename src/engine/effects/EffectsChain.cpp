#include "EffectsChain.h"

#include "engine/InstrumentConstants.h"

void EffectsChain::prepare (const juce::dsp::ProcessSpec& spec, const juce::Reverb::Parameters& carriedOn, float reverbAmount, float tone)
{
    sampleRate = spec.sampleRate;
    reverb.setParameters (carriedOn);
    reverb.setSampleRate (spec.sampleRate);
    toneFilter.prepare ((int) spec.numChannels);

    setReverbAmount (reverbAmount);
    setTone (tone);
}

void EffectsChain::setReverbAmount (float amount) noexcept
{
    reverb.setParameters (InstrumentConstants::reverbParameters (amount));
}

void EffectsChain::setTone (float tone) noexcept
{
    const auto cutoff = InstrumentConstants::toneCutoffHz (tone, sampleRate);
    toneFilter.setCoefficients (juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, cutoff, InstrumentConstants::toneQ));
}

void EffectsChain::reset() noexcept
{
    reverb.reset();
    toneFilter.reset();
}

void EffectsChain::process (juce::AudioBuffer<float>& buffer, int start, int length, bool inputIsSilent) noexcept
{
    const int numChannels = buffer.getNumChannels();
    if (numChannels <= 0 || length <= 0)
        return;

    // Processed or not, the span counts as written, as it always did when the chain ran: what
    // comes after (the master gain) then treats it the same either way.
    auto* const* channels = buffer.getArrayOfWritePointers();

    // Only the channels that have a filter of their own are filtered, so that a block wider
    // than prepare announced (or one before any prepare) cannot reach a missing one.
    const bool filterAtRest = inputIsSilent && toneFilter.isAtRest();
    if (!filterAtRest)
        toneFilter.process (channels, numChannels, start, length);

    if (filterAtRest && reverb.isAtRest())
        return;

    reverb.process (channels, numChannels, start, length);
    framesProcessed += (std::uint64_t) length;
}
