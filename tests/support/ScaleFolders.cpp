/*
 * Makes test samples in memory and writes them, or generated tones, as WAV files in the folder and
 * file naming of a scale.
 */
#include "ScaleFolders.h"

#include "WavBytes.h"
#include "engine/samples/SampleNaming.h"

#include <cmath>

namespace testsupport
{
SampleManager::SampleData makeSample (int numChannels, int numFrames, double sampleRate,
                                      const std::function<float (int channel, int frame)>& valueAt,
                                      SampleBuffer::Encoding encoding)
{
    using Encoding = SampleBuffer::Encoding;
    SampleManager::SampleData data;
    data.buffer.setSize (numChannels, numFrames, encoding);

    const double fullScale = encoding == Encoding::int16 ? 32768.0 : 8388608.0;
    const auto step = [fullScale] (float value)
    {
        // For int16, 0.5 becomes 16384, while 1.0 would become 32768 and is limited to 32767. The
        // limit comes before the cast, since converting a double outside the integer's range is
        // undefined.
        return (std::int32_t) juce::jlimit (-fullScale, fullScale - 1.0, std::round ((double) value * fullScale));
    };

    for (int c = 0; c < numChannels; ++c)
    {
        // The integer encodings are written straight into the channel's storage; a 24-bit frame
        // takes 3 bytes, so frame 2 starts at offset 6.
        auto* channel = data.buffer.getChannelData (c);
        for (int i = 0; i < numFrames; ++i)
        {
            if (encoding == Encoding::float32)
                data.buffer.setSample (c, i, valueAt (c, i));
            else if (encoding == Encoding::int16)
                reinterpret_cast<std::int16_t*> (channel)[i] = (std::int16_t) step (valueAt (c, i));
            else
                SampleBuffer::setInt24 (channel + (size_t) i * 3, step (valueAt (c, i)));
        }
    }

    data.sampleRate = sampleRate;
    return data;
}

bool writeSample (const juce::File& file, const SampleManager::SampleData& sample)
{
    // The format takes a whole number of hertz, so a fractional sample rate loses its fraction in
    // the file.
    const auto format = floatFormat (sample.buffer.getNumChannels(), (int) sample.sampleRate);
    return writeWav (file, format, sample.buffer.getNumSamples(), [&sample] (int frame, int channel)
                     { return (double) sample.buffer.getSample (channel, frame); });
}

void writeNoteFolders (const juce::File& scaleFolder, std::initializer_list<const char*> noteFolders, int takes, int frames)
{
    // One tone is built and written to every file, so notes, layers and takes all sound the same
    // here; two takes give six files per note.
    const auto tone = toneWavFile (pcmFormat (1, 16), frames);

    for (const auto* note : noteFolders)
        for (int layer = 1; layer <= 3; ++layer)
            for (int take = 1; take <= takes; ++take)
                writeBytes (scaleFolder.getChildFile (juce::String (note) + "/" + note + "_vel" + juce::String (layer) + "_rr" + juce::String (take) + ".wav"),
                            tone);
}

void writeEveryPresetNote (const juce::File& scaleFolder)
{
    constexpr int fileRate = 44100;
    constexpr int frames = 6000;

    for (int note = 50; note <= 71; ++note)
    {
        // Note 45 is the 110 Hz base, so note 57 gives 220 Hz.
        const auto frequency = 110.0 * std::pow (2.0, (note - 45) / 12.0);

        // The layers get levels 0.25, 0.5 and 0.75, which keeps the loudest below full scale.
        for (int layer = 1; layer <= 3; ++layer)
            writeWav (scaleFolder.getChildFile (SampleNaming::folderNameForNote (note)).getChildFile ("hit_vel" + juce::String (layer) + "_rr1.wav"),
                      pcmFormat (1, 24, fileRate), frames, decayingSine (frequency, fileRate, 0.25 * layer, frames, 3.0));
    }
}
} // namespace testsupport
