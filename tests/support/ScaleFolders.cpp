#include "ScaleFolders.h"

#include "WavBytes.h"
#include "engine/samples/SampleNaming.h"

#include <cmath>

namespace testsupport
{
SampleManager::SampleData makeSample (int numChannels, int numFrames, double sampleRate,
                                      const std::function<float (int channel, int frame)>& valueAt)
{
    SampleManager::SampleData data;
    data.buffer.setSize (numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            data.buffer.setSample (c, i, valueAt (c, i));
    data.sampleRate = sampleRate;
    return data;
}

bool writeSample (const juce::File& file, const SampleManager::SampleData& sample)
{
    const auto format = floatFormat (sample.buffer.getNumChannels(), (int) sample.sampleRate);
    return writeWav (file, format, sample.buffer.getNumSamples(), [&sample] (int frame, int channel)
                     { return (double) sample.buffer.getSample (channel, frame); });
}

void writeNoteFolders (const juce::File& scaleFolder, std::initializer_list<const char*> noteFolders, int takes, int frames)
{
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
        const auto frequency = 110.0 * std::pow (2.0, (note - 45) / 12.0);

        for (int layer = 1; layer <= 3; ++layer)
            writeWav (scaleFolder.getChildFile (SampleNaming::folderNameForNote (note)).getChildFile ("hit_vel" + juce::String (layer) + "_rr1.wav"),
                      pcmFormat (1, 24, fileRate), frames, decayingSine (frequency, fileRate, 0.25 * layer, frames, 3.0));
    }
}
} // namespace testsupport
