#pragma once

#include "WavBytes.h"

#include <cstdint>
#include <optional>

/** AIFF and AIFF-C files for tests, assembled byte by byte like WavBuilder's WAV files: honest
    ones of every encoding the loader accepts, and crafted ones whose chunks are impossible or
    lie. */
namespace testsupport
{
/** How an AIFF file stores its sample values. */
enum class AiffEncoding
{
    bigEndian,    // plain AIFF, or AIFF-C "NONE"
    littleEndian, // AIFF-C "sowt"
    float32,      // AIFF-C "fl32"
};

/** The frames of encodeFrames() (the same values, rounded the same way) as an AIFF file stores
    them: 8-bit samples signed, every sample in the encoding's byte order. */
Bytes aiffFrames (const WavFormat& format, int numFrames, AiffEncoding encoding = AiffEncoding::bigEndian, const SampleValue& value = rampValue);

/** The 80-bit extended number of a sample rate, as a COMM chunk holds it. */
Bytes extendedRate (double rate);

/** The fields of a COMM chunk. */
struct AiffComm
{
    std::uint16_t numChannels = 1;
    std::uint32_t numFrames = 0;
    std::uint16_t bitsPerSample = 16;
    Bytes rate = extendedRate (44100.0);
    const char* compression = nullptr; // AIFF-C only: "NONE", "sowt", "fl32", ...
};

/** A FORM AIFF (or AIFC) file assembled from chunks in the order they are added. Every size is
    computed unless a test sets it to make it lie; a chunk of an odd size is followed by a pad
    byte. */
class AiffBuilder
{
public:
    /** Makes an AIFF-C file (the form type AIFC, with an FVER chunk first). */
    AiffBuilder& aifc();

    AiffBuilder& formSize (std::uint32_t size);

    AiffBuilder& chunk (const char* id, const Bytes& body, std::optional<std::uint32_t> declaredSize = {});

    AiffBuilder& comm (const AiffComm& fields);

    /** An SSND chunk: offset bytes of padding, then the sound data. */
    AiffBuilder& ssnd (const Bytes& data, std::uint32_t offset = 0, std::optional<std::uint32_t> declaredSize = {});

    Bytes bytes() const;

private:
    bool isAifc = false;
    std::optional<std::uint32_t> formSizeOverride;
    Bytes chunks;
};

/** A plain valid file: COMM and SSND holding numFrames frames of the value pattern, in the
    encoding's byte order (AIFF-C with its compression type unless big-endian). */
Bytes aiffFile (const WavFormat& format, int numFrames, AiffEncoding encoding = AiffEncoding::bigEndian, const SampleValue& value = rampValue);
} // namespace testsupport
