/*
 * Builds AIFF and AIFF-C bytes in memory from the WAV sample encoder's output. aiffFile turns a
 * WavFormat into COMM fields, aiffFrames re-encodes the samples, and AiffBuilder collects finished
 * chunks in one buffer, in call order. The FORM header is written only in bytes(), once the total
 * size is known, so formSize may be called at any point before it.
 */
#include "AiffBytes.h"

#include <algorithm>
#include <cmath>

namespace testsupport
{
namespace
{
void appendBigEndian (Bytes& out, std::uint64_t value, int numBytes)
{
    for (int i = numBytes - 1; i >= 0; --i)
        out.push_back ((std::uint8_t) (value >> (8 * i)));
}

void appendId (Bytes& out, const char* id)
{
    // Copies exactly four characters without looking for a terminator, so id must hold at least
    // four.
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) id[i]);
}
} // namespace

Bytes aiffFrames (const WavFormat& format, int numFrames, AiffEncoding encoding, const SampleValue& value)
{
    auto out = encodeFrames (format, numFrames, value);
    const auto bytesPerSample = (size_t) (format.bitsPerSample + 7) / 8;

    // One-byte samples have no byte order, so encoding plays no part in this branch.
    if (format.formatTag != floatFormatTag && format.bitsPerSample == 8)
    {
        for (auto& b : out)
            b ^= 0x80; // WAV's 8-bit samples are offset by 128; AIFF's are signed
    }
    else if (encoding != AiffEncoding::littleEndian)
    {
        // Reverses within each sample, not across the frame: a 24-bit 01 02 03 becomes 03 02 01,
        // and channels keep their order.
        for (size_t i = 0; i + bytesPerSample <= out.size(); i += bytesPerSample)
            std::reverse (out.begin() + (std::ptrdiff_t) i, out.begin() + (std::ptrdiff_t) (i + bytesPerSample));
    }

    return out;
}

Bytes extendedRate (double rate)
{
    Bytes out;
    if (rate <= 0.0)
        return Bytes (10, 0);

    int exponent = 0;
    const auto fraction = std::frexp (rate, &exponent); // rate = fraction × 2^exponent, fraction in [0.5, 1)
    // Scaling by 2^64 sets the top bit, which this format stores explicitly. For 44100 the
    // exponent is 16, so the bytes are 40 0E (16383 + 15), then AC 44 and six zeros.
    const auto mantissa = (std::uint64_t) std::ldexp (fraction, 64);
    appendBigEndian (out, (std::uint64_t) (16383 + exponent - 1), 2);
    appendBigEndian (out, mantissa, 8);
    return out;
}

AiffBuilder& AiffBuilder::aifc()
{
    // FVER lands at the current end of the buffer, so call this before adding other chunks.
    isAifc = true;
    return chunk ("FVER", { 0xa2, 0x80, 0x51, 0x40 });
}

AiffBuilder& AiffBuilder::formSize (std::uint32_t size)
{
    formSizeOverride = size;
    return *this;
}

AiffBuilder& AiffBuilder::chunk (const char* id, const Bytes& body, std::optional<std::uint32_t> declaredSize)
{
    appendId (chunks, id);
    // A declared size changes only this field. The body is still written whole, and the pad byte
    // follows its real length: three bytes declared as 100 take three plus one.
    appendBigEndian (chunks, declaredSize.value_or ((std::uint32_t) body.size()), 4);
    chunks.insert (chunks.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        chunks.push_back (0);
    return *this;
}

AiffBuilder& AiffBuilder::comm (const AiffComm& fields)
{
    Bytes body;
    appendBigEndian (body, fields.numChannels, 2);
    appendBigEndian (body, fields.numFrames, 4);
    appendBigEndian (body, fields.bitsPerSample, 2);
    body.insert (body.end(), fields.rate.begin(), fields.rate.end());
    if (fields.compression != nullptr)
    {
        appendId (body, fields.compression);
        body.push_back (0); // an empty name, and its pad byte
        body.push_back (0);
    }
    return chunk ("COMM", body);
}

AiffBuilder& AiffBuilder::ssnd (const Bytes& data, std::uint32_t offset, std::optional<std::uint32_t> declaredSize)
{
    Bytes body;
    appendBigEndian (body, offset, 4);
    appendBigEndian (body, 0, 4); // block size
    body.insert (body.end(), offset, 0);
    body.insert (body.end(), data.begin(), data.end());
    return chunk ("SSND", body, declaredSize);
}

Bytes AiffBuilder::bytes() const
{
    Bytes out;
    appendId (out, "FORM");
    // The 4 is the form type; chunk headers and pad bytes count too, but not the FORM id or this
    // field.
    appendBigEndian (out, formSizeOverride.value_or ((std::uint32_t) (4 + chunks.size())), 4);
    appendId (out, isAifc ? "AIFC" : "AIFF");
    out.insert (out.end(), chunks.begin(), chunks.end());
    return out;
}

Bytes aiffFile (const WavFormat& format, int numFrames, AiffEncoding encoding, const SampleValue& value)
{
    AiffComm comm;
    comm.numChannels = format.numChannels;
    comm.numFrames = (std::uint32_t) numFrames;
    comm.bitsPerSample = format.bitsPerSample;
    comm.rate = extendedRate (format.sampleRate);

    AiffBuilder builder;
    if (encoding != AiffEncoding::bigEndian || format.formatTag == floatFormatTag)
    {
        builder.aifc();
        comm.compression = format.formatTag == floatFormatTag ? "fl32" : encoding == AiffEncoding::littleEndian ? "sowt"
                                                                                                                : "NONE";
    }

    return builder.comm (comm).ssnd (aiffFrames (format, numFrames, encoding, value)).bytes();
}
} // namespace testsupport
