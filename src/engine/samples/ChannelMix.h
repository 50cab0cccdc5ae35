#pragma once

#include <juce_core/juce_core.h>

/** How a sample's channels become the one value a voice plays: their sum, added in channel order
    starting from 0, divided by the larger of 1 and the channel count, all in float.

    The voice mixes one and two channels this way as it plays; the loader mixes samples of more
    channels this way once, when it stores them, so that a voice's work per frame does not grow
    with the channel count. Both use this one function, so a stored mix is exactly the value the
    voice would have computed, bit for bit. */
namespace ChannelMix
{
inline float monoOf (const float* const* channels, int numChannels, int index) noexcept
{
    float sum = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        sum += channels[c][index];
    return sum / (float) juce::jmax (1, numChannels);
}
} // namespace ChannelMix
