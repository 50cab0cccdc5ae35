#include "FlacFileCheck.h"

#include "engine/samples/CheckedStream.h"
#include "engine/samples/FileOnDisk.h"

#include <limits>
#include <optional>
#include <vector>

namespace
{
constexpr int streamInfoType = 0;
constexpr int invalidBlockType = 127;

/** The largest sample count per frame of the format (a block size is a 16-bit count minus one). */
constexpr juce::int64 maxSamplesPerFrame = 65536;

/** Big-endian unsigned integer of the given number of bytes. */
juce::uint64 bigEndian (const juce::uint8* bytes, int numBytes) noexcept
{
    juce::uint64 value = 0;
    for (int i = 0; i < numBytes; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

/** The CRC-8 of a frame header (polynomial x^8 + x^2 + x + 1, starting from 0). */
juce::uint8 crc8 (const juce::uint8* bytes, size_t size) noexcept
{
    juce::uint8 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (juce::uint8) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

/** The CRC-16 that ends a frame (polynomial x^16 + x^15 + x^2 + 1, starting from 0), by a table:
    it runs over a whole frame, up to megabytes. */
juce::uint16 crc16 (const juce::uint8* bytes, size_t size) noexcept
{
    static const auto table = []
    {
        std::array<juce::uint16, 256> t {};
        for (int i = 0; i < 256; ++i)
        {
            auto crc = (juce::uint16) (i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (juce::uint16) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
            t[(size_t) i] = crc;
        }
        return t;
    }();

    juce::uint16 crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = (juce::uint16) ((crc << 8) ^ table[(size_t) ((crc >> 8) ^ bytes[i])]);
    return crc;
}

/** Where a frame's samples lie in the stream, from its header. */
struct FrameHeader
{
    juce::int64 firstSample = 0;
    int blockSize = 0;
};

/** The header of a frame starting at bytes (sync code, block size, rate, channels, depth, the
    frame or sample number, CRC-8), when it is one; for a stream of fixed block size, frame n
    starts at sample n × nominalBlockSize. */
std::optional<FrameHeader> readFrameHeader (const juce::uint8* bytes, size_t available, int nominalBlockSize)
{
    if (available < 6 || bytes[0] != 0xff || (bytes[1] & 0xfe) != 0xf8)
        return std::nullopt;

    const auto variableBlocking = (bytes[1] & 1) != 0;
    const auto blockSizeCode = bytes[2] >> 4;
    const auto rateCode = bytes[2] & 0xf;
    const auto channelCode = bytes[3] >> 4;
    const auto depthCode = (bytes[3] >> 1) & 0x7;

    if (blockSizeCode == 0 || rateCode == 15 || channelCode > 10 || depthCode == 3 || (bytes[3] & 1) != 0)
        return std::nullopt;

    // The frame or sample number, coded like UTF-8 in one to seven bytes.
    size_t position = 4;
    const auto lead = bytes[position++];
    int more = 0;
    juce::uint64 number = 0;
    if (lead < 0x80)
        number = lead;
    else if (lead >= 0xc0 && lead < 0xfe)
    {
        while ((lead << (more + 1)) & 0x80)
            ++more;
        number = lead & (0x3f >> more);
    }
    else if (lead == 0xfe)
        more = 6;
    else
        return std::nullopt;

    if (available < position + (size_t) more)
        return std::nullopt;
    for (int i = 0; i < more; ++i)
    {
        const auto next = bytes[position++];
        if ((next & 0xc0) != 0x80)
            return std::nullopt;
        number = (number << 6) | (next & 0x3f);
    }

    FrameHeader header;
    if (blockSizeCode == 1)
        header.blockSize = 192;
    else if (blockSizeCode <= 5)
        header.blockSize = 576 << (blockSizeCode - 2);
    else if (blockSizeCode >= 8)
        header.blockSize = 256 << (blockSizeCode - 8);

    const auto extraBlockSizeBytes = blockSizeCode == 6 ? 1 : blockSizeCode == 7 ? 2
                                                                                 : 0;
    const auto extraRateBytes = rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2
                                                                                        : 0;
    if (available < position + (size_t) (extraBlockSizeBytes + extraRateBytes) + 1)
        return std::nullopt;

    if (extraBlockSizeBytes > 0)
        header.blockSize = (int) bigEndian (bytes + position, extraBlockSizeBytes) + 1;
    position += (size_t) (extraBlockSizeBytes + extraRateBytes);

    if (crc8 (bytes, position) != bytes[position])
        return std::nullopt;

    header.firstSample = variableBlocking ? (juce::int64) number : (juce::int64) number * nominalBlockSize;
    return header;
}

/** The largest a frame can be: 65536 samples of 8 channels of 32 bits, stored verbatim, with room
    for the headers. What the end of a stream is searched for its last frame. */
constexpr juce::int64 largestFrameBytes = 65536LL * 8 * 33 / 8 + 4096;

/** How many candidates for the last frame's start have their whole frame's CRC-16 computed
    before the search gives up: in a real file the last frame is found at the first or second,
    and a crafted one must not cost a CRC over megabytes for every byte. */
constexpr int maxLastFrameCandidates = 64;

/** An ID3v1 tag that some taggers append to any audio file: "TAG" and 125 bytes. */
constexpr int id3v1Size = 128;

/** The sample at which the stream's last frame ends, found by its header (and checked by its
    CRC-16, which covers the whole frame) at the end of the bytes [start, end) of the file: none
    when the stream does not end with a whole frame, as a file cut short does not. */
std::optional<juce::int64> endOfLastFrame (juce::InputStream& in, juce::int64 start, juce::int64 end, int nominalBlockSize, int maxFrameSize)
{
    const auto searched = juce::jmin (end - start, maxFrameSize > 0 ? juce::jmax ((juce::int64) 64 * 1024, (juce::int64) maxFrameSize + 64) : largestFrameBytes);
    std::vector<juce::uint8> tail ((size_t) juce::jmin (searched, largestFrameBytes));
    if (tail.size() < 8 || !in.setPosition (end - (juce::int64) tail.size()) || in.read (tail.data(), (int) tail.size()) != (int) tail.size())
        return std::nullopt;

    const auto size = tail.size();
    const auto storedCrc = (juce::uint16) bigEndian (tail.data() + size - 2, 2);
    int candidates = 0;

    for (size_t p = size - 8; p-- > 0 && candidates < maxLastFrameCandidates;)
    {
        if (tail[p] != 0xff || (tail[p + 1] & 0xfe) != 0xf8)
            continue;

        const auto header = readFrameHeader (tail.data() + p, size - p, nominalBlockSize);
        if (!header.has_value())
            continue;

        ++candidates;
        if (crc16 (tail.data() + p, size - p - 2) == storedCrc)
            return header->firstSample + header->blockSize;
    }

    return std::nullopt;
}

/** Reads exactly numBytes, or says it could not. */
bool readExactly (juce::InputStream& in, void* dest, int numBytes)
{
    return in.read (dest, numBytes) == numBytes;
}
} // namespace

FlacFileCheck::FlacFileCheck (const juce::File& fileToCheck)
    : file (fileToCheck)
{
    const auto problem = FileOnDisk::readForCheck (file, [this] (juce::InputStream& in)
                                                   { inspect (in); });
    if (problem.isNotEmpty())
        refuse (Verdict::notOfItsFormat, problem);
}

void FlacFileCheck::refuse (Verdict why, const juce::String& text)
{
    verdict = why;
    reason = text;
}

juce::int64 FlacFileCheck::maxFramesIn (juce::int64 bytes, int channels) noexcept
{
    if (bytes <= 0 || channels <= 0)
        return 0;

    // bytes × 65536 / (10 + channels), without overflowing for any file size.
    const auto smallestFrame = (juce::int64) (10 + channels);
    return (bytes / smallestFrame) * maxSamplesPerFrame + (bytes % smallestFrame) * maxSamplesPerFrame / smallestFrame;
}

void FlacFileCheck::inspect (juce::InputStream& in)
{
    const auto fileSize = in.getTotalLength();
    juce::uint8 signature[10] = {};

    if (!readExactly (in, signature, 4))
        return refuse (Verdict::notOfItsFormat, "not a FLAC file");

    // An ID3v2 tag some taggers put in front: its size is a "sync-safe" number of 7-bit bytes,
    // plus a footer of 10 bytes when its flags say so.
    if (signature[0] == 'I' && signature[1] == 'D' && signature[2] == '3')
    {
        if (!readExactly (in, signature + 4, 6))
            return refuse (Verdict::notOfItsFormat, "not a FLAC file");

        juce::int64 tagSize = 0;
        for (int i = 6; i < 10; ++i)
            tagSize = (tagSize << 7) | (signature[i] & 0x7f);
        const auto hasFooter = signature[3] >= 4 && (signature[5] & 0x10) != 0;

        in.setPosition (10 + tagSize + (hasFooter ? 10 : 0));
        if (!readExactly (in, signature, 4))
            return refuse (Verdict::notOfItsFormat, "an ID3 tag without a FLAC stream after it");
    }

    if (signature[0] != 'f' || signature[1] != 'L' || signature[2] != 'a' || signature[3] != 'C')
        return refuse (Verdict::notOfItsFormat, "not a FLAC file");

    // The metadata blocks: STREAMINFO first and only once, every block inside the file, the
    // last one marked. The frames begin where it ends.
    bool streamInfoSeen = false;
    for (bool last = false; !last;)
    {
        juce::uint8 blockHeader[4] = {};
        if (!readExactly (in, blockHeader, 4))
            return refuse (Verdict::badHeader, "the metadata ends without its last block");

        last = (blockHeader[0] & 0x80) != 0;
        const auto type = blockHeader[0] & 0x7f;
        const auto length = (juce::int64) bigEndian (blockHeader + 1, 3);
        const auto blockEnd = in.getPosition() + length;

        if (type == invalidBlockType)
            return refuse (Verdict::badHeader, "a metadata block of the invalid type 127");

        if (blockEnd > fileSize)
            return refuse (Verdict::badHeader, "a metadata block of " + juce::String (length) + " bytes runs past the end of the file");

        if (!streamInfoSeen && type != streamInfoType)
            return refuse (Verdict::badHeader, "no STREAMINFO block first");

        if (type == streamInfoType)
        {
            if (streamInfoSeen)
                return refuse (Verdict::badHeader, "a second STREAMINFO block");
            if (length != streamInfoSize)
                return refuse (Verdict::badHeader, "a STREAMINFO block of " + juce::String (length) + " bytes");
            if (!readExactly (in, streamInfo.data(), streamInfoSize))
                return refuse (Verdict::badHeader, "the STREAMINFO block is cut short");
            streamInfoSeen = true;
        }

        in.setPosition (blockEnd);
    }

    frameStart = in.getPosition();
    frameBytes = fileSize - frameStart;

    const auto minBlockSize = (int) bigEndian (streamInfo.data(), 2);
    const auto maxBlockSize = (int) bigEndian (streamInfo.data() + 2, 2);
    const auto packed = bigEndian (streamInfo.data() + 10, 8);
    const auto rate = (int) (packed >> 44);
    const auto channels = (int) ((packed >> 41) & 0x7) + 1;
    const auto bits = (int) ((packed >> 36) & 0x1f) + 1;
    const auto claimedFrames = (juce::int64) (packed & 0xfffffffffULL);

    if (rate == 0)
        return refuse (Verdict::badHeader, "sample rate out of range");

    if (bits < 4)
        return refuse (Verdict::badHeader, juce::String (bits) + " bits per sample");

    if (minBlockSize < 16 || maxBlockSize < minBlockSize)
        return refuse (Verdict::badHeader, "block sizes from " + juce::String (minBlockSize) + " to " + juce::String (maxBlockSize));

    numChannels = channels;
    bitsPerSample = bits;
    sampleRate = rate;

    const auto mostFrames = maxFramesIn (frameBytes, channels);
    if (claimedFrames > mostFrames)
        return refuse (Verdict::badHeader, "claims " + juce::String (claimedFrames) + " frames, more than its " + juce::String (frameBytes) + " bytes of audio can hold (" + juce::String (mostFrames) + ")");

    // Holes read as zeros, and zeros are no FLAC frame: a file whose frames are mostly holes
    // is a sparse file posing as a long one (the decoder would search it all for frames).
    const auto enough = (frameBytes + 1) / 2;
    frameBytesOnDisk = FileOnDisk::dataBytes (file, frameStart, fileSize, enough);

    if (frameBytesOnDisk < enough)
        return refuse (Verdict::sparse, "a sparse file: only " + juce::String (frameBytesOnDisk) + " of its " + juce::String (frameBytes) + " bytes of audio are on disk, the rest are holes");

    // The stream must end with a whole frame, and there at the count the STREAMINFO gives: a file
    // cut short would otherwise load with silence for its missing end. (A count of 0 means "not
    // known": the last frame then tells it, and the reader need not decode the file twice to
    // count its frames.)
    numFrames = 0;
    if (frameBytes > 0)
    {
        const auto maxFrameSize = (int) bigEndian (streamInfo.data() + 7, 3);
        auto framesEnd = endOfLastFrame (in, frameStart, fileSize, maxBlockSize, maxFrameSize);

        // An ID3v1 tag after the frames is left out of what the reader sees.
        if (!framesEnd.has_value() && frameBytes > id3v1Size)
        {
            char tag[3] = {};
            if (in.setPosition (fileSize - id3v1Size) && in.read (tag, 3) == 3 && tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G')
            {
                framesEnd = endOfLastFrame (in, frameStart, fileSize - id3v1Size, maxBlockSize, maxFrameSize);
                if (framesEnd.has_value())
                    frameBytes -= id3v1Size;
            }
        }

        if (!framesEnd.has_value())
            return refuse (Verdict::badHeader, "cut short: its audio does not end with a whole frame");

        if (claimedFrames > 0 && *framesEnd != claimedFrames)
            return refuse (Verdict::badHeader, "its frames end at frame " + juce::String (*framesEnd) + ", but its STREAMINFO claims " + juce::String (claimedFrames));

        numFrames = *framesEnd;
    }
    else if (claimedFrames > 0)
    {
        return refuse (Verdict::badHeader, "claims " + juce::String (claimedFrames) + " frames but holds no audio");
    }

    if (numFrames > maxFramesIn (frameBytes, channels))
        return refuse (Verdict::badHeader, "its last frame ends at frame " + juce::String (numFrames) + ", more than its " + juce::String (frameBytes) + " bytes of audio can hold");

    if (numFrames > std::numeric_limits<int>::max())
        return refuse (Verdict::tooLong, juce::String (numFrames) + " frames, more than a sample can hold");

    // The reader sizes its buffer from this count: the checked one, never the claim.
    const auto packedWithCount = (packed & ~0xfffffffffULL) | (juce::uint64) numFrames;
    for (int i = 0; i < 8; ++i)
        streamInfo[(size_t) (10 + i)] = (juce::uint8) (packedWithCount >> (56 - 8 * i));

    verdict = Verdict::readable;
}

std::unique_ptr<juce::InputStream> FlacFileCheck::createReaderStream() const
{
    if (verdict != Verdict::readable)
        return {};

    juce::MemoryOutputStream header;
    header.write ("fLaC", 4);
    header.writeByte ((char) (0x80 | streamInfoType)); // the last (and only) metadata block
    header.writeByte (0);
    header.writeByte (0);
    header.writeByte ((char) streamInfoSize);
    header.write (streamInfo.data(), streamInfo.size());

    return CheckedStream::open (file, header.getMemoryBlock(), frameStart, frameBytes);
}
