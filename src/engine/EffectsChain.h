#pragma once

#include <juce_dsp/juce_dsp.h>

/** What follows the voices in every block: the tone low-pass (one filter per channel, all
    sharing one set of coefficients) and then the reverb.

    prepare allocates and is for the thread that sets the engine up; everything else allocates
    nothing and is for the audio thread. */
class EffectsChain
{
public:
    /** The framework's defaults: a reverb at 44100 Hz, and no channel filtered until prepare. */
    EffectsChain() = default;

    /** Sets the chain up for the rate, block size and channels, with every history cleared. The
        reverb carries on from the given parameters (those of the chain it replaces), so that its
        smoothed gains start where the old chain's were heading. Then applies the reverb amount
        and the tone given. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec, const juce::Reverb::Parameters& carriedOn, float reverbAmount, float tone);

    /** The reverb's wet and dry levels for an amount from 0 to 1; changes glide over 10 ms. */
    void setReverbAmount (float amount) noexcept;

    /** The low-pass cutoff for a tone from 0 to 1; every channel changes at once and keeps its
        history. The coefficients are computed in place, without allocating. */
    void setTone (float tone) noexcept;

    const juce::Reverb::Parameters& getReverbParameters() const noexcept { return reverb.getParameters(); }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Clears the filters' and the reverb's histories. */
    void reset() noexcept;

    /** Filters, then reverberates, frames [start, start + length) of the buffer in place. Only
        the channels prepare announced are filtered, and the reverb takes one or two channels. */
    void process (juce::AudioBuffer<float>& buffer, int start, int length) noexcept;

private:
    juce::dsp::Reverb reverb;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
    int filterChannels = 0;
    double sampleRate = 44100.0;
};
