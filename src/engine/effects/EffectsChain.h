#pragma once

#include "engine/effects/ToneFilter.h"
#include "engine/effects/VorluneReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

/** What follows the voices in every block: the tone low-pass (one filter per channel, all
    sharing one set of coefficients) and then the reverb. Its output is, bit for bit, that of
    juce::dsp::IIR::Filter<float> through a juce::dsp::ProcessorDuplicator followed by
    juce::dsp::Reverb, span for span.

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
        the channels prepare announced are filtered, and the reverb takes one or two channels.

        inputIsSilent is the caller's promise that the span holds only zeros. With every
        history exactly zero and nothing gliding, filtering and reverberating zeros gives the
        same zeros back and leaves every history as it was: the chain then does no work at all,
        and the moment sound arrives it carries on exactly as if it had run. A silent span while
        only the reverb still rings skips the filter alone. */
    void process (juce::AudioBuffer<float>& buffer, int start, int length, bool inputIsSilent = false) noexcept;

    /** The frames that the filter or the reverb really processed since construction (a span
        that needed no work counts nothing). For tests and benchmarks. */
    std::uint64_t getFramesProcessed() const noexcept { return framesProcessed; }

private:
    ToneFilter toneFilter;
    VorluneReverb reverb;
    double sampleRate = 44100.0;
    std::uint64_t framesProcessed = 0;
};
