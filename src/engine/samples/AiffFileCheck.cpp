#include "AiffFileCheck.h"

#include "engine/samples/CheckedStream.h"
#include "engine/samples/FileOnDisk.h"

#include <cstring>
#include <limits>

namespace
{
constexpr int commSize = 18;      // channels, frames, bits, rate
constexpr int aifcCommSize = 22;  // and the compression type
constexpr int ssndHeaderSize = 8; // offset and block size

/** The canonical header's size: FORM and its type, a COMM chunk of 24 bytes (the compression
    type and an empty name), and an SSND chunk's header. */
constexpr int canonicalHeaderSize = 12 + 8 + 24 + 8 + ssndHeaderSize;

juce::uint32 bigEndian32 (const juce::uint8* bytes) noexcept
{
    return ((juce::uint32) bytes[0] << 24) | ((juce::uint32) bytes[1] << 16) | ((juce::uint32) bytes[2] << 8) | bytes[3];
}

juce::uint16 bigEndian16 (const juce::uint8* bytes) noexcept
{
    return (juce::uint16) ((bytes[0] << 8) | bytes[1]);
}

bool readExactly (juce::InputStream& in, void* dest, int numBytes)
{
    return in.read (dest, numBytes) == numBytes;
}

bool isId (const juce::uint8* bytes, const char* id) noexcept
{
    return std::memcmp (bytes, id, 4) == 0;
}

/** A chunk or compression id for a reason text: its four characters when they are printable,
    otherwise its bytes in hex. */
juce::String describeId (const juce::uint8* id)
{
    bool printable = true;
    for (int i = 0; i < 4; ++i)
        printable = printable && id[i] >= 0x20 && id[i] < 0x7f;

    if (printable)
        return "\"" + juce::String::fromUTF8 (reinterpret_cast<const char*> (id), 4) + "\"";

    return "0x" + juce::String::toHexString (id, 4, 0);
}

/** The 80-bit extended number JUCE's reader decodes to exactly this rate (1 to 2^30 - 1). */
void writeReaderSampleRate (juce::MemoryOutputStream& out, int rate)
{
    int highestBit = 0;
    while ((rate >> (highestBit + 1)) != 0)
        ++highestBit;

    // The reader shifts the mantissa's top 32 bits right by 16414 minus the exponent, and takes
    // exponents from 16384 to 16412 only: a rate of 1 needs a mantissa that is not normalised.
    const auto shift = juce::jmin (30, 31 - highestBit);
    const auto exponent = 16414 - shift;
    const auto mantissa = (juce::uint32) rate << shift;

    out.writeShortBigEndian ((short) exponent);
    out.writeIntBigEndian ((int) mantissa);
    out.writeIntBigEndian (0);
}
} // namespace

AiffFileCheck::AiffFileCheck (const juce::File& fileToCheck)
    : file (fileToCheck)
{
    const auto problem = FileOnDisk::readForCheck (file, [this] (juce::InputStream& in)
                                                   { inspect (in); });
    if (problem.isNotEmpty())
        refuse (Verdict::notOfItsFormat, problem);
}

void AiffFileCheck::refuse (Verdict why, const juce::String& text)
{
    verdict = why;
    reason = text;
}

int AiffFileCheck::readerSampleRate (const juce::uint8 (&extended)[10]) noexcept
{
    // The reader's own test: a positive exponent from 16384 (0x4000) to 16412 (0x401c).
    if (extended[0] != 0x40 || extended[1] > 0x1c)
        return 0;

    const auto shift = 16414 - (int) bigEndian16 (extended);
    return (int) (bigEndian32 (extended + 2) >> shift);
}

