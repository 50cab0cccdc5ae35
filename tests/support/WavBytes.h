#pragma once

#include "TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

/** WAV files for tests, assembled byte by byte: honest ones of every sample format the loader
    accepts, and crafted ones whose header fields are impossible or lie. Every header field can
    be given a value that disagrees with the rest of the file, exactly the way a damaged or
    hostile file would. */
namespace testsupport
{
enum WavFormatTag : std::uint16_t
{
    pcmFormatTag = 1,
    floatFormatTag = 3,
    extensibleFormatTag = 0xfffe,
};

/** The fields of a fmt chunk. Block align and byte rate follow from the others unless set. */
struct WavFormat
{
    std::uint16_t formatTag = pcmFormatTag;
    std::uint16_t numChannels = 1;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bitsPerSample = 16;
    std::optional<std::uint16_t> blockAlign;
    std::optional<std::uint32_t> byteRate;

    std::uint16_t getBlockAlign() const { return blockAlign.value_or ((std::uint16_t) (numChannels * bitsPerSample / 8)); }
    std::uint32_t getByteRate() const { return byteRate.value_or (sampleRate * getBlockAlign()); }
};

/** Integer samples of the given depth. */
WavFormat pcmFormat (int numChannels, int bitsPerSample, int sampleRate = 44100);

/** 32-bit float samples. */
WavFormat floatFormat (int numChannels, int sampleRate = 44100);

/** Sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE. */
inline constexpr std::uint8_t pcmSubFormat[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
inline constexpr std::uint8_t floatSubFormat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

//==============================================================================
/** The value a test file holds at a frame and channel, from -1 to 1. */
using SampleValue = std::function<double (int frame, int channel)>;

/** A deterministic pattern that differs per channel and frame and covers both signs. */
double rampValue (int frame, int channel);

/** A sine that dies away as a hit does, the same in every channel: amplitude × sin (2π ×
    frequency × frame / sampleRate) × e^(-decay × frame / numFrames), so that the level falls by
    decay e-foldings over numFrames frames (a decay of 0 keeps it steady). */
SampleValue decayingSine (double frequency, double sampleRate, double amplitude, int numFrames, double decay);

/** Interleaved frames in the format's encoding: 32-bit floats for the float format tag, and
    integers of the format's depth otherwise, each the value times 2^(bits - 1) - 1 rounded to
    nearest (8-bit ones offset by 128, as WAV stores them). Depths no reader decodes get bytes of
    the right size. */
Bytes encodeFrames (const WavFormat& format, int numFrames, const SampleValue& value = rampValue);

/** The float a WAV reader delivers for a value that encodeFrames() wrote: integer samples are
    widened to 32 bits and scaled by 1 / (2^31 - 1), float samples come as stored. */
float decodedValue (const WavFormat& format, double value);

/** 32-bit float sample bytes for the given values, bit for bit (NaN and infinity too). */
Bytes floatBytes (const std::vector<float>& values);

/** Appends an unsigned value in numBytes little-endian bytes, as RIFF stores its fields. */
void appendLittleEndian (Bytes& out, std::uint64_t value, int numBytes);

//==============================================================================
/** A RIFF (or RF64) WAVE file assembled from chunks in the order they are added. Every size
    field is computed unless a test sets it to make it lie; every chunk with an odd number of
    bytes is followed by a pad byte, as RIFF asks. */
class WavBuilder
{
public:
    /** Makes an RF64 file; add its ds64 chunk first with ds64(). */
    WavBuilder& rf64();

    WavBuilder& riffSize (std::uint32_t size);

    WavBuilder& chunk (const char* id, const Bytes& body, std::optional<std::uint32_t> declaredSize = {});

    WavBuilder& fmt (const WavFormat& format);

    /** A 40-byte WAVE_FORMAT_EXTENSIBLE fmt chunk with the given sub-format. */
    WavBuilder& fmtExtensible (WavFormat format, const std::uint8_t (&subFormat)[16]);

    WavBuilder& data (const Bytes& bytes, std::optional<std::uint32_t> declaredSize = {});

    /** The ds64 chunk of an RF64 file, carrying the 64-bit RIFF and data sizes. */
    WavBuilder& ds64 (std::int64_t riffSize64, std::int64_t dataSize64, std::int64_t sampleCount = 0);

    Bytes bytes() const;
    bool writeTo (const juce::File& file) const;

private:
    bool isRF64 = false;
    std::optional<std::uint32_t> riffSizeOverride;
    Bytes chunks;
};

//==============================================================================
/** A plain valid file: fmt and data holding numFrames frames of the value pattern. */
Bytes wavFile (const WavFormat& format, int numFrames, const SampleValue& value = rampValue);

/** A 440 Hz tone that dies away over its length, in the format's encoding. */
Bytes toneFrames (const WavFormat& format, int numFrames);

/** A plain valid file holding toneFrames(). */
Bytes toneWavFile (const WavFormat& format, int numFrames);

bool writeWav (const juce::File& file, const WavFormat& format, int numFrames, const SampleValue& value = rampValue);

/** A 16-bit file of a sine, by default dying away over its length as a recorded hit does. */
bool writeToneWav (const juce::File& file, int numFrames = 2000, int numChannels = 1, double sampleRate = 48000.0,
                   double frequency = 440.0, double amplitude = 0.5, bool decaying = true);
} // namespace testsupport
