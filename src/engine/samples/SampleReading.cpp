/*
 * Brings a file's frames into an already sized sample by one of four routes: decoded straight into
 * float memory, decoded to integers and narrowed, decoded and mixed to one channel, or copied as
 * raw PCM bytes without a decoder. The last three work through a scratch block the caller
 * supplies, refilled from its start on each pass while the position in the sample moves on. Values
 * from floating-point files go through makeFinite before they are mixed or left in the sample;
 * integer data needs no such step.
 */
#include "SampleReading.h"

#include "engine/samples/ChannelMix.h"
#include "engine/samples/SampleManager.h"

#include <cmath>
#include <cstdint>
#include <cstring>

void SampleReading::makeFinite (float* values, int numValues) noexcept
{
    for (int i = 0; i < numValues; ++i)
    {
        // NaN has to be tested apart: it compares false with both limits, so jlimit would hand it
        // back unchanged. Infinities do compare, and end at plus or minus maxFloatSampleMagnitude.
        if (std::isnan (values[i]))
            values[i] = 0.0f;
        else
            values[i] = juce::jlimit (-maxFloatSampleMagnitude, maxFloatSampleMagnitude, values[i]);
    }
}

namespace
{
void makeFiniteChannels (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        SampleReading::makeFinite (buffer.getWritePointer (channel), buffer.getNumSamples());
}

/** Reads up to numBytes from the stream; the count read (less at the end of the data). */
juce::int64 readFully (juce::InputStream& in, unsigned char* destination, juce::int64 numBytes)
{
    juce::int64 done = 0;
    while (done < numBytes)
    {
        // One read asks for at most 2^30 bytes, so a request for 3 GiB takes at least three
        // passes. A pass that gives less than it was asked for doesn't end the loop; only a result
        // of zero or below does.
        const auto got = in.read (destination + done, (size_t) juce::jmin (numBytes - done, (juce::int64) (1 << 30)));
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

// Sizes the pointer arrays on the stack below, so a sample given to readFloats or readIntegers
// must not have more channels than this.
constexpr int maxChannels = SampleManager::maxChannelsStoredApart;
} // namespace

void SampleReading::readFloats (juce::AudioFormatReader& reader, SampleBuffer& samples)
{
    jassert (samples.getNumChannels() <= maxChannels);
    float* channels[maxChannels] = {};
    for (int c = 0; c < juce::jmin (maxChannels, samples.getNumChannels()); ++c)
        channels[c] = samples.getFloatData (c);
    // The view refers to the sample's own memory and owns none: the reader decodes straight into
    // the sample, and makeFiniteChannels then corrects the values in place.
    juce::AudioBuffer<float> view (channels, samples.getNumChannels(), samples.getNumSamples());
    reader.read (&view, 0, samples.getNumSamples(), 0, true, true);

    if (reader.usesFloatingPointData)
        makeFiniteChannels (view);
}

void SampleReading::readIntegers (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block, SampleBuffer& samples)
{
    const auto numChannels = samples.getNumChannels();
    const auto numFrames = samples.getNumSamples();
    const auto framesPerBlock = block.getNumSamples();
    const auto encoding = samples.getEncoding();

    // JUCE's readers fill float buffers through these same integer pointers.
    int* channels[maxChannels] = {};
    for (int c = 0; c < numChannels; ++c)
        channels[c] = reinterpret_cast<int*> (block.getWritePointer (c));

    // With 10000 frames and a block of 4096, the counts are 4096, 4096 and 1808. The block must
    // hold at least one frame, or start would never advance.
    for (int start = 0; start < numFrames; start += framesPerBlock)
    {
        const auto count = juce::jmin (framesPerBlock, numFrames - start);
        reader.read (channels, numChannels, start, count, false);

        for (int c = 0; c < numChannels; ++c)
        {
            const int* in = channels[c];
            if (encoding == SampleBuffer::Encoding::int16)
            {
                auto* out = reinterpret_cast<std::int16_t*> (samples.getChannelData (c)) + start;
                // The shift undoes the left-justification and keeps the sign: a 16-bit 1000
                // arrives as 65536000 and becomes 1000 again, and -2 arrives as -131072 and
                // becomes -2.
                for (int i = 0; i < count; ++i)
                    out[i] = (std::int16_t) (in[i] >> 16);
            }
            else
            {
                auto* out = samples.getChannelData (c) + (size_t) start * 3;
                // Packed values take three bytes, so frame 100 begins at byte 300. The shift drops
                // the empty low byte: 0x12345600 is stored as 0x123456.
                for (int i = 0; i < count; ++i)
                    SampleBuffer::setInt24 (out + (size_t) i * 3, in[i] >> 8);
            }
        }
    }
}
void SampleReading::readMixedToMono (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block, SampleBuffer& mono)
{
    // The count comes from the reader, as the sample has just the one channel of the mix. The
    // block needs this many channels too.
    const auto numChannels = (int) reader.numChannels;
    const auto numFrames = mono.getNumSamples();
    const auto framesPerBlock = block.getNumSamples();
    auto* out = mono.getFloatData (0);

    for (int start = 0; start < numFrames; start += framesPerBlock)
    {
        const auto count = juce::jmin (framesPerBlock, numFrames - start);
        reader.read (&block, 0, count, start, true, true);

        // This must come before the mix: a single NaN would spoil the whole frame, and opposite
        // infinities in two channels would add up to NaN. On a short last block the frames past
        // count are cleaned as well, but not mixed.
        if (reader.usesFloatingPointData)
            makeFiniteChannels (block);

        const auto* const* channels = block.getArrayOfReadPointers();
        for (int i = 0; i < count; ++i)
            out[start + i] = ChannelMix::monoOf (channels, numChannels, i);
    }
}
void SampleReading::readPcmFrames (juce::InputStream& data, int bytesPerValue, SampleBuffer& samples, unsigned char* block)
{
    const int numChannels = samples.getNumChannels();
    const int numFrames = samples.getNumSamples();
    const int frameBytes = numChannels * bytesPerValue;

    // With one channel there is nothing to take apart, so the file's bytes already lie as the
    // sample stores them. Mono 8-bit data still goes through the block, because each value has to
    // be widened.
    if (numChannels == 1 && bytesPerValue > 1)
    {
        readFully (data, samples.getChannelData (0), (juce::int64) numFrames * bytesPerValue);
        return;
    }

    // Rounded down to whole frames, so that no frame is split between two blocks: stereo 24-bit
    // frames are 6 bytes, which gives 10922 frames, or 65532 bytes.
    const int framesPerBlock = pcmBlockBytes / frameBytes;
    int framesWritten = 0;
    for (int start = 0; start < numFrames; start += framesPerBlock)
    {
        const int count = juce::jmin (framesPerBlock, numFrames - start);
        const auto got = readFully (data, block, (juce::int64) count * frameBytes);
        // A frame cut off by the end of the data is dropped: 100 bytes of 6-byte frames give 16
        // frames, and the last 4 bytes are ignored.
        const int frames = (int) (got / frameBytes);
        framesWritten += frames;

        for (int c = 0; c < numChannels; ++c)
        {
            const unsigned char* in = block + c * bytesPerValue;

            if (bytesPerValue == 1)
            {
                auto* out = reinterpret_cast<std::int16_t*> (samples.getChannelData (c)) + start;
                // Recentred around zero before scaling: 0 becomes -32768, 128 becomes 0 and 255
                // becomes 32512.
                for (int i = 0; i < frames; ++i)
                    out[i] = (std::int16_t) (((int) in[i * frameBytes] - 128) * 256);
            }
            else if (bytesPerValue == 2)
            {
                auto* out = samples.getChannelData (c) + (size_t) start * 2;
                for (int i = 0; i < frames; ++i)
                    std::memcpy (out + (size_t) i * 2, in + (size_t) i * (size_t) frameBytes, 2);
            }
            else
            {
                // Four bytes at a time: the fourth of each store is overwritten by the next
                // value, and the last lands in the sample's padding (and is read from the
                // block's slack).
                auto* out = samples.getChannelData (c) + (size_t) start * 3;
                // The frames must be written in rising order: value 0 fills bytes 0 to 3, then
                // value 1 starts at byte 3 and replaces the stray one. Backwards, each store would
                // damage the value after it.
                for (int i = 0; i < frames; ++i)
                    std::memcpy (out + (size_t) i * 3, in + (size_t) i * (size_t) frameBytes, 4);
            }
        }

        if (frames < count)
            break;
    }

    // The last four-byte store wrote one byte past the last value copied: the first byte of a
    // value never read, or of the padding, which must both stay zero.
    if (bytesPerValue == 3)
        for (int c = 0; c < numChannels; ++c)
            samples.getChannelData (c)[(size_t) framesWritten * 3] = 0;
}
