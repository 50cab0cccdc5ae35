#include "ToneFilter.h"

#include <cstring>

namespace
{
bool isPositiveZero (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits == 0;
}
} // namespace

void ToneFilter::prepare (int numChannels)
{
    history.assign ((size_t) juce::jmax (0, numChannels), History {});
}

void ToneFilter::setCoefficients (const std::array<float, 6>& biquad) noexcept
{
    // The set holds room for eight coefficients from its construction, so assigning the five of
    // a biquad never allocates; it divides by a0 exactly as the framework's filters see it.
    coefficients = biquad;
    const auto* raw = coefficients.getRawCoefficients();
    b0 = raw[0];
    b1 = raw[1];
    b2 = raw[2];
    a1 = raw[3];
    a2 = raw[4];

    // One step of the filter from a cleared history with a zero input: when it gives +0 back
    // everywhere, so does every following step, the state and the input being the same again.
    const float input = 0.0f;
    const float output = (input * b0) + 0.0f;
    const float lv1 = (input * b1) - (output * a1) + 0.0f;
    const float lv2 = (input * b2) - (output * a2);
    zeroStaysZero = isPositiveZero (output) && isPositiveZero (lv1) && isPositiveZero (lv2);
}

void ToneFilter::reset() noexcept
{
    for (auto& h : history)
        h = History {};
}

bool ToneFilter::isAtRest() const noexcept
{
    if (!zeroStaysZero)
        return false;

    for (const auto& h : history)
        if (!isPositiveZero (h.lv1) || !isPositiveZero (h.lv2))
            return false;

    return true;
}

void ToneFilter::process (float* const* channels, int numChannels, int start, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, getNumChannels());
    int channel = 0;

    for (; channel + 1 < numChannels; channel += 2)
        processTwo (channels[channel] + start, channels[channel + 1] + start, numSamples,
                    history[(size_t) channel], history[(size_t) channel + 1]);

    if (channel < numChannels)
        processOne (channels[channel] + start, numSamples, history[(size_t) channel]);
}

// The loops below are juce::dsp::IIR::Filter's order-2 loop. Their additions and
// multiplications must stay separate roundings (no fused multiply-add): the engine's sources
// are compiled with contraction off.

void ToneFilter::processOne (float* samples, int numSamples, History& h) const noexcept
{
    auto lv1 = h.lv1, lv2 = h.lv2;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = samples[i];
        const auto output = (input * b0) + lv1;
        samples[i] = output;

        lv1 = (input * b1) - (output * a1) + lv2;
        lv2 = (input * b2) - (output * a2);
    }

    // The framework snaps each history to zero after every block it filters.
    juce::dsp::util::snapToZero (lv1);
    juce::dsp::util::snapToZero (lv2);
    h.lv1 = lv1;
    h.lv2 = lv2;
}

void ToneFilter::processTwo (float* first, float* second, int numSamples, History& h1, History& h2) const noexcept
{
    // Two independent channels in one loop: each frame's two chains of dependent operations
    // run side by side.
    auto p1 = h1.lv1, p2 = h1.lv2;
    auto q1 = h2.lv1, q2 = h2.lv2;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = first[i];
        const auto y = second[i];
        const auto outX = (x * b0) + p1;
        const auto outY = (y * b0) + q1;
        first[i] = outX;
        second[i] = outY;

        p1 = (x * b1) - (outX * a1) + p2;
        q1 = (y * b1) - (outY * a1) + q2;
        p2 = (x * b2) - (outX * a2);
        q2 = (y * b2) - (outY * a2);
    }

    juce::dsp::util::snapToZero (p1);
    juce::dsp::util::snapToZero (p2);
    juce::dsp::util::snapToZero (q1);
    juce::dsp::util::snapToZero (q2);
    h1 = { p1, p2 };
    h2 = { q1, q2 };
}
