// Samples kept at their recorded precision: every integer a 8-, 16- or 24-bit file can hold
// turns into exactly the float JUCE's readers make of it, and the buffer's layout leaves the
// room its readers rely on.

#include "engine/samples/SampleBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
/** What JUCE's readers deliver for integers of a depth: each left-justified in 32 bits, then
    converted as juce::AudioFormatReader::read converts them into a float buffer. */
std::vector<float> readersFloats (const std::vector<int>& values, int bits)
{
    std::vector<int> leftJustified (values.size());
    for (size_t i = 0; i < values.size(); ++i)
        leftJustified[i] = (int) ((unsigned int) values[i] << (32 - bits));

    std::vector<float> floats (values.size());
    juce::FloatVectorOperations::convertFixedToFloat (floats.data(), leftJustified.data(), 1.0f / (float) 0x7fffffff, (int) values.size());
    return floats;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

TEST (SampleBuffer, EveryStoredIntegerBecomesTheReadersFloat)
{
    constexpr int chunk = 1 << 16;
    std::vector<int> values ((size_t) chunk);
    std::vector<float> actual ((size_t) chunk);

    // 8-bit values are kept as 16-bit ones, 256 times larger: the reader's float is the same.
    for (const int bits : { 8, 16, 24 })
    {
        const auto encoding = bits == 24 ? SampleBuffer::Encoding::int24 : SampleBuffer::Encoding::int16;
        const int lowest = -(1 << (bits - 1));
        const int count = 1 << bits;
        SampleBuffer buffer;
        buffer.setSize (1, juce::jmin (chunk, count), encoding);
        auto* channel = buffer.getChannelData (0);

        for (int first = lowest; first < lowest + count; first += chunk)
        {
            const int n = juce::jmin (chunk, lowest + count - first);
            values.resize ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                values[(size_t) i] = first + i;
                if (encoding == SampleBuffer::Encoding::int16)
                    reinterpret_cast<std::int16_t*> (channel)[i] = (std::int16_t) ((first + i) * (1 << (16 - bits)));
                else
                    SampleBuffer::setInt24 (channel + (size_t) i * 3, first + i);
            }

            const auto expected = readersFloats (values, bits);
            for (int i = 0; i < n; ++i)
                actual[(size_t) i] = buffer.getSample (0, i);

            if (std::memcmp (actual.data(), expected.data(), (size_t) n * sizeof (float)) != 0)
            {
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_TRUE (sameBits (actual[(size_t) i], expected[(size_t) i])) << bits << "-bit value " << values[(size_t) i];
                }
            }
        }
    }
}

TEST (SampleBuffer, ChannelsArePaddedWithZerosAndCountTheirEncodingsBytes)
{
    using Encoding = SampleBuffer::Encoding;

    for (const auto encoding : { Encoding::float32, Encoding::int16, Encoding::int24 })
    {
        SampleBuffer buffer;
        buffer.setSize (2, 1001, encoding);
        EXPECT_EQ (buffer.getNumChannels(), 2);
        EXPECT_EQ (buffer.getNumSamples(), 1001);
        EXPECT_EQ (SampleBuffer::bytesFor (encoding, 2, 1001), 2 * 1001 * SampleBuffer::bytesPerValue (encoding));

        // Values start zero; a 16-byte load at the last value stays inside zeros of the buffer.
        const auto valueBytes = (size_t) SampleBuffer::bytesPerValue (encoding) * 1001;
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* data = buffer.getChannelData (channel);
            EXPECT_EQ (reinterpret_cast<std::uintptr_t> (data) % 16, 0u);
            for (size_t i = 0; i < valueBytes + SampleBuffer::paddingBytes; ++i)
                ASSERT_EQ (data[i], 0) << "byte " << i;
            EXPECT_GE ((size_t) (buffer.getChannelData (1) - buffer.getChannelData (0)), valueBytes + SampleBuffer::paddingBytes);
        }
        EXPECT_LE (buffer.getChannelData (1) + valueBytes + SampleBuffer::paddingBytes, buffer.getStorage() + buffer.getStorageBytes());
    }

    EXPECT_EQ (SampleBuffer::encodingFor (8, false), Encoding::int16);
    EXPECT_EQ (SampleBuffer::encodingFor (16, false), Encoding::int16);
    EXPECT_EQ (SampleBuffer::encodingFor (20, false), Encoding::int24);
    EXPECT_EQ (SampleBuffer::encodingFor (24, false), Encoding::int24);
    EXPECT_EQ (SampleBuffer::encodingFor (32, false), Encoding::float32);
    EXPECT_EQ (SampleBuffer::encodingFor (32, true), Encoding::float32);
}
