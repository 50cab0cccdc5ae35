#pragma once

// Small WAV files for tests, assembled byte by byte: valid ones of every sample format the
// loader accepts, and crafted ones whose header fields are impossible or lie. Header-only, so any
// test file can include it.

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <optional>

namespace TestWav
{
/** The fields of a fmt chunk. Block align and byte rate follow from the others unless set. */
struct Format
{
    juce::uint16 formatTag = 1; // 1 integer PCM, 3 float, 0xfffe extensible
    juce::uint16 numChannels = 1;
    juce::uint32 sampleRate = 44100;
    juce::uint16 bitsPerSample = 16;
    std::optional<juce::uint16> blockAlign;
    std::optional<juce::uint32> byteRate;

    juce::uint16 getBlockAlign() const { return blockAlign.value_or ((juce::uint16) (numChannels * bitsPerSample / 8)); }
    juce::uint32 getByteRate() const { return byteRate.value_or (sampleRate * getBlockAlign()); }
};

inline Format pcm (int numChannels, int bitsPerSample, int sampleRate = 44100)
{
    Format f;
    f.numChannels = (juce::uint16) numChannels;
    f.bitsPerSample = (juce::uint16) bitsPerSample;
    f.sampleRate = (juce::uint32) sampleRate;
    return f;
}

inline Format ieeeFloat (int numChannels, int sampleRate = 44100)
{
    auto f = pcm (numChannels, 32, sampleRate);
    f.formatTag = 3;
    return f;
}

// Sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE.
inline const juce::uint8 pcmGuid[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
inline const juce::uint8 floatGuid[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

/** The value a test file holds at a frame and channel, in [-1, 1). */
using SampleValue = std::function<double (int frame, int channel)>;

/** A deterministic pattern that differs per channel and frame and covers both signs. */
inline double rampValue (int frame, int channel)
{
    return std::fmod (0.013 * frame + 0.29 * channel + 0.5, 2.0) - 1.0;
}

/** One sample as the file stores it, for the format's depth: integers are the value times
    2^(bits-1), rounded down and clipped, 8-bit ones offset by 128 as WAV stores them. */
inline void appendSample (juce::MemoryOutputStream& out, const Format& format, double value)
{
    const auto floating = format.formatTag == 3;

    if (floating)
    {
        out.writeFloat ((float) value);
        return;
    }

    const auto bits = format.bitsPerSample;
    const auto fullScale = std::ldexp (1.0, bits - 1);
    const auto scaled = (juce::int64) juce::jlimit (-fullScale, fullScale - 1.0, std::floor (value * fullScale));

    switch (bits)
    {
        case 8:
            out.writeByte ((char) (juce::uint8) (scaled + 128));
            break;
        case 16:
            out.writeShort ((short) scaled);
            break;
        case 24:
            out.writeByte ((char) (scaled & 0xff));
            out.writeByte ((char) ((scaled >> 8) & 0xff));
            out.writeByte ((char) ((scaled >> 16) & 0xff));
            break;
        case 32:
            out.writeInt ((int) scaled);
            break;
        default:
            // Depths no reader decodes: any bytes of the right size will do.
            for (int i = 0; i < (bits + 7) / 8; ++i)
                out.writeByte ((char) (scaled >> (8 * i)));
            break;
    }
}

/** The float a WAV reader delivers for a sample that appendSample() wrote: integer samples are
    widened to 32 bits and scaled by 2^-31, float samples come as stored. */
inline float decodedValue (const Format& format, double value)
{
    if (format.formatTag == 3)
        return (float) value;

    const auto bits = format.bitsPerSample;
    const auto fullScale = std::ldexp (1.0, bits - 1);
    const auto scaled = (juce::int64) juce::jlimit (-fullScale, fullScale - 1.0, std::floor (value * fullScale));
    const auto widened = (int) (juce::uint32) ((juce::uint64) scaled << (32 - bits));
    return (float) widened * (1.0f / (float) 0x7fffffff);
}

/** Interleaved frames in the format's encoding. */
inline juce::MemoryBlock encodeFrames (const Format& format, int numFrames, const SampleValue& value = rampValue)
{
    juce::MemoryOutputStream out;

    for (int frame = 0; frame < numFrames; ++frame)
        for (int channel = 0; channel < format.numChannels; ++channel)
            appendSample (out, format, value (frame, channel));

    return out.getMemoryBlock();
}

/** A RIFF (or RF64) WAVE file assembled from chunks in the order they are added. Every size
    field is computed unless a test overrides it to make it lie. */
class Builder
{
public:
    /** Makes an RF64 file; add its ds64 chunk first with ds64(). */
    Builder& rf64()
    {
        isRF64 = true;
        return *this;
    }

    Builder& riffSize (juce::uint32 size)
    {
        riffSizeOverride = size;
        return *this;
    }

    Builder& chunk (const char* id, const juce::MemoryBlock& body, std::optional<juce::uint32> declaredSize = {})
    {
        juce::MemoryOutputStream out (chunks, true);
        out.write (id, 4);
        out.writeInt ((int) declaredSize.value_or ((juce::uint32) body.getSize()));
        out.write (body.getData(), body.getSize());

        if ((body.getSize() & 1) != 0)
            out.writeByte (0);

        return *this;
    }

    Builder& fmt (const Format& format)
    {
        juce::MemoryOutputStream body;
        writeFormatFields (body, format);
        return chunk ("fmt ", body.getMemoryBlock());
    }

    /** A 40-byte WAVE_FORMAT_EXTENSIBLE fmt chunk with the given sub-format. */
    Builder& fmtExtensible (Format format, const juce::uint8 (&subFormat)[16])
    {
        format.formatTag = 0xfffe;
        juce::MemoryOutputStream body;
        writeFormatFields (body, format);
        body.writeShort (22);                            // extension size
        body.writeShort ((short) format.bitsPerSample);  // valid bits
        body.writeInt (format.numChannels == 2 ? 3 : 4); // channel mask
        body.write (subFormat, 16);
        return chunk ("fmt ", body.getMemoryBlock());
    }

    Builder& data (const juce::MemoryBlock& bytes, std::optional<juce::uint32> declaredSize = {})
    {
        return chunk ("data", bytes, declaredSize);
    }

    /** The ds64 chunk of an RF64 file, carrying the 64-bit RIFF and data sizes. */
    Builder& ds64 (juce::int64 riffSize64, juce::int64 dataSize64, juce::int64 sampleCount = 0)
    {
        juce::MemoryOutputStream body;
        body.writeInt64 (riffSize64);
        body.writeInt64 (dataSize64);
        body.writeInt64 (sampleCount);
        body.writeInt (0);
        return chunk ("ds64", body.getMemoryBlock());
    }

    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out;
        out.write (isRF64 ? "RF64" : "RIFF", 4);
        out.writeInt (isRF64 ? -1 : (int) riffSizeOverride.value_or ((juce::uint32) (4 + chunks.getSize())));
        out.write ("WAVE", 4);
        out.write (chunks.getData(), chunks.getSize());
        return out.getMemoryBlock();
    }

    bool writeTo (const juce::File& file) const
    {
        const auto block = bytes();
        return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (block.getData(), block.getSize());
    }

private:
    static void writeFormatFields (juce::MemoryOutputStream& body, const Format& format)
    {
        body.writeShort ((short) format.formatTag);
        body.writeShort ((short) format.numChannels);
        body.writeInt ((int) format.sampleRate);
        body.writeInt ((int) format.getByteRate());
        body.writeShort ((short) format.getBlockAlign());
        body.writeShort ((short) format.bitsPerSample);
    }

    bool isRF64 = false;
    std::optional<juce::uint32> riffSizeOverride;
    juce::MemoryBlock chunks;
};

/** A folder of its own under the system's temporary folder, deleted with the object. */
class TempFolder
{
public:
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const juce::File& get() const noexcept { return folder; }

    /** A path inside the folder, e.g. "C4/C4_vel2_rr3.wav". */
    juce::File operator[] (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder = juce::File::createTempFile ("vorlune-test");
};

/** A plain valid file: fmt and data holding numFrames frames of the value pattern. */
inline bool writeWav (const juce::File& file, const Format& format, int numFrames, const SampleValue& value = rampValue)
{
    return Builder().fmt (format).data (encodeFrames (format, numFrames, value)).writeTo (file);
}
} // namespace TestWav
