#pragma once

#include "engine/samples/CheckVerdict.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Looks at an AIFF or AIFF-C file's chunks before any decoder does, and hands the decoder only
    what passed: a canonical header and the sound data the file really holds.

    A file named *.aif or *.aiff may be anything. JUCE's AIFF reader reads the fields of its COMM
    chunk as signed numbers (a channel count of 32768 or more turns into billions), uses a frame
    size it has not yet read when the SSND chunk comes first, sizes buffers from the lengths of
    metadata chunks (an INST chunk may claim 4 GB), and loops for ever on frames larger than its
    scratch buffer. So the chunks are walked here first and checked:

    - the file must be a regular file that starts with FORM and AIFF or AIFC, with one COMM chunk
      of at least 18 bytes (22 in AIFF-C, for its compression type);
    - impossible fields are refused: zero channels, zero or more than 32 bits per sample, a
      sample rate outside what the reader decodes of the 80-bit number (2 Hz up to 2^30 Hz), an
      SSND offset beyond its chunk, a frame larger than the reader can read, a second COMM or SSND
      chunk;
    - encodings the reader cannot decode faithfully are refused: anything but 8, 16, 24 and
      32-bit integers ("NONE", "twos" big-endian, "sowt" little-endian) and 32-bit floats
      ("fl32", "FL32");
    - sound data that the COMM chunk or the SSND chunk claims beyond the end of the file is
      clamped to what is there, as for a WAV file cut short;
    - a file with more frames than a 32-bit count holds, or more sound data than the reader's
      32-bit chunk sizes can address, is refused;
    - a file whose sound data is mostly holes (a sparse file) is refused.

    A file that passes is read through createReaderStream(): an AIFF-C header holding just the
    checked COMM and an SSND chunk, followed by the sound data, so the reader never sees a
    metadata chunk or a size that lies. */
class AiffFileCheck
{
public:
    using Verdict = CheckVerdict;

    /** Inspects the file; nothing is decoded. */
    explicit AiffFileCheck (const juce::File& file);

    Verdict getVerdict() const noexcept { return verdict; }

    /** Why a file is not readable, in words; empty when readable. */
    const juce::String& getReason() const noexcept { return reason; }

    /** For a readable file: what a decoder will deliver. */
    int getNumChannels() const noexcept { return numChannels; }
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    int getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getNumFrames() const noexcept { return numFrames; }

    /** For a readable or sparse file: how many bytes of the frames' data are really on disk,
        counted up to one byte per sample value, as WavFileCheck counts them. */
    juce::int64 getDataBytesOnDisk() const noexcept { return dataBytesOnDisk; }

    /** For a readable file: a fresh stream of a canonical header plus the checked sound data,
        for a decoder to read; null when the file is not readable or can no longer be opened. */
    std::unique_ptr<juce::InputStream> createReaderStream() const;

    /** The largest frame JUCE's AIFF reader can decode: like its WAV reader, it reads whole
        frames through a scratch buffer of 480 × 3 × 4 bytes, and loops for ever on a larger one. */
    static constexpr int maxBytesPerFrame = 480 * 3 * 4;

    /** The sample rate JUCE's AIFF reader takes from an 80-bit extended number: the top 32 bits
        of its mantissa shifted by its exponent, as a whole number of hertz; 0 when it refuses
        the number (negative, below 2 Hz, or 2^30 Hz and above). */
    static int readerSampleRate (const juce::uint8 (&extended)[10]) noexcept;

private:
    enum class Encoding
    {
        bigEndianInteger,
        littleEndianInteger,
        floatingPoint,
    };

    void inspect (juce::InputStream& in);
    void refuse (Verdict why, const juce::String& text);

    juce::File file;
    Verdict verdict = Verdict::notOfItsFormat;
    juce::String reason;

    int numChannels = 0;
    int bitsPerSample = 0;
    int sampleRate = 0;
    Encoding encoding = Encoding::bigEndianInteger;
    juce::int64 dataStart = 0; // byte offset of the first frame in the file
    juce::int64 numFrames = 0; // what COMM claims, limited to what SSND and the file hold
    juce::int64 dataBytesOnDisk = 0;
};
