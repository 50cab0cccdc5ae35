#pragma once

#include "engine/samples/SampleBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Reading a sample file's frames into the memory of its sample (a SampleBuffer of the shape
    and encoding the loader chose, sized before): every way a file gets there, each giving the
    values JUCE's reader delivers, kept as the sample keeps them.

    Float values that no recording makes (NaN, infinities, magnitudes beyond
    maxFloatSampleMagnitude) are made finite on the way: one of them in the mix would leave the
    tone filter and the reverb non-finite for good, silencing the instrument until it restarts. */
namespace SampleReading
{
/** Largest magnitude a float file's value is stored with: 2^31, the reach of any integer sample
    written into a float file without scaling. Real recordings stay far below it, and with
    values bounded by it the voices, the filter and the reverb cannot overflow. */
constexpr float maxFloatSampleMagnitude = 2147483648.0f;

/** NaN becomes silence; infinite and larger values are limited to maxFloatSampleMagnitude. */
void makeFinite (float* values, int numValues) noexcept;

/** The memory a file is read through at a time when it is not read straight into its sample: a
    block of frames of all its channels, then mixed, narrowed or taken apart into the sample.
    Small enough to stay in the processor's cache between the two steps. */
constexpr int readBlockBytes = 64 * 1024;

/** A file of as many channels as its float32 sample, read straight into the sample. */
void readFloats (juce::AudioFormatReader& reader, SampleBuffer& samples);

/** An integer file of as many channels as its int16 or int24 sample, read a block of frames at
    a time as the reader delivers them (each value left-justified in 32 bits, in the block's
    memory), each kept at its depth: the top 16 or 24 bits, which hold all of it. */
void readIntegers (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block, SampleBuffer& samples);

/** A file of more channels than are stored apart, read a block at a time into its float32
    sample's one channel, each frame mixed exactly as a voice mixes it (ChannelMix), from the
    values a whole read would give (non-finite float values made finite first). The file's
    channels are never in memory all at once. */
void readMixedToMono (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block, SampleBuffer& mono);

/** The block readPcmFrames takes frames apart through: pcmBlockBytes and a few bytes more, for
    its loads of four bytes at a time. */
constexpr int pcmBlockBytes = 64 * 1024;
constexpr int pcmBlockSlack = 8;

/** A WAV file's 8-, 16- or 24-bit frames (its data bytes, interleaved little-endian integers,
    bytesPerValue each) copied into its int16 or int24 sample of one or two channels as the
    integers it keeps: the data of a mono file of 16 or 24 bits straight from the file into the
    sample, the channels of a stereo file taken apart through the block, 8-bit values (unsigned,
    offset by 128) made 16-bit ones 256 times larger. These are exactly the values JUCE's reader
    delivers, each at its own depth, without its conversions. On a little-endian machine only.
    Frames the file no longer holds (it shrank since it was checked) stay zero, as a sample's
    memory starts. */
void readPcmFrames (juce::InputStream& data, int bytesPerValue, SampleBuffer& samples, unsigned char* block);
} // namespace SampleReading
