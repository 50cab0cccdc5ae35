/*
 * Collects rendered blocks into one list of floats and measures or compares the results.
 * seedDetune has to run before the hits of each side of a comparison.
 */
#include "Rendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testsupport
{
void append (Recording& recording, const juce::AudioBuffer<float>& block)
{
    // Channels follow each other within a block, not frame by frame: with 2 channels of 512
    // frames, frame 3 of the second channel in the third block is at 2048 + 512 + 3 = 2563.
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        recording.insert (recording.end(), block.getReadPointer (channel), block.getReadPointer (channel) + block.getNumSamples());
}

Recording renderEngine (VorluneEngine& engine, int blocks, const juce::MidiBuffer& firstBlockMidi)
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

float peak (const Recording& recording)
{
    float result = 0.0f;
    // A NaN is passed over, because std::max keeps result when the comparison is false.
    for (const auto value : recording)
        result = std::max (result, std::abs (value));
    return result;
}

void seedDetune (juce::int64 seed)
{
    // Adding 1 keeps seed 0 from giving 0, and the unsigned product may wrap.
    juce::Random::getSystemRandom().setSeed ((juce::int64) (0x9e3779b97f4a7c15ull * (juce::uint64) (seed + 1)));
}

int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Comparing bytes also tells 0.0 from -0.0.
    for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
        for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
            if (std::memcmp (a.getReadPointer (c) + i, b.getReadPointer (c) + i, sizeof (float)) != 0)
                return i;

    // Equal up to the shorter end: 512 against 500 frames gives 500.
    if (a.getNumSamples() != b.getNumSamples())
        return juce::jmin (a.getNumSamples(), b.getNumSamples());

    return a.getNumChannels() == b.getNumChannels() ? -1 : 0;
}

bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;

    return true;
}
} // namespace testsupport
