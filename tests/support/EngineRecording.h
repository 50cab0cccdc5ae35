#pragma once

#include "engine/VorluneEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

/** Rendering an engine block by block into one recording, as an audio device would ask. */
namespace screentest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Both channels of a run of blocks, one after the other. */
using Recording = std::vector<float>;

inline void append (Recording& recording, const juce::AudioBuffer<float>& block)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        recording.insert (recording.end(), block.getReadPointer (channel), block.getReadPointer (channel) + block.getNumSamples());
}

/** Blocks rendered straight from an engine; the first one receives the given MIDI events. */
inline Recording renderEngine (VorluneEngine& engine, int blocks, const juce::MidiBuffer& firstBlockMidi = {})
{
    Recording recording;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int i = 0; i < blocks; ++i)
    {
        juce::MidiBuffer midi;
        if (i == 0)
            midi = firstBlockMidi;
        engine.render (block, midi);
        append (recording, block);
    }
    return recording;
}

inline float peak (const Recording& recording)
{
    float result = 0.0f;
    for (const auto value : recording)
        result = std::max (result, std::abs (value));
    return result;
}

/** The random detune of every hit comes from JUCE's shared generator; both sides of a
    comparison start from the same seed so that their hits are detuned alike. */
inline void seedDetune()
{
    juce::Random::getSystemRandom().setSeed (20240611);
}
} // namespace screentest
