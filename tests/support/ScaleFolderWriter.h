#pragma once

#include "engine/SampleNaming.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace screentest
{
/** A note folder name as the sample library reads it: note 60 is C4. */
inline juce::String noteFolderName (int note)
{
    return SampleNaming::folderNameForNote (note);
}

/** Writes a scale folder with one short take per velocity layer for every note from 50 to 71
    (all notes of every preset). Each note and layer sounds different: a decaying sine whose
    pitch follows the note and whose level follows the layer. */
inline void writeSampleFolder (const juce::File& folder)
{
    folder.createDirectory();
    juce::WavAudioFormat wav;
    constexpr double fileRate = 44100.0;
    constexpr int frames = 6000;

    for (int note = 50; note <= 71; ++note)
    {
        const auto noteFolder = folder.getChildFile (noteFolderName (note));
        noteFolder.createDirectory();
        for (int layer = 1; layer <= 3; ++layer)
        {
            juce::AudioBuffer<float> buffer (1, frames);
            const auto frequency = 110.0 * std::pow (2.0, (note - 45) / 12.0);
            for (int i = 0; i < frames; ++i)
                buffer.setSample (0, i, (float) (0.25 * layer * std::exp (-i / 2000.0) * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / fileRate)));

            const auto file = noteFolder.getChildFile ("hit_vel" + juce::String (layer) + "_rr1.wav");
            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fileRate, 1, 24, {}, 0));
            if (writer != nullptr)
            {
                stream.release(); // the writer owns it now
                writer->writeFromAudioSampleBuffer (buffer, 0, frames);
            }
        }
    }
}

} // namespace screentest