void AiffFileCheck::inspect (juce::InputStream& in)
{
    const auto fileSize = in.getTotalLength();

    juce::uint8 formHeader[12] = {};
    if (!readExactly (in, formHeader, 12) || !isId (formHeader, "FORM"))
        return refuse (Verdict::notOfItsFormat, "not an AIFF file");

    const auto isAifc = isId (formHeader + 8, "AIFC");
    if (!isAifc && !isId (formHeader + 8, "AIFF"))
        return refuse (Verdict::notOfItsFormat, "not an AIFF file");

    const auto formEnd = juce::jmin ((juce::int64) bigEndian32 (formHeader + 4) + 8, fileSize);

    bool commSeen = false;
    bool ssndSeen = false;
    juce::uint8 comm[aifcCommSize] = {};
    juce::int64 claimedDataBytes = 0;

    for (auto position = (juce::int64) 12; position + 8 <= formEnd;)
    {
        juce::uint8 chunkHeader[8] = {};
        if (!in.setPosition (position) || !readExactly (in, chunkHeader, 8))
            break;

        const auto length = (juce::int64) bigEndian32 (chunkHeader + 4);
        const auto bodyStart = position + 8;

        if (isId (chunkHeader, "COMM"))
        {
            if (commSeen)
                return refuse (Verdict::badHeader, "a second COMM chunk");

            const auto needed = isAifc ? aifcCommSize : commSize;
            if (length < needed)
                return refuse (Verdict::badHeader, "a COMM chunk of " + juce::String (length) + " bytes");
            if (!readExactly (in, comm, needed))
                return refuse (Verdict::badHeader, "the COMM chunk is cut short");
            commSeen = true;
        }
        else if (isId (chunkHeader, "SSND"))
        {
            if (ssndSeen)
                return refuse (Verdict::badHeader, "a second SSND chunk");

            juce::uint8 ssnd[ssndHeaderSize] = {};
            if (length < ssndHeaderSize || !readExactly (in, ssnd, ssndHeaderSize))
                return refuse (Verdict::badHeader, "an SSND chunk too short for its header");

            const auto offset = (juce::int64) bigEndian32 (ssnd);
            if (offset > length - ssndHeaderSize)
                return refuse (Verdict::badHeader, "an SSND offset of " + juce::String (offset) + " bytes, beyond its chunk");

            dataStart = bodyStart + ssndHeaderSize + offset;
            claimedDataBytes = length - ssndHeaderSize - offset;
            ssndSeen = true;
        }

        position = bodyStart + length + (length & 1);
    }

    if (!commSeen)
        return refuse (Verdict::badHeader, "no COMM chunk");

    const auto channels = (int) bigEndian16 (comm);
    const auto claimedFrames = (juce::int64) bigEndian32 (comm + 2);
    const auto bits = (int) bigEndian16 (comm + 6);
    juce::uint8 extendedRate[10] = {};
    std::memcpy (extendedRate, comm + 8, sizeof (extendedRate));
    const auto* compression = comm + commSize;

    if (channels == 0)
        return refuse (Verdict::badHeader, "zero channels");

    if (bits == 0)
        return refuse (Verdict::badHeader, "zero bits per sample");

    if (bits > 32)
        return refuse (Verdict::badHeader, juce::String (bits) + " bits per sample");

    const auto rate = readerSampleRate (extendedRate);
    if (rate <= 0)
        return refuse (Verdict::badHeader, "sample rate out of range");

    // Plain AIFF is big-endian integers: its COMM chunk has no compression type, whatever follows
    // the 18 bytes.
    if (!isAifc || isId (compression, "NONE") || isId (compression, "twos"))
        encoding = Encoding::bigEndianInteger;
    else if (isId (compression, "sowt"))
        encoding = Encoding::littleEndianInteger;
    else if (isId (compression, "fl32") || isId (compression, "FL32"))
        encoding = Encoding::floatingPoint;
    else
        return refuse (Verdict::unsupported, "compression type " + describeId (compression));

    if (encoding == Encoding::floatingPoint && bits != 32)
        return refuse (Verdict::unsupported, juce::String (bits) + "-bit floating-point samples");

    // The reader has no decoder for other depths (AIFF stores them padded to whole bytes): it
    // would leave the buffer as it found it.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refuse (Verdict::unsupported, juce::String (bits) + "-bit integer samples");

    const auto bytesPerFrame = (juce::int64) channels * bits / 8;
    if (bytesPerFrame > maxBytesPerFrame)
        return refuse (Verdict::badHeader, "a frame of " + juce::String (bytesPerFrame) + " bytes (" + juce::String (channels) + " channels) is larger than the reader can read");

    numChannels = channels;
    bitsPerSample = bits;
    sampleRate = rate;

    // The COMM chunk and the SSND chunk may both claim more than the file holds (a cut-off
    // recording, or a lie): only the frames really present are decoded. No SSND chunk means no
    // frames, as a WAV file without its data chunk.
    const auto bytesInFile = ssndSeen ? juce::jlimit ((juce::int64) 0, claimedDataBytes, fileSize - dataStart) : 0;
    numFrames = juce::jmin (claimedFrames, bytesInFile / bytesPerFrame);

    const auto dataBytes = numFrames * bytesPerFrame;
    if (canonicalHeaderSize + dataBytes > std::numeric_limits<int>::max())
        return refuse (Verdict::tooLong, juce::String (dataBytes) + " bytes of sound data, more than the reader's chunk sizes can address");

    // As for WAV files: one whose disk holds less than a byte per sample value is mostly holes.
    const auto sampleValues = numFrames * numChannels;
    dataBytesOnDisk = FileOnDisk::dataBytes (file, dataStart, dataStart + dataBytes, sampleValues);

    if (dataBytesOnDisk < sampleValues)
        return refuse (Verdict::sparse, "a sparse file: only " + juce::String (dataBytesOnDisk) + " of its " + juce::String (dataBytes) + " data bytes are on disk, the rest are holes");

    verdict = Verdict::readable;
}

std::unique_ptr<juce::InputStream> AiffFileCheck::createReaderStream() const
{
    if (verdict != Verdict::readable)
        return {};

    const auto bytesPerFrame = (juce::int64) numChannels * bitsPerSample / 8;
    const auto dataBytes = numFrames * bytesPerFrame;

    juce::MemoryOutputStream header;
    header.write ("FORM", 4);
    header.writeIntBigEndian ((int) (canonicalHeaderSize - 8 + dataBytes));
    header.write ("AIFC", 4);
    header.write ("COMM", 4);
    header.writeIntBigEndian (24);
    header.writeShortBigEndian ((short) numChannels);
    header.writeIntBigEndian ((int) numFrames);
    header.writeShortBigEndian ((short) bitsPerSample);
    writeReaderSampleRate (header, sampleRate);
    header.write (encoding == Encoding::littleEndianInteger ? "sowt" : encoding == Encoding::floatingPoint ? "fl32"
                                                                                                           : "NONE",
                  4);
    header.writeShort (0); // an empty compression name and its pad byte
    header.write ("SSND", 4);
    header.writeIntBigEndian ((int) (ssndHeaderSize + dataBytes));
    header.writeIntBigEndian (0); // offset
    header.writeIntBigEndian (0); // block size
    jassert (header.getDataSize() == (size_t) canonicalHeaderSize);

    return CheckedStream::open (file, header.getMemoryBlock(), dataStart, dataBytes);
}
