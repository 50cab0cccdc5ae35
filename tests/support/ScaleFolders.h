#pragma once

#include "engine/samples/SampleManager.h"

#include <functional>
#include <initializer_list>

/** Samples in memory and scale folders on disk for the engine, screen and tool tests. */
namespace testsupport
{
/** A decoded sample held in memory, filled frame by frame. Kept as floats, or in an integer
    encoding: each value (-1 to 1) then becomes the encoding's nearest step, limited to its range
    (so -1 is its lowest value and 1 its highest). */
SampleManager::SampleData makeSample (int numChannels, int numFrames, double sampleRate,
                                      const std::function<float (int channel, int frame)>& valueAt,
                                      SampleBuffer::Encoding encoding = SampleBuffer::Encoding::float32);

/** Writes the sample as a 32-bit float WAV file, which keeps every float exactly. */
bool writeSample (const juce::File& file, const SampleManager::SampleData& sample);

/** A complete playable set in the scale folder: every note folder named gets velocity layers 1
    to 3 with the given number of takes, each a 16-bit tone of the given length. */
void writeNoteFolders (const juce::File& scaleFolder, std::initializer_list<const char*> noteFolders, int takes = 1,
                       int frames = 4410);

/** A scale folder with one short take per velocity layer for every note from 50 to 71 (all the
    notes of every preset). Each note and layer sounds different: a decaying sine whose pitch
    follows the note and whose level follows the layer. */
void writeEveryPresetNote (const juce::File& scaleFolder);
} // namespace testsupport
