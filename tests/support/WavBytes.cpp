/*
 * Builds WAV files in memory: a format and a function of frame and channel become sample bytes,
 * and a builder wraps these in chunks behind a RIFF or RF64 header. Chunks collect in one buffer
 * in the order of the calls, and the header goes in front only in bytes(), when the total size is
 * known. Encoding and decodedValue() share one integer rounding, so a test can work out the float
 * to expect for a sample written here.
 */
#include "WavBytes.h"

#include <cmath>
#include <cstring>

namespace testsupport
{
WavFormat pcmFormat (int numChannels, int bitsPerSample, int sampleRate)
{
    WavFormat f;
    f.numChannels = (std::uint16_t) numChannels;
    f.bitsPerSample = (std::uint16_t) bitsPerSample;
    f.sampleRate = (std::uint32_t) sampleRate;
    return f;
}

WavFormat floatFormat (int numChannels, int sampleRate)
{
    auto f = pcmFormat (numChannels, 32, sampleRate);
    f.formatTag = floatFormatTag;
    return f;
}

//==============================================================================
double rampValue (int frame, int channel)
{
    // Frame 0 gives -0.5 on channel 0 and -0.21 on channel 1; channel 0 climbs until frame 116,
    // where it wraps to about -0.992. The range [-1, 1) holds for frames and channels that are not
    // negative.
    return std::fmod (0.013 * frame + 0.29 * channel + 0.5, 2.0) - 1.0;
}

SampleValue decayingSine (double frequency, double sampleRate, double amplitude, int numFrames, double decay)
{
    // The channel is ignored, so all channels carry the same tone. The envelope falls from 1 to
    // e^-decay over numFrames, about 0.018 for a decay of 4; jmax keeps an empty file from
    // dividing by zero.
    return [=] (int frame, int)
    {
        return amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * frame / sampleRate) * std::exp (-decay * frame / (double) juce::jmax (1, numFrames));
    };
}

namespace
{
/** An integer sample as the file stores it, before any offset: the value times
    2^(bits - 1) - 1, rounded to nearest. */
std::int64_t integerSample (int bitsPerSample, double value)
{
    // For 16 bits the scale is 32767, so -1 gives -32767 and 0.5 gives 16384. Nothing is clipped:
    // values must stay within [-1, 1] to fit the depth.
    const auto fullScale = std::ldexp (1.0, bitsPerSample - 1) - 1.0;
    return (std::int64_t) std::llround (value * fullScale);
}
} // namespace

Bytes encodeFrames (const WavFormat& format, int numFrames, const SampleValue& value)
{
    Bytes out;
    const int bits = format.bitsPerSample;

    for (int frame = 0; frame < numFrames; ++frame)
    {
        for (int channel = 0; channel < format.numChannels; ++channel)
        {
            const auto v = value (frame, channel);

            if (format.formatTag == floatFormatTag)
            {
                const auto f = (float) v;
                std::uint32_t pattern = 0;
                // Copies the float's bit pattern into an integer, so that the bytes go out lowest
                // first whatever the machine's own order.
                std::memcpy (&pattern, &f, sizeof (f));
                appendLittleEndian (out, pattern, 4);
            }
            else if (bits == 8)
            {
                // 8-bit WAV samples are unsigned with silence at 128, so -1 to 1 is stored as 1 to
                // 255.
                out.push_back ((std::uint8_t) (128 + integerSample (8, v)));
            }
            else
            {
                // 16, 24 and 32 bits; other depths get bytes of the right size.
                appendLittleEndian (out, (std::uint64_t) integerSample (bits, v), (bits + 7) / 8);
            }
        }
    }

    return out;
}

float decodedValue (const WavFormat& format, double value)
{
    if (format.formatTag == floatFormatTag)
        return (float) value;

    const int bits = format.bitsPerSample;
    // Moves the sample to the top of 32 bits, as unsigned so that negative values shift cleanly:
    // 16-bit 16384 becomes 1073741824, which decodes to 0.5. The depth must be 1 to 32 bits. The
    // 8-bit offset plays no part here.
    const auto widened = (int) (std::uint32_t) ((std::uint64_t) integerSample (bits, value) << (32 - bits));
    return (float) widened * (1.0f / (float) 0x7fffffff);
}

Bytes floatBytes (const std::vector<float>& values)
{
    Bytes out;
    for (const auto f : values)
    {
        std::uint32_t pattern = 0;
        std::memcpy (&pattern, &f, sizeof (f));
        appendLittleEndian (out, pattern, 4);
    }
    return out;
}

void appendLittleEndian (Bytes& out, std::uint64_t value, int numBytes)
{
    // Bytes past the eighth are zero, as shifting a 64-bit value by 64 or more is undefined.
    // Negative values arrive in two's complement, so their low bytes are already right.
    for (int i = 0; i < numBytes; ++i)
        out.push_back (i < 8 ? (std::uint8_t) (value >> (8 * i)) : 0);
}

