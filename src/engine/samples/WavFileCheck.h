#pragma once

#include "engine/samples/CheckVerdict.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Looks at a file's RIFF/WAVE header before any decoder does, and hands a decoder only the
    parts of a file that passed.

    A sample folder is outside input: a file named *.wav may be anything. JUCE's WAV reader trusts
    its header fields (it divides by them, sizes buffers from chunk lengths that may lie, parses
    metadata chunks, and loops on frames larger than its scratch buffer), so the header is walked
    here first, chunk by chunk in the same way the reader walks it, and checked:

    - the file must be a regular file that starts with RIFF/RF64 and WAVE, with a fmt chunk;
    - impossible fields are refused (zero channels, zero or out-of-range rate, zero block align,
      zero or absurd bits per sample, a negative RF64 data size, a frame larger than the reader
      can read);
    - encodings the reader cannot decode faithfully are refused (anything but 8/16/24/32-bit
      integer and 32-bit float samples);
    - a data chunk that claims more bytes than the file holds is clamped to what is there;
    - a file with more frames than a 32-bit count holds is refused.

    It also tells how many of the data bytes are really on disk: a sparse file's holes read as
    zeros, so a few bytes on disk can pose as gigabytes of samples. A file whose data is mostly
    holes is refused (see getDataBytesOnDisk).

    A file that passes is then read through createReaderStream(): a stream (CheckedStream) showing
    the reader a canonical header (just the format and the data size) followed by the file's data
    bytes, so the reader never sees a metadata chunk or a size that lies. */
class WavFileCheck
{
public:
    /** notOfItsFormat: not a regular file, cannot be opened, or not RIFF/RF64 WAVE at all. */
    using Verdict = CheckVerdict;

    /** Inspects the file; nothing is decoded. */
    explicit WavFileCheck (const juce::File& file);

    Verdict getVerdict() const noexcept { return verdict; }

    /** Why a file is not readable, in words ("zero channels", ...); empty when readable. */
    const juce::String& getReason() const noexcept { return reason; }

    /** For a readable file: what a decoder will deliver, its channels and frames. */
    int getNumChannels() const noexcept { return numChannels; }
    juce::int64 getNumFrames() const noexcept { return numFrames; }

    /** For a readable or sparse file: how many bytes of the frames' data are really on disk,
        counted up to one byte per sample value (numChannels × numFrames), which is all it takes
        to tell a sparse file from one that holds its samples. Holes (never written, they read as
        zeros) do not count; a file system that cannot tell holes from data counts everything. */
    juce::int64 getDataBytesOnDisk() const noexcept { return dataBytesOnDisk; }

    /** For a readable file: a fresh stream of a canonical header plus the checked data bytes,
        for a decoder to read; null when the file is not readable or can no longer be opened. */
    std::unique_ptr<juce::InputStream> createReaderStream() const;

    /** For a readable file: the bits of one sample value, and whether they are a float. */
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    bool isFloatingPoint() const noexcept { return floatingPoint; }

    /** For a readable file: a fresh stream of the checked data bytes alone, the frames as the
        file stores them (interleaved, little-endian), unbuffered so that large reads go straight
        to the system; null when the file is not readable or can no longer be opened. */
    std::unique_ptr<juce::InputStream> createDataStream() const;

    /** The largest frame (all channels of one sample instant) JUCE's WAV reader can decode. It
        reads whole frames through a scratch buffer of 480 × 3 × 4 bytes (a private constant of
        its own); a larger frame does not fit even once, and the reader loops for ever without
        reading anything. The engine's tests hold JUCE's reader to this number both ways. */
    static constexpr int maxBytesPerFrame = 480 * 3 * 4;

private:
    void inspect (juce::InputStream& in);
    void refuse (Verdict why, const juce::String& text);

    juce::File file;
    Verdict verdict = Verdict::notOfItsFormat;
    juce::String reason;

    int numChannels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    double sampleRate = 0.0;
    juce::int64 dataStart = 0; // byte offset of the first frame in the file
    juce::int64 numFrames = 0; // what the data chunk claims, limited to what the file holds
    juce::int64 dataBytesOnDisk = 0;
};
