#pragma once

#include "WavBytes.h"

#include <cstdint>

/** FLAC files for tests: honest ones made by libFLAC's encoder (through JUCE's FLAC writer), and
    the means to make them lie: their STREAMINFO fields rewritten, their frames written byte by
    byte. */
namespace testsupport
{
/** A FLAC file (16 or 24 bits) of the same integer samples encodeFrames() would store in a WAV
    file of the format, made by libFLAC's encoder at its default setting: "fLaC", STREAMINFO
    (right after it), a VORBIS_COMMENT block, then the frames. Empty for other depths. */
Bytes flacFile (const WavFormat& format, int numFrames, const SampleValue& value = rampValue);

/** The fields of a STREAMINFO block. */
struct FlacStreamInfo
{
    std::uint32_t minBlockSize = 4096;
    std::uint32_t maxBlockSize = 4096;
    std::uint32_t minFrameSize = 0;
    std::uint32_t maxFrameSize = 0;
    std::uint32_t sampleRate = 44100;
    std::uint32_t numChannels = 1;
    std::uint32_t bitsPerSample = 16;
    std::uint64_t totalSamples = 0; // per channel; 0: not known
};

/** Where the STREAMINFO body starts in a file that begins with "fLaC" and it. */
inline constexpr size_t flacStreamInfoOffset = 8;

FlacStreamInfo readStreamInfo (const Bytes& file);

/** Rewrites the STREAMINFO of a file that begins with "fLaC" and it (fields out of their bit
    widths are cut to them). */
void writeStreamInfo (Bytes& file, const FlacStreamInfo& info);

/** A FLAC stream of silence written byte by byte: numBlocks frames of 65535 samples of 16-bit
    zeros (each a constant subframe per channel, 15 bytes or so), in a stream of fixed block
    size whose STREAMINFO gives the honest total. Tiny files of billions of samples, as a FLAC
    file may honestly be. */
Bytes silentFlacFile (int numChannels, int numBlocks);

/** Its size per channel and frame: 65535 samples. */
inline constexpr int silentFlacBlockSize = 65535;
} // namespace testsupport
