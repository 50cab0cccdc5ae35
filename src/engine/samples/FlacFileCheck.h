#pragma once

#include "engine/samples/CheckVerdict.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

/** Looks at a FLAC file's metadata before any decoder does, and hands the decoder only what
    passed: the checked STREAMINFO block and the audio frames after the metadata.

    A file named *.flac may be anything. JUCE's FLAC reader takes the stream's numbers from
    whatever STREAMINFO block the decoder reports (a later one too), cuts the sample count to 32
    bits, and sizes the sample buffer from that count. So the metadata is walked here first,
    block by block, and checked:

    - the file must be a regular file holding "fLaC" (after one ID3v2 tag at most), then a
      STREAMINFO block of 34 bytes, once and first, and metadata blocks that end inside the file;
    - impossible fields are refused: a sample rate of 0, fewer than 4 bits per sample, block
      sizes outside 16 to 65535 or the smallest above the largest;
    - the sample count the STREAMINFO claims must fit in the frames the file holds: the smallest
      FLAC frame that can carry 65536 samples of c channels takes 10 + c bytes (a header of 8,
      at least a byte per channel, a CRC of 2), so no file of n bytes of frames holds more than
      n × 65536 / (10 + c) samples per channel. A claim beyond that is a lie, and would make the
      loader ask for the memory of samples that are not there;
    - the stream must end with a whole frame, exactly at the claimed count: the last frame is
      found at the end of the file by its header (with its CRC-8) and its CRC-16, which covers
      the whole frame. A file cut short would otherwise load with silence where its end should
      be (the reader fills what it cannot decode with zeros), and a count that lies by a little
      would do the same. An ID3v1 tag after the last frame is allowed;
    - a file with more frames than a 32-bit count holds is refused;
    - a file whose frames are mostly holes (a sparse file) is refused.

    A count of 0 means "not known": the last frame then gives it, and the STREAMINFO the reader
    sees carries it, so the reader never decodes the whole file twice to count its frames.

    A file that passes is read through createReaderStream(): "fLaC", the checked STREAMINFO (as
    the only metadata block) and the file's frames, so the reader never sees another block. */
class FlacFileCheck
{
public:
    using Verdict = CheckVerdict;

    /** Inspects the file; nothing is decoded. */
    explicit FlacFileCheck (const juce::File& file);

    Verdict getVerdict() const noexcept { return verdict; }

    /** Why a file is not readable, in words; empty when readable. */
    const juce::String& getReason() const noexcept { return reason; }

    /** For a readable file: its STREAMINFO's channels, bits, rate, and frames (sample count per
        channel); -1 frames when the STREAMINFO does not know the count. */
    int getNumChannels() const noexcept { return numChannels; }
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    int getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getNumFrames() const noexcept { return numFrames; }

    /** For a readable or sparse file: how many bytes of its frames are really on disk, counted
        up to half of them, which is all it takes to tell a sparse file. */
    juce::int64 getFrameBytesOnDisk() const noexcept { return frameBytesOnDisk; }

    /** For a readable file: a fresh stream of "fLaC", the STREAMINFO block and the frames, for a
        decoder to read; null when the file is not readable or can no longer be opened. */
    std::unique_ptr<juce::InputStream> createReaderStream() const;

    /** The most samples per channel that frameBytes bytes of FLAC frames of numChannels
        channels can hold. */
    static juce::int64 maxFramesIn (juce::int64 frameBytes, int numChannels) noexcept;

    static constexpr int streamInfoSize = 34;

private:
    void inspect (juce::InputStream& in);
    void refuse (Verdict why, const juce::String& text);

    juce::File file;
    Verdict verdict = Verdict::notOfItsFormat;
    juce::String reason;

    std::array<juce::uint8, streamInfoSize> streamInfo {};
    int numChannels = 0;
    int bitsPerSample = 0;
    int sampleRate = 0;
    juce::int64 numFrames = -1;
    juce::int64 frameStart = 0; // byte offset of the first frame, after the metadata
    juce::int64 frameBytes = 0; // from there to the end of the file
    juce::int64 frameBytesOnDisk = 0;
};
