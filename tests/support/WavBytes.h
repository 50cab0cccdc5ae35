#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

/** Byte images of RIFF/WAVE files, honest or lying.

    Every header field can be overridden, so a test can write a file whose header disagrees with
    its body (sizes, channel counts, rates, format tags) exactly the way a damaged or hostile
    file would. Used by the fuzz seed corpus and the hostile-folder tests; no JUCE. */
namespace wavbytes
{
using Bytes = std::vector<std::uint8_t>;

inline void put16 (Bytes& out, std::uint32_t v)
{
    out.push_back ((std::uint8_t) (v & 0xff));
    out.push_back ((std::uint8_t) ((v >> 8) & 0xff));
}

inline void put32 (Bytes& out, std::uint32_t v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}

inline void putTag (Bytes& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) tag[i]);
}

enum FormatTag : std::uint16_t
{
    pcm = 1,
    ieeeFloat = 3,
    extensible = 0xfffe,
};

/** A chunk placed between "fmt " and "data" (metadata a recorder may leave). */
struct Chunk
{
    std::string tag; // four characters
    Bytes body;
    std::optional<std::uint32_t> sizeOverride; // a size field that lies about the body
};

struct WavFields
{
    std::uint16_t formatTag = pcm;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bitsPerSample = 16;
    bool floatSubFormat = false; // for extensible: the IEEE float GUID instead of PCM's

    Bytes data; // the sample bytes as stored

    std::optional<std::uint32_t> riffSizeOverride;
    std::optional<std::uint32_t> dataSizeOverride;
    std::optional<std::uint32_t> byteRateOverride;
    std::optional<std::uint16_t> blockAlignOverride;
    std::vector<Chunk> extraChunks;
    bool omitDataChunk = false;
};

inline std::uint32_t blockAlignOf (const WavFields& s)
{
    return s.blockAlignOverride ? *s.blockAlignOverride : (std::uint32_t) (s.channels * s.bitsPerSample / 8);
}

inline Bytes make (const WavFields& s)
{
    Bytes body;
    putTag (body, "WAVE");

    const bool isExtensible = s.formatTag == extensible;
    putTag (body, "fmt ");
    put32 (body, isExtensible ? 40 : 16);
    put16 (body, s.formatTag);
    put16 (body, s.channels);
    put32 (body, s.sampleRate);
    put32 (body, s.byteRateOverride ? *s.byteRateOverride : s.sampleRate * blockAlignOf (s));
    put16 (body, blockAlignOf (s));
    put16 (body, s.bitsPerSample);

    if (isExtensible)
    {
        put16 (body, 22);                                 // extension size
        put16 (body, s.bitsPerSample);                    // valid bits
        put32 (body, s.channels == 2 ? 3u : 4u);          // channel mask
        put32 (body, s.floatSubFormat ? ieeeFloat : pcm); // sub-format GUID ...
        const std::uint8_t guidTail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        body.insert (body.end(), guidTail, guidTail + sizeof (guidTail));
    }

    for (const auto& chunk : s.extraChunks)
    {
        putTag (body, chunk.tag.c_str());
        put32 (body, chunk.sizeOverride ? *chunk.sizeOverride : (std::uint32_t) chunk.body.size());
        body.insert (body.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.body.size() % 2 != 0)
            body.push_back (0);
    }

    if (!s.omitDataChunk)
    {
        putTag (body, "data");
        put32 (body, s.dataSizeOverride ? *s.dataSizeOverride : (std::uint32_t) s.data.size());
        body.insert (body.end(), s.data.begin(), s.data.end());
    }

    Bytes file;
    putTag (file, "RIFF");
    put32 (file, s.riffSizeOverride ? *s.riffSizeOverride : (std::uint32_t) body.size());
    file.insert (file.end(), body.begin(), body.end());
    return file;
}

/** A decaying 440 Hz tone, as frames of the given sample kind, every channel alike. */
inline Bytes tone (int frames, int channels, int bitsPerSample, bool isFloat, double rate = 44100.0)
{
    Bytes out;
    for (int i = 0; i < frames; ++i)
    {
        const double v = 0.5 * std::sin (2.0 * 3.141592653589793 * 440.0 * i / rate) * std::exp (-4.0 * i / (double) frames);

        for (int c = 0; c < channels; ++c)
        {
            if (isFloat && bitsPerSample == 32)
            {
                const float f = (float) v;
                std::uint32_t bits;
                static_assert (sizeof (bits) == sizeof (f));
                std::memcpy (&bits, &f, sizeof (f));
                put32 (out, bits);
            }
            else if (bitsPerSample == 8)
            {
                out.push_back ((std::uint8_t) (128 + (int) std::lround (v * 127.0)));
            }
            else
            {
                const auto bytes = bitsPerSample / 8;
                const auto full = (std::int64_t) std::llround (v * (double) ((1ll << (bitsPerSample - 1)) - 1));
                for (int b = 0; b < bytes; ++b)
                    out.push_back ((std::uint8_t) ((std::uint64_t) full >> (8 * b)));
            }
        }
    }
    return out;
}

/** 32-bit float sample bytes for the given values, exactly as given (NaN and infinity too). */
inline Bytes floats (const std::vector<float>& values)
{
    Bytes out;
    for (const auto f : values)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof (f));
        put32 (out, bits);
    }
    return out;
}

/** An honest file of the given kind holding a short tone. */
inline Bytes honest (int frames, int channels, int bitsPerSample, bool isFloat, std::uint32_t rate = 44100)
{
    WavFields s;
    s.formatTag = isFloat ? ieeeFloat : pcm;
    s.channels = (std::uint16_t) channels;
    s.bitsPerSample = (std::uint16_t) bitsPerSample;
    s.sampleRate = rate;
    s.data = tone (frames, channels, bitsPerSample, isFloat, rate);
    return make (s);
}
} // namespace wavbytes
