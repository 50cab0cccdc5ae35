// The two ways an integer file's frames reach its sample: copied from a WAV file's data bytes,
// and through a reader (as FLAC and AIFF files, and WAV files on a big-endian machine, go).
// Both keep the same integers, each the float JUCE's reader gives for it.

#include "engine/samples/SampleReading.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/samples/WavFileCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace testsupport;

namespace
{
struct IntegerCase
{
    const char* name;
    WavFormat format;
    int numFrames;
};

void PrintTo (const IntegerCase& row, std::ostream* os)
{
    *os << row.name;
}

class IntegerFrames : public testing::TestWithParam<IntegerCase>
{
};

/** The values of a sample, as its bytes. */
std::vector<unsigned char> bytesOf (const SampleBuffer& samples)
{
    const auto valueBytes = (size_t) samples.getNumSamples() * (size_t) SampleBuffer::bytesPerValue (samples.getEncoding());
    std::vector<unsigned char> bytes;
    for (int c = 0; c < samples.getNumChannels(); ++c)
        bytes.insert (bytes.end(), samples.getChannelData (c), samples.getChannelData (c) + valueBytes + SampleBuffer::paddingBytes);
    return bytes;
}
} // namespace

TEST_P (IntegerFrames, CopiedAndReadTheyAreTheReadersValues)
{
    const auto& row = GetParam();
    const auto encoding = SampleBuffer::encodingFor (row.format.bitsPerSample, false);
    const auto channels = (int) row.format.numChannels;

    // Full scale both ways among the values.
    TemporaryFolder folder;
    const auto file = folder / "a.wav";
    ASSERT_TRUE (writeWav (file, row.format, row.numFrames, [] (int frame, int channel)
                           { return frame % 50 == 1 ? (channel == 0 ? 1.0 : -1.0) : rampValue (frame, channel); }));

    const WavFileCheck check (file);
    ASSERT_EQ (check.getVerdict(), WavFileCheck::Verdict::readable);
    auto data = check.createDataStream();
    ASSERT_NE (data, nullptr);
    SampleBuffer copied;
    copied.setSize (channels, row.numFrames, encoding);
    std::vector<unsigned char> block (SampleReading::pcmBlockBytes + SampleReading::pcmBlockSlack);
    SampleReading::readPcmFrames (*data, row.format.bitsPerSample / 8, copied, block.data());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    SampleBuffer read;
    read.setSize (channels, row.numFrames, encoding);
    juce::AudioBuffer<float> readBlock (channels, 1000); // blocks of a thousand frames: a part one at the end
    SampleReading::readIntegers (*reader, readBlock, read);

    EXPECT_EQ (bytesOf (copied), bytesOf (read));

    juce::AudioBuffer<float> floats (channels, row.numFrames);
    reader->read (&floats, 0, row.numFrames, 0, true, true);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < row.numFrames; ++i)
        {
            const auto stored = copied.getSample (c, i), expected = floats.getSample (c, i);
            ASSERT_EQ (std::memcmp (&stored, &expected, sizeof (float)), 0) << "channel " << c << " frame " << i;
        }
}

INSTANTIATE_TEST_SUITE_P (SampleReading, IntegerFrames,
                          testing::Values (IntegerCase { "int8Mono", pcmFormat (1, 8), 3001 }, IntegerCase { "int8Stereo", pcmFormat (2, 8), 40000 },
                                           IntegerCase { "int16Mono", pcmFormat (1, 16), 3001 }, IntegerCase { "int16Stereo", pcmFormat (2, 16), 20000 },
                                           IntegerCase { "int24Mono", pcmFormat (1, 24), 3001 }, IntegerCase { "int24Stereo", pcmFormat (2, 24), 15000 }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

// Data that ends before the frames it was checked for (the file shrank meanwhile): the frames
// copied are the file's, the rest stay zero, and so does the padding after the last value.
TEST (SampleReading, FramesTheDataNoLongerHoldsStayZero)
{
    const auto format = pcmFormat (2, 24);
    const auto bytes = encodeFrames (format, 100);
    juce::MemoryInputStream shortData (bytes.data(), 61 * 6 + 4, false); // 61 frames and a part

    SampleBuffer samples;
    samples.setSize (2, 100, SampleBuffer::Encoding::int24);
    std::vector<unsigned char> block (SampleReading::pcmBlockBytes + SampleReading::pcmBlockSlack, 0xee);
    SampleReading::readPcmFrames (shortData, 3, samples, block.data());

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (samples.getSample (c, i), i < 61 ? decodedValue (format, rampValue (i, c)) : 0.0f) << "channel " << c << " frame " << i;
        for (int b = 0; b < SampleBuffer::paddingBytes; ++b)
            EXPECT_EQ (samples.getChannelData (c)[300 + b], 0) << "padding byte " << b;
    }
}
