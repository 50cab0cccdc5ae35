/*
 * Builds FLAC files in memory by two routes and edits their STREAMINFO. flacFile() feeds integer
 * samples to the library encoder, while silentFlacFile() lays down header, frames and checksums
 * itself with the helpers below. readStreamInfo() and writeStreamInfo() share one offset and bit
 * layout, so a change to one must be matched in the other. Neither checks the size: the file must
 * have at least 26 bytes.
 */
#include "FlacBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace testsupport
{
namespace
{
std::uint64_t bigEndian (const Bytes& bytes, size_t offset, int numBytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < numBytes; ++i)
        value = (value << 8) | bytes[offset + (size_t) i];
    return value;
}

// Fills from the last byte backwards and drops bits that do not fit. The bytes must already exist,
// as the vector is not grown.
void putBigEndian (Bytes& bytes, size_t offset, std::uint64_t value, int numBytes)
{
    for (int i = numBytes - 1; i >= 0; --i, value >>= 8)
        bytes[offset + (size_t) i] = (std::uint8_t) value;
}

void appendBigEndian (Bytes& out, std::uint64_t value, int numBytes)
{
    for (int i = numBytes - 1; i >= 0; --i)
        out.push_back ((std::uint8_t) (value >> (8 * i)));
}

// The checksum of a frame header: polynomial 0x07, start value 0, high bit first. The single byte
// 0x01 gives 0x07.
std::uint8_t crc8 (const std::uint8_t* bytes, size_t size)
{
    std::uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (std::uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The checksum of a whole frame, computed likewise with polynomial 0x8005; each byte enters at the
// top of the register.
std::uint16_t crc16 (const std::uint8_t* bytes, size_t size)
{
    std::uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (std::uint16_t) (bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (std::uint16_t) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

/** A frame number as FLAC codes it, in the manner of UTF-8. */
void appendCodedNumber (Bytes& out, std::uint32_t number)
{
    if (number < 0x80)
    {
        out.push_back ((std::uint8_t) number);
        return;
    }

    // Each continuation byte carries 6 bits but costs the lead byte one, so one suffices below
    // 2048 and two below 65536. For 300, one is enough: the lead byte is 0xc0 | 4 = 0xc4, the next
    // 0x80 | 44 = 0xac.
    int continuations = 1;
    while (continuations < 6 && number >= (1u << (6 * continuations + 6 - continuations)))
        ++continuations;

    out.push_back ((std::uint8_t) ((0xff00 >> (continuations + 1)) | (number >> (6 * continuations))));
    for (int i = continuations - 1; i >= 0; --i)
        out.push_back ((std::uint8_t) (0x80 | ((number >> (6 * i)) & 0x3f)));
}
} // namespace

Bytes flacFile (const WavFormat& format, int numFrames, const SampleValue& value)
{
    const int bits = format.bitsPerSample;
    if (bits != 16 && bits != 24)
        return {};

    // The integers encodeFrames() stores, left-justified in 32 bits as JUCE's writers take them.
    const auto fullScale = std::ldexp (1.0, bits - 1) - 1.0;
    std::vector<std::vector<int>> channels ((size_t) format.numChannels, std::vector<int> ((size_t) numFrames));
    std::vector<const int*> pointers;
    for (int c = 0; c < format.numChannels; ++c)
    {
        // At 16 bits, 1.0 becomes 32767, stored as 0x7fff0000, and -1.0 becomes 0x80010000. The
        // shift is unsigned so that negative values keep their bit pattern.
        for (int i = 0; i < numFrames; ++i)
            channels[(size_t) c][(size_t) i] = (int) ((std::uint32_t) std::llround (value (i, c) * fullScale) << (32 - bits));
        pointers.push_back (channels[(size_t) c].data());
    }
    // JUCE's writers find the end of the channel list by this null.
    pointers.push_back (nullptr);

    juce::MemoryBlock block;
    {
        // The writer must be destroyed before the block is read: that finishes the encoder and
        // gives the block its final size.
        juce::FlacAudioFormat flac;
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream, format.sampleRate, format.numChannels, bits, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        if (numFrames > 0)
            writer->write (pointers.data(), numFrames);
    }

    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

FlacStreamInfo readStreamInfo (const Bytes& file)
{
    const auto at = flacStreamInfoOffset;
    FlacStreamInfo info;
    info.minBlockSize = (std::uint32_t) bigEndian (file, at, 2);
    info.maxBlockSize = (std::uint32_t) bigEndian (file, at + 2, 2);
    info.minFrameSize = (std::uint32_t) bigEndian (file, at + 4, 3);
    info.maxFrameSize = (std::uint32_t) bigEndian (file, at + 7, 3);
    // From the top: 20 bits of rate, 3 of channels less one, 5 of depth less one, 36 of total.
    // 44100 Hz, mono, 16 bits reads 0x0ac440f, then nine hex digits of total.
    const auto packed = bigEndian (file, at + 10, 8);
    info.sampleRate = (std::uint32_t) (packed >> 44);
    info.numChannels = (std::uint32_t) ((packed >> 41) & 7) + 1;
    info.bitsPerSample = (std::uint32_t) ((packed >> 36) & 31) + 1;
    info.totalSamples = packed & 0xfffffffffULL;
    return info;
}

void writeStreamInfo (Bytes& file, const FlacStreamInfo& info)
{
    const auto at = flacStreamInfoOffset;
    putBigEndian (file, at, info.minBlockSize & 0xffff, 2);
    putBigEndian (file, at + 2, info.maxBlockSize & 0xffff, 2);
    putBigEndian (file, at + 4, info.minFrameSize & 0xffffff, 3);
    putBigEndian (file, at + 7, info.maxFrameSize & 0xffffff, 3);
    // A count of 0 channels or bits wraps round and is stored as 8 or 32.
    const auto packed = ((std::uint64_t) (info.sampleRate & 0xfffff) << 44) | ((std::uint64_t) ((info.numChannels - 1) & 7) << 41) | ((std::uint64_t) ((info.bitsPerSample - 1) & 31) << 36) | (info.totalSamples & 0xfffffffffULL);
    putBigEndian (file, at + 10, packed, 8);
}

Bytes silentFlacFile (int numChannels, int numBlocks)
{
    // 0x80 marks the last metadata block, of type 0 (STREAMINFO); 34 is the length of its body.
    Bytes out { 'f', 'L', 'a', 'C', 0x80, 0, 0, 34 };
    out.resize (out.size() + 34, 0);

    FlacStreamInfo info;
    info.minBlockSize = info.maxBlockSize = silentFlacBlockSize;
    info.numChannels = (std::uint32_t) numChannels;
    info.totalSamples = (std::uint64_t) numBlocks * silentFlacBlockSize;
    writeStreamInfo (out, info);

    for (int n = 0; n < numBlocks; ++n)
    {
        // Both checksums start here: the CRC-8 covers the header before it, the CRC-16 the whole
        // frame including the CRC-8. A mono frame numbered below 128 takes 8 + 3 + 2 = 13 bytes.
        const auto frameStart = out.size();
        out.push_back (0xff);
        out.push_back (0xf8);                                          // fixed block size
        out.push_back (0x70);                                          // 16-bit block size follows; rate of STREAMINFO
        out.push_back ((std::uint8_t) (((numChannels - 1) << 4) | 8)); // independent channels, 16 bits
        appendCodedNumber (out, (std::uint32_t) n);
        appendBigEndian (out, silentFlacBlockSize - 1, 2);
        out.push_back (crc8 (out.data() + frameStart, out.size() - frameStart));

        for (int c = 0; c < numChannels; ++c)
        {
            out.push_back (0x00);        // a constant subframe ...
            appendBigEndian (out, 0, 2); // ... of the value 0
        }

        const auto crc = crc16 (out.data() + frameStart, out.size() - frameStart);
        appendBigEndian (out, crc, 2);
    }

    return out;
}
} // namespace testsupport
