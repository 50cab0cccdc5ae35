#include "EffectsChain.h"

#include "InstrumentConstants.h"

void EffectsChain::prepare (const juce::dsp::ProcessSpec& spec, const juce::Reverb::Parameters& carriedOn, float reverbAmount, float tone)
{
    sampleRate = spec.sampleRate;
    reverb.setParameters (carriedOn);
    reverb.prepare (spec);
    toneFilter.prepare (spec);
    filterChannels = (int) spec.numChannels;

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

    // The shared set holds room for eight coefficients from its construction, so assigning the
    // five of a biquad never allocates.
    *toneFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, cutoff, InstrumentConstants::toneQ);
}

void EffectsChain::reset() noexcept
{
    reverb.reset();
    toneFilter.reset();
}

void EffectsChain::process (juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    if (buffer.getNumChannels() <= 0 || length <= 0)
        return;

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) length);

    // Only the channels that have a filter of their own are filtered, so that a block wider
    // than prepare announced (or one before any prepare) cannot reach a missing one.
    auto filtered = block.getSubsetChannelBlock (0, (size_t) juce::jmin ((int) block.getNumChannels(), filterChannels));
    toneFilter.process (juce::dsp::ProcessContextReplacing<float> (filtered));
    reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
}