//==============================================================================
namespace
{
void appendId (Bytes& out, const char* id)
{
    // Takes exactly four characters and no terminator, hence the trailing space in "fmt ".
    out.insert (out.end(), id, id + 4);
}

Bytes formatFields (const WavFormat& format)
{
    Bytes body;
    appendLittleEndian (body, format.formatTag, 2);
    appendLittleEndian (body, format.numChannels, 2);
    appendLittleEndian (body, format.sampleRate, 4);
    appendLittleEndian (body, format.getByteRate(), 4);
    appendLittleEndian (body, format.getBlockAlign(), 2);
    appendLittleEndian (body, format.bitsPerSample, 2);
    return body;
}
} // namespace

WavBuilder& WavBuilder::rf64()
{
    isRF64 = true;
    return *this;
}

WavBuilder& WavBuilder::riffSize (std::uint32_t size)
{
    riffSizeOverride = size;
    return *this;
}

WavBuilder& WavBuilder::chunk (const char* id, const Bytes& body, std::optional<std::uint32_t> declaredSize)
{
    appendId (chunks, id);
    // A declared size changes only this field; the whole body is still written.
    appendLittleEndian (chunks, declaredSize.value_or ((std::uint32_t) body.size()), 4);
    chunks.insert (chunks.end(), body.begin(), body.end());

    // Chunks start on even offsets. The padding byte is left out of the chunk's own size but
    // counts towards the RIFF size: a 3-byte body takes 12 bytes with its header.
    if ((body.size() & 1) != 0)
        chunks.push_back (0);

    return *this;
}

WavBuilder& WavBuilder::fmt (const WavFormat& format)
{
    return chunk ("fmt ", formatFields (format));
}

WavBuilder& WavBuilder::fmtExtensible (WavFormat format, const std::uint8_t (&subFormat)[16])
{
    // Changes only this copy. Frames should be encoded with the caller's own format, since
    // encodeFrames() writes floats only under the float tag.
    format.formatTag = extensibleFormatTag;
    auto body = formatFields (format);
    // The 22 bytes that follow are the valid bits (2), the channel mask (4) and the sub-format
    // (16).
    appendLittleEndian (body, 22, 2);                              // extension size
    appendLittleEndian (body, format.bitsPerSample, 2);            // valid bits
    appendLittleEndian (body, format.numChannels == 2 ? 3 : 4, 4); // channel mask
    body.insert (body.end(), subFormat, subFormat + 16);
    return chunk ("fmt ", body);
}

WavBuilder& WavBuilder::data (const Bytes& bytes, std::optional<std::uint32_t> declaredSize)
{
    return chunk ("data", bytes, declaredSize);
}

WavBuilder& WavBuilder::ds64 (std::int64_t riffSize64, std::int64_t dataSize64, std::int64_t sampleCount)
{
    // Does not switch the header to RF64; rf64() does that.
    Bytes body;
    appendLittleEndian (body, (std::uint64_t) riffSize64, 8);
    appendLittleEndian (body, (std::uint64_t) dataSize64, 8);
    appendLittleEndian (body, (std::uint64_t) sampleCount, 8);
    appendLittleEndian (body, 0, 4); // no table entries
    return chunk ("ds64", body);
}

Bytes WavBuilder::bytes() const
{
    Bytes out;
    appendId (out, isRF64 ? "RF64" : "RIFF");
    // The RIFF size leaves out its own field and the id before it, but counts "WAVE": 100 mono
    // 16-bit frames give 4 + 24 + 208 = 236. RF64 holds all ones here, because the real size is in
    // ds64, and ignores riffSize().
    appendLittleEndian (out, isRF64 ? 0xffffffffu : riffSizeOverride.value_or ((std::uint32_t) (4 + chunks.size())), 4);
    appendId (out, "WAVE");
    out.insert (out.end(), chunks.begin(), chunks.end());
    return out;
}

bool WavBuilder::writeTo (const juce::File& file) const
{
    return writeBytes (file, bytes());
}

//==============================================================================
Bytes wavFile (const WavFormat& format, int numFrames, const SampleValue& value)
{
    return WavBuilder().fmt (format).data (encodeFrames (format, numFrames, value)).bytes();
}

Bytes toneFrames (const WavFormat& format, int numFrames)
{
    // The tone follows the format's sample rate, so it stays at 440 Hz whatever the rate.
    return encodeFrames (format, numFrames, decayingSine (440.0, format.sampleRate, 0.5, numFrames, 4.0));
}

Bytes toneWavFile (const WavFormat& format, int numFrames)
{
    return WavBuilder().fmt (format).data (toneFrames (format, numFrames)).bytes();
}

bool writeWav (const juce::File& file, const WavFormat& format, int numFrames, const SampleValue& value)
{
    return writeBytes (file, wavFile (format, numFrames, value));
}

bool writeToneWav (const juce::File& file, int numFrames, int numChannels, double sampleRate, double frequency,
                   double amplitude, bool decaying)
{
    // A decay of 0 keeps the envelope at 1 for a steady tone; 6 ends near 0.0025 of the amplitude.
    return writeWav (file, pcmFormat (numChannels, 16, (int) sampleRate), numFrames,
                     decayingSine (frequency, sampleRate, amplitude, numFrames, decaying ? 6.0 : 0.0));
}
} // namespace testsupport
