#include "WavFileCheck.h"

#include "engine/samples/CheckedStream.h"
#include "engine/samples/FileOnDisk.h"

#include <cstring>
#include <limits>

namespace
{
constexpr int chunkName (const char* name) noexcept
{
    return (int) ((juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8) | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24));
}

enum class Encoding
{
    integer,
    floatingPoint,
    unsupported,
};

// The sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE that the reader decodes.
constexpr juce::uint8 pcmGuid[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
constexpr juce::uint8 floatGuid[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
constexpr juce::uint8 ambisonicGuid[16] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

bool isOggVorbisFormatTag (juce::uint16 tag) noexcept
{
    return tag == 0x674f || tag == 0x6750 || tag == 0x6751 || tag == 0x676f || tag == 0x6770 || tag == 0x6771;
}

/** The fmt chunk's fields as the reader reads them. */
struct FormatChunk
{
    bool seen = false;
    juce::uint16 formatTag = 0;
    juce::uint16 numChannels = 0;
    int sampleRate = 0; // read as a signed int, as the reader does
    juce::uint16 blockAlign = 0;
    juce::uint16 bitsPerSample = 0;
    Encoding encoding = Encoding::unsupported;
    juce::String unsupportedWhy;

    /** The frame size the reader works with: its own product, not the block align field, and 0
        for an encoding it does not decode. 64-bit, so no field value can overflow it. */
    juce::int64 readerBytesPerFrame() const noexcept
    {
        if (encoding == Encoding::unsupported || bitsPerSample > 64)
            return 0;

        return (juce::int64) numChannels * bitsPerSample / 8;
    }
};

/** Reads a fmt chunk whose type and length were just read. */
FormatChunk readFormatChunk (juce::InputStream& in, juce::uint32 chunkLength)
{
    FormatChunk fmt;
    fmt.seen = true;
    fmt.formatTag = (juce::uint16) in.readShort();
    fmt.numChannels = (juce::uint16) in.readShort();
    fmt.sampleRate = in.readInt();
    in.skipNextBytes (4); // bytes per second: the reader derives it
    fmt.blockAlign = (juce::uint16) in.readShort();
    fmt.bitsPerSample = (juce::uint16) in.readShort();

    if (fmt.formatTag == 1)
    {
        fmt.encoding = Encoding::integer;
    }
    else if (fmt.formatTag == 3)
    {
        fmt.encoding = Encoding::floatingPoint;
    }
    else if (fmt.formatTag == 0xfffe)
    {
        if (chunkLength < 40)
        {
            fmt.unsupportedWhy = "extensible fmt chunk too short";
            return fmt;
        }

        in.skipNextBytes (8); // extension size, valid bits, channel mask
        juce::uint8 guid[16] = {};
        in.read (guid, sizeof (guid));

        if (std::memcmp (guid, pcmGuid, sizeof (guid)) == 0 || std::memcmp (guid, ambisonicGuid, sizeof (guid)) == 0)
            fmt.encoding = Encoding::integer;
        else if (std::memcmp (guid, floatGuid, sizeof (guid)) == 0)
            fmt.encoding = Encoding::floatingPoint;
        else
            fmt.unsupportedWhy = "unknown extensible sub-format";
    }
    else
    {
        fmt.unsupportedWhy = "format code " + juce::String (fmt.formatTag) + " (compressed or unknown)";
    }

    return fmt;
}
} // namespace

//==============================================================================
WavFileCheck::WavFileCheck (const juce::File& fileToCheck)
    : file (fileToCheck)
{
    const auto problem = FileOnDisk::readForCheck (file, [this] (juce::InputStream& in)
                                                   { inspect (in); });
    if (problem.isNotEmpty())
        refuse (Verdict::notOfItsFormat, problem);
}

void WavFileCheck::refuse (Verdict why, const juce::String& text)
{
    verdict = why;
    reason = text;
}

void WavFileCheck::inspect (juce::InputStream& in)
{
    // The walk below follows the reader's own: the same fields, read in the same order, with the
    // same rules for where one chunk ends and the next begins, so that the format and data found
    // here are the ones the reader would have used.
    const auto fileSize = in.getTotalLength();
    juce::uint64 riffEnd = 0;
    bool isRF64 = false;
    juce::int64 rf64DataLength = 0;

    const auto firstChunk = in.readInt();

    if (firstChunk == chunkName ("RF64"))
    {
        in.skipNextBytes (4); // the 32-bit size is a placeholder in RF64
        isRF64 = true;
    }
    else if (firstChunk == chunkName ("RIFF"))
    {
        const auto riffLength = (juce::uint32) in.readInt();
        riffEnd = riffLength + (juce::uint64) in.getPosition();
    }
    else
    {
        return refuse (Verdict::notOfItsFormat, "not a RIFF file");
    }

    const auto startOfRiff = in.getPosition();

    if (in.readInt() != chunkName ("WAVE"))
    {
        return refuse (Verdict::notOfItsFormat, "not a WAVE file");
    }

    if (isRF64)
    {
        if (in.readInt() != chunkName ("ds64"))
        {
            return refuse (Verdict::badHeader, "RF64 file without its ds64 chunk");
        }

        const auto length = (juce::uint32) in.readInt();
        if (length < 28)
        {
            return refuse (Verdict::badHeader, "ds64 chunk too short");
        }

        const auto chunkEnd = in.getPosition() + (juce::int64) length + (length & 1);
        riffEnd = (juce::uint64) in.readInt64() + (juce::uint64) startOfRiff;
        rf64DataLength = in.readInt64();
        in.setPosition (chunkEnd);
    }

    FormatChunk fmt;
    bool dataSeen = false;
    juce::int64 dataLength = 0;
    juce::int64 claimedFrames = 0;

    while ((juce::uint64) in.getPosition() < riffEnd && in.getPosition() < fileSize)
    {
        const auto chunkType = in.readInt();
        const auto length = (juce::uint32) in.readInt();
        auto chunkEnd = in.getPosition() + (juce::int64) length + (length & 1);

        if (chunkType == chunkName ("fmt "))
        {
            fmt = readFormatChunk (in, length);

            if (isOggVorbisFormatTag (fmt.formatTag))
            {
                return refuse (Verdict::unsupported, "Ogg Vorbis data");
            }
        }
        else if (chunkType == chunkName ("data"))
        {
            if (isRF64)
            {
                dataLength = rf64DataLength;

                // A data size beyond the file only needs to end the walk; capping it keeps the
                // sum from overflowing on a size near the 64-bit limit.
                if (dataLength > 0)
                    chunkEnd = in.getPosition() + (dataLength < fileSize ? dataLength + (dataLength & 1) : fileSize);
            }
            else
            {
                dataLength = length;
            }

            dataStart = in.getPosition();
            dataSeen = true;

            // Counted with the frame size known at this point of the walk, as the reader does.
            const auto bytesPerFrameSoFar = fmt.readerBytesPerFrame();
            claimedFrames = bytesPerFrameSoFar > 0 ? dataLength / bytesPerFrameSoFar : 0;
        }

        in.setPosition (chunkEnd);
    }

    if (!fmt.seen)
        return refuse (Verdict::badHeader, "no fmt chunk");

    if (fmt.numChannels == 0)
        return refuse (Verdict::badHeader, "zero channels");

    if (fmt.sampleRate <= 0)
        return refuse (Verdict::badHeader, "sample rate out of range");

    if (fmt.blockAlign == 0)
        return refuse (Verdict::badHeader, "zero block align");

    if (fmt.bitsPerSample == 0)
        return refuse (Verdict::badHeader, "zero bits per sample");

    if (fmt.bitsPerSample > 64)
        return refuse (Verdict::badHeader, juce::String (fmt.bitsPerSample) + " bits per sample");

    if (fmt.encoding == Encoding::unsupported)
        return refuse (Verdict::unsupported, fmt.unsupportedWhy);

    // The reader accepts other depths too but has no decoder for them: it would leave the
    // buffer as it found it.
    const auto bits = fmt.bitsPerSample;
    if (fmt.encoding == Encoding::integer && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refuse (Verdict::unsupported, juce::String (bits) + "-bit integer samples");

    if (fmt.encoding == Encoding::floatingPoint && bits != 32)
        return refuse (Verdict::unsupported, juce::String (bits) + "-bit floating-point samples");

    const auto bytesPerFrame = fmt.readerBytesPerFrame();
    if (bytesPerFrame > maxBytesPerFrame)
        return refuse (Verdict::badHeader, "a frame of " + juce::String (bytesPerFrame) + " bytes (" + juce::String (fmt.numChannels) + " channels) is larger than the reader can read");

    if (dataSeen && dataLength < 0)
        return refuse (Verdict::badHeader, "negative data size");

    numChannels = fmt.numChannels;
    bitsPerSample = bits;
    floatingPoint = fmt.encoding == Encoding::floatingPoint;
    sampleRate = (double) fmt.sampleRate;

    // A data chunk may claim more than the file holds (a cut-off recording, or a lie): only the
    // frames really present are decoded, so a lie cannot make the loader allocate gigabytes.
    const auto framesInFile = dataSeen ? juce::jmax ((juce::int64) 0, fileSize - dataStart) / bytesPerFrame : 0;
    numFrames = juce::jmin (claimedFrames, framesInFile);

    if (numFrames > std::numeric_limits<int>::max())
        return refuse (Verdict::tooLong, juce::String (numFrames) + " frames, more than a sample can hold");

    // Holes in a sparse file read as zeros: a file can claim gigabytes of frames and hold a few
    // bytes, and decoding it would cost the time and memory of the gigabytes. Real recordings
    // hold every byte of their data; one whose disk holds less than a byte per sample value
    // (half of 16-bit data, all of 8-bit data) is mostly holes, and no recording.
    const auto dataBytes = numFrames * bytesPerFrame;
    const auto sampleValues = numFrames * numChannels;
    dataBytesOnDisk = FileOnDisk::dataBytes (file, dataStart, dataStart + dataBytes, sampleValues);

    if (dataBytesOnDisk < sampleValues)
        return refuse (Verdict::sparse, "a sparse file: only " + juce::String (dataBytesOnDisk) + " of its " + juce::String (dataBytes) + " data bytes are on disk, the rest are holes");

    verdict = Verdict::readable;
}

std::unique_ptr<juce::InputStream> WavFileCheck::createReaderStream() const
{
    if (verdict != Verdict::readable)
        return {};

    const auto bytesPerFrame = (juce::int64) numChannels * bitsPerSample / 8;
    const auto dataBytes = numFrames * bytesPerFrame;
    const auto byteRate = juce::jmin ((juce::int64) std::numeric_limits<int>::max(), (juce::int64) sampleRate * bytesPerFrame);

    constexpr int headerSize = 12 + 8 + 28 + 8 + 16 + 8;

    juce::MemoryOutputStream header;
    header.writeInt (chunkName ("RF64"));
    header.writeInt (-1);
    header.writeInt (chunkName ("WAVE"));
    header.writeInt (chunkName ("ds64"));
    header.writeInt (28);
    header.writeInt64 (headerSize - 8 + dataBytes); // RIFF size
    header.writeInt64 (dataBytes);                  // data size
    header.writeInt64 (numFrames);                  // sample count
    header.writeInt (0);                            // no table entries
    header.writeInt (chunkName ("fmt "));
    header.writeInt (16);
    header.writeShort ((short) (floatingPoint ? 3 : 1));
    header.writeShort ((short) numChannels);
    header.writeInt ((int) sampleRate);
    header.writeInt ((int) byteRate);
    header.writeShort ((short) bytesPerFrame);
    header.writeShort ((short) bitsPerSample);
    header.writeInt (chunkName ("data"));
    header.writeInt (-1); // the size is in ds64
    jassert (header.getDataSize() == (size_t) headerSize);

    return CheckedStream::open (file, header.getMemoryBlock(), dataStart, dataBytes);
}

std::unique_ptr<juce::InputStream> WavFileCheck::createDataStream() const
{
    if (verdict != Verdict::readable)
        return {};

    auto source = std::make_unique<juce::FileInputStream> (file);
    if (!source->openedOk())
        return {};

    const auto dataBytes = numFrames * numChannels * (bitsPerSample / 8);
    return std::make_unique<juce::SubregionStream> (source.release(), dataStart, dataBytes, true);
}
