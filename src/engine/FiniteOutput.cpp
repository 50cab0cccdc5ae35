#include "FiniteOutput.h"

#include <cstdint>
#include <cstring>

namespace FiniteOutput
{
namespace
{
/** A single's bits without the sign, beyond the largest finite value: an infinity or a NaN. */
constexpr std::int32_t largestFinite = 0x7f7fffff;
constexpr std::uint32_t magnitudeBits = 0x7fffffffu;

/** Written as a comparison of integers folded into one flag, without an early exit: plain SSE2
    compares four samples at once, and the loop costs about as much as reading the block. */
bool anyNotFinite (const float* samples, int numSamples) noexcept
{
    std::int32_t found = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        found |= (std::int32_t) ((std::int32_t) (bits & magnitudeBits) > largestFinite);
    }
    return found != 0;
}
} // namespace

bool isFinite (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (anyNotFinite (buffer.getReadPointer (channel), numSamples))
            return false;
    return true;
}
} // namespace FiniteOutput
