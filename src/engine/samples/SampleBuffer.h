#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/samples/SampleArena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

/** One sample's frames, kept at the precision the file recorded them in: 16-bit files (and 8-bit
    ones) as 16-bit integers, 24-bit files as packed 24-bit integers (three bytes a value), float
    files (and 32-bit integer ones, and every mix of more channels) as floats. A voice turns each
    value into a float where it reads it.

    The conversion is the one JUCE's readers apply: they deliver an integer sample of b bits
    left-justified in 32 bits and multiply it, as a float, by 1 / 0x7fffffff, which as a float is
    exactly 2^-31. For b up to 24 both the widening and the product are exact, so the float is
    exactly value × 2^-(b-1), which is what valueAt() computes (one exact conversion and one exact
    multiplication): a stored integer plays the very float the reader would have given. A 32-bit
    integer does not fit a float's 24 bits, so such files are converted once, when they load, and
    kept as floats: the same four bytes, and the reader's own rounding.

    The channels lie one after another in one allocation, each followed by a few bytes of zeros,
    so that a reader may load a whole vector ending at any value (see paddingBytes). Not
    copyable; moving keeps the memory. */
class SampleBuffer
{
public:
    enum class Encoding
    {
        float32, // 4 bytes a value, as stored in memory
        int16,   // 2 bytes, native order, the value × 2^-15
        int24,   // 3 bytes, little-endian two's complement, the value × 2^-23
    };

    SampleBuffer() = default;
    SampleBuffer (SampleBuffer&& other) noexcept { *this = std::move (other); }
    SampleBuffer& operator= (SampleBuffer&& other) noexcept;
    SampleBuffer (const SampleBuffer&) = delete;
    SampleBuffer& operator= (const SampleBuffer&) = delete;

    /** Room for the frames of every channel, in the encoding; the values are zero. Throws
        std::bad_alloc when the system refuses the memory (the earlier contents are gone then). */
    void setSize (int numChannels, int numFrames, Encoding newEncoding = Encoding::float32);

    /** The same in memory of the arena, which must outlive this buffer (a set's samples). Under
        AddressSanitizer, in memory of its own all the same. */
    void setSize (int numChannels, int numFrames, Encoding newEncoding, SampleArena& arena);

    /** A float buffer holding the same values as the given one. */
    static SampleBuffer fromFloats (const juce::AudioBuffer<float>& floats);

    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return numFrames; }
    Encoding getEncoding() const noexcept { return encoding; }

    /** What a value of the encoding takes in memory. */
    static constexpr int bytesPerValue (Encoding e) noexcept { return e == Encoding::int16 ? 2 : (e == Encoding::int24 ? 3 : 4); }

    /** The bytes of samples a file of this shape is kept in: what a folder's memory budget counts. */
    static juce::int64 bytesFor (Encoding e, int channels, juce::int64 frames) noexcept { return (juce::int64) bytesPerValue (e) * channels * frames; }

    /** How an integer file of this depth is kept: int16 up to 16 bits, int24 up to 24, else
        float32 (as is every float file). */
    static Encoding encodingFor (unsigned int bitsPerSample, bool floatingPoint) noexcept;

    /** Zero bytes after every channel's last value, so that a 16-byte load starting at any of
        its values stays inside the allocation. */
    static constexpr int paddingBytes = 16;

    /** The first byte of a channel's values. */
    const unsigned char* getChannelData (int channel) const noexcept { return storage + (size_t) channel * channelStride; }
    unsigned char* getChannelData (int channel) noexcept { return storage + (size_t) channel * channelStride; }

    /** The whole allocation: every channel with its padding. */
    unsigned char* getStorage() noexcept { return storage; }
    size_t getStorageBytes() const noexcept { return (size_t) numChannels * channelStride; }

    /** A channel of a float32 buffer as floats. */
    const float* getFloatData (int channel) const noexcept { return reinterpret_cast<const float*> (getChannelData (channel)); }
    float* getFloatData (int channel) noexcept { return reinterpret_cast<float*> (getChannelData (channel)); }

    /** The value at a frame of a channel, as a voice plays it. */
    float getSample (int channel, int frame) const noexcept;

    /** Sets a value of a float32 buffer. */
    void setSample (int channel, int frame, float value) noexcept;

    //==============================================================================
    /** The float of one stored value: the reader's float, bit for bit (see the class comment). */
    template <Encoding e>
    static float valueAt (const unsigned char* channel, int index) noexcept
    {
        if constexpr (e == Encoding::float32)
        {
            float value;
            std::memcpy (&value, channel + (size_t) index * 4, sizeof (value));
            return value;
        }
        else if constexpr (e == Encoding::int16)
        {
            std::int16_t value;
            std::memcpy (&value, channel + (size_t) index * 2, sizeof (value));
            return (float) value * int16Scale;
        }
        else
        {
            return (float) int24At (channel + (size_t) index * 3) * int24Scale;
        }
    }

    /** 2^-15 and 2^-23: the step of a 16-bit and of a 24-bit value. */
    static constexpr float int16Scale = 1.0f / 32768.0f;
    static constexpr float int24Scale = 1.0f / 8388608.0f;

    /** The packed 24-bit value starting at p, sign-extended. */
    static std::int32_t int24At (const unsigned char* p) noexcept
    {
        const auto bits = (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16);
        return (std::int32_t) (bits << 8) >> 8;
    }

    /** Stores a 24-bit value (its low 24 bits) at p, packed. */
    static void setInt24 (unsigned char* p, std::int32_t value) noexcept
    {
        p[0] = (unsigned char) value;
        p[1] = (unsigned char) (value >> 8);
        p[2] = (unsigned char) (value >> 16);
    }

private:
    /** Sizes the buffer; the bytes it needs come from allocate (bytes). */
    template <typename Allocate>
    void resize (int newNumChannels, int newNumFrames, Encoding newEncoding, Allocate&& allocate);

    struct Free
    {
        void operator() (unsigned char* memory) const noexcept { std::free (memory); }
    };

    std::unique_ptr<unsigned char[], Free> ownStorage; // when the memory is this buffer's own
    unsigned char* storage = nullptr;
    size_t channelStride = 0; // bytes from one channel's first value to the next's
    int numChannels = 0;
    int numFrames = 0;
    Encoding encoding = Encoding::float32;
};
