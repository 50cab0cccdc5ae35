#include "NoteFinder.h"

#include <juce_dsp/juce_dsp.h>

namespace testsupport
{
std::vector<FoundHit> findHits (const juce::AudioBuffer<float>& audio, double rate, float threshold)
{
    constexpr int order = 14; // 16384 points: 3 Hz apart at 48 kHz
    constexpr int size = 1 << order;
    constexpr int hop = 256;
    const int frames = audio.getNumSamples();
    juce::dsp::FFT fft (order);
    std::vector<float> spectrum ((size_t) size * 2);
    std::vector<FoundHit> hits;

    // An onset: a hop whose level is well above that of the hops just before it.
    auto level = [&] (int start)
    {
        float peak = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            peak = juce::jmax (peak, audio.getMagnitude (c, start, juce::jmin (hop, frames - start)));
        return peak;
    };

    float before = 0.0f;
    for (int start = 0; start + size < frames; start += hop)
    {
        const auto now = level (start);
        if (now > threshold && now > 3.0f * before)
        {
            std::fill (spectrum.begin(), spectrum.end(), 0.0f);
            for (int i = 0; i < size; ++i)
            {
                const auto window = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) size);
                float sum = 0.0f;
                for (int c = 0; c < audio.getNumChannels(); ++c)
                    sum += audio.getSample (c, start + i);
                spectrum[(size_t) i] = window * sum;
            }
            fft.performFrequencyOnlyForwardTransform (spectrum.data());

            int best = 1;
            for (int bin = 2; bin < size / 2; ++bin)
                if (spectrum[(size_t) bin] > spectrum[(size_t) best])
                    best = bin;

            const auto hitLength = (int) (0.25 * rate); // one hit, one line
            float peak = 0.0f;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                peak = juce::jmax (peak, audio.getMagnitude (c, start, juce::jmin (hitLength, frames - start)));

            // Between bins: the peak of the parabola through the strongest bin and its two
            // neighbours. Bins lie 2 % apart at D3, as wide as the tests' tolerance, so a hit
            // detuned by a few cents could otherwise land a whole bin away.
            auto frequency = best * rate / size;
            if (best + 1 < size / 2)
            {
                const auto left = spectrum[(size_t) best - 1], centre = spectrum[(size_t) best], right = spectrum[(size_t) best + 1];
                const auto curvature = left - 2.0f * centre + right;
                if (curvature < 0.0f)
                    frequency = (best + 0.5 * (left - right) / curvature) * rate / size;
            }

            hits.push_back ({ start / rate, frequency, juce::Decibels::gainToDecibels (peak, -200.0f) });
            start += hitLength;
            before = level (start);
            continue;
        }
        before = juce::jmax (now, before * 0.9f);
    }
    return hits;
}
} // namespace testsupport
