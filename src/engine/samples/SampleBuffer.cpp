/*
 * Lays out one sample's channels in a single block of memory, one stride apart, as 16-bit, 24-bit
 * or float values. Both setSize overloads hand resize a way to get memory; it works out the layout
 * and records it. The block either belongs to the buffer or is a piece of a SampleArena, which
 * must then outlive the buffer. A size has to be set before values are written, as fromFloats
 * does.
 */
#include "SampleBuffer.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace
{
/** Each channel starts on a cache line of its own. */
constexpr size_t channelAlignment = 64;
} // namespace

SampleBuffer& SampleBuffer::operator= (SampleBuffer&& other) noexcept
{
    ownStorage = std::move (other.ownStorage);
    // A plain pointer keeps its value when moved from, so it is cleared by hand; otherwise the
    // source would still point at memory it has given away.
    storage = std::exchange (other.storage, nullptr);
    channelStride = std::exchange (other.channelStride, 0);
    numChannels = std::exchange (other.numChannels, 0);
    numFrames = std::exchange (other.numFrames, 0);
    encoding = other.encoding;
    return *this;
}

template <typename Allocate>
void SampleBuffer::resize (int newNumChannels, int newNumFrames, Encoding newEncoding, Allocate&& allocate)
{
    // The old block goes before the new one is asked for, so the two never add up, and an
    // allocation that throws leaves an empty buffer.
    ownStorage.reset();
    storage = nullptr;
    numChannels = 0;
    numFrames = 0;
    channelStride = 0;
    encoding = newEncoding;

    const auto channels = (size_t) juce::jmax (0, newNumChannels);
    const auto frames = (size_t) juce::jmax (0, newNumFrames);
    const auto valueBytes = frames * (size_t) bytesPerValue (newEncoding);
    // Padding is added before rounding up, so it exists even when the values end on a boundary:
    // 2008 bytes with padding become 2048.
    const auto stride = (valueBytes + (size_t) paddingBytes + channelAlignment - 1) / channelAlignment * channelAlignment;

    // Tested by division, since the product itself could wrap and yield a block that is too small.
    if (channels > 0 && stride > std::numeric_limits<size_t>::max() / channels)
        throw std::bad_alloc();

    if (channels > 0)
        storage = allocate (channels * stride);

    numChannels = (int) channels;
    numFrames = (int) frames;
    channelStride = stride;
}

void SampleBuffer::setSize (int newNumChannels, int newNumFrames, Encoding newEncoding)
{
    resize (newNumChannels, newNumFrames, newEncoding, [this] (size_t bytes)
            {
                // Zeroed, which costs nothing for large buffers: calloc hands out fresh pages
                // from the system, which come zeroed, without writing them. The padding must be
                // zero for the readers that load past a channel's last value.
                ownStorage.reset (static_cast<unsigned char*> (std::calloc (bytes, 1)));
                if (ownStorage == nullptr)
                    throw std::bad_alloc();
                return ownStorage.get(); });
}

#if defined(__SANITIZE_ADDRESS__)
#define VORLUNE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLUNE_ADDRESS_SANITIZER 1
#endif
#endif

void SampleBuffer::setSize (int newNumChannels, int newNumFrames, Encoding newEncoding, SampleArena& arena)
{
#ifdef VORLUNE_ADDRESS_SANITIZER
    // Under AddressSanitizer every sample has memory of its own, so that a read beyond one
    // (which within an arena's block would go unseen) is caught.
    juce::ignoreUnused (arena);
    setSize (newNumChannels, newNumFrames, newEncoding);
#else
    // ownStorage stays null here, so the arena alone frees the piece. Arena pieces come zeroed,
    // which keeps the padding zero.
    resize (newNumChannels, newNumFrames, newEncoding, [&arena] (size_t bytes)
            { return arena.allocate (bytes); });
#endif
}

SampleBuffer SampleBuffer::fromFloats (const juce::AudioBuffer<float>& floats)
{
    SampleBuffer buffer;
    buffer.setSize (floats.getNumChannels(), floats.getNumSamples(), Encoding::float32);
    for (int channel = 0; channel < floats.getNumChannels(); ++channel)
        std::memcpy (buffer.getFloatData (channel), floats.getReadPointer (channel), sizeof (float) * (size_t) floats.getNumSamples());
    return buffer;
}

SampleBuffer::Encoding SampleBuffer::encodingFor (unsigned int bitsPerSample, bool floatingPoint) noexcept
{
    // Integers above 24 bits become floats, whose 24-bit significand rounds off the lowest bits of
    // large values. Of the rest, 16 bits stay int16 and 20 bits take int24.
    if (floatingPoint || bitsPerSample > 24)
        return Encoding::float32;
    return bitsPerSample <= 16 ? Encoding::int16 : Encoding::int24;
}

float SampleBuffer::getSample (int channel, int frame) const noexcept
{
    jassert (juce::isPositiveAndBelow (channel, numChannels) && juce::isPositiveAndBelow (frame, numFrames));
    const auto* data = getChannelData (channel);

    switch (encoding)
    {
        case Encoding::int16:
            return valueAt<Encoding::int16> (data, frame);
        case Encoding::int24:
            return valueAt<Encoding::int24> (data, frame);
        case Encoding::float32:
            break;
    }

    return valueAt<Encoding::float32> (data, frame);
}

void SampleBuffer::setSample (int channel, int frame, float value) noexcept
{
    jassert (encoding == Encoding::float32);
    jassert (juce::isPositiveAndBelow (channel, numChannels) && juce::isPositiveAndBelow (frame, numFrames));
    // The offset is in bytes: frame 3 starts at byte 12.
    std::memcpy (getChannelData (channel) + (size_t) frame * sizeof (float), &value, sizeof (value));
}
