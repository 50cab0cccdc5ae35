#pragma once

#include "engine/InstrumentConstants.h"

#include <juce_dsp/juce_dsp.h>

/** The tone low-pass and the reverb as a JUCE developer would write them, with JUCE's own
    processors (a juce::dsp::ProcessorDuplicator of IIR filters, then juce::dsp::Reverb), set up
    as the engine sets up its own for the instrument's start values: the peer the benchmarks
    measure the engine's effects against. */
class JuceEffectsPeer
{
public:
    JuceEffectsPeer (double rate, int channels, int blockSize)
    {
        // The parameters before the rate, as the engine's chain gets them carried on: no glide.
        const auto reverbAmount = (float) InstrumentConstants::defaultReverb;
        const auto tone = (float) InstrumentConstants::defaultTone;
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, (juce::uint32) channels };
        reverb.setParameters (InstrumentConstants::reverbParameters (reverbAmount));
        reverb.prepare (spec);
        toneFilter.prepare (spec);
        *toneFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (rate, InstrumentConstants::toneCutoffHz (tone, rate),
                                                                                   InstrumentConstants::toneQ);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        toneFilter.process (context);
        reverb.process (context);
    }

private:
    juce::dsp::Reverb reverb;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
};
