#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** The tone low-pass: one second-order filter per channel, all sharing one set of coefficients,
    each keeping its own history.

    Its output is that of juce::dsp::IIR::Filter<float> run on each channel through a
    juce::dsp::ProcessorDuplicator, bit for bit: the same transposed direct form II arithmetic,
    operation for operation, and the same snapping of tiny histories to zero at the end of every
    process call. It only runs two channels side by side, so that the two chains of dependent
    operations overlap instead of following each other.

    prepare allocates; everything else allocates nothing and is for the audio thread. */
class ToneFilter
{
public:
    /** No channel until prepare; the coefficients are JUCE's default set (all zero). */
    ToneFilter() = default;

    /** One history for each of the channels, all cleared. Allocates. */
    void prepare (int numChannels);

    /** The coefficients of a biquad as juce::dsp::IIR::ArrayCoefficients gives them (b0, b1, b2,
        a0, a1, a2), normalised by a0 as juce::dsp::IIR::Coefficients does. Every channel changes
        at once and keeps its history. */
    void setCoefficients (const std::array<float, 6>& biquad) noexcept;

    /** Clears every channel's history. */
    void reset() noexcept;

    int getNumChannels() const noexcept { return (int) history.size(); }

    /** Filters frames [start, start + numSamples) of the first numChannels channels (at most
        the channels prepare made) in place. */
    void process (float* const* channels, int numChannels, int start, int numSamples) noexcept;

    /** True when every history is exactly +0 and the coefficients map a zero input from that
        state to +0 again: filtering zeros then gives the zeros back unchanged, for as long as
        they come, so a span of zeros needs no filtering. */
    bool isAtRest() const noexcept;

private:
    struct History
    {
        float lv1 = 0.0f, lv2 = 0.0f;
    };

    void processOne (float* samples, int numSamples, History& h) const noexcept;
    void processTwo (float* first, float* second, int numSamples, History& h1, History& h2) const noexcept;

    juce::dsp::IIR::Coefficients<float> coefficients; // normalises exactly as the shared set does
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    bool zeroStaysZero = true;
    std::vector<History> history;
};
