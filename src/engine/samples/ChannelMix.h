#pragma once

#include <juce_core/juce_core.h>

/** How a sample's channels become the one value a voice plays: their sum, added in channel order
    starting from 0, divided by the larger of 1 and the channel count, all in float.

    The voice mixes one and two channels this way as it plays; the loader mixes samples of more
    channels this way once, when it stores them, so that a voice's work per frame does not grow
    with the channel count. Both use this one rule, so a stored mix is exactly the value the
    voice would have computed, bit for bit. */
namespace ChannelMix
{
/** The mix of numChannels values, valueOf (c) giving channel c's value as a float. */
template <typename ValueOf>
float mix (int numChannels, ValueOf&& valueOf) noexcept
{
    float sum = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        sum += valueOf (c);
    return sum / (float) juce::jmax (1, numChannels);
}

inline float monoOf (const float* const* channels, int numChannels, int index) noexcept
{
    return mix (numChannels, [channels, index] (int c)
                { return channels[c][index]; });
}
} // namespace ChannelMix
