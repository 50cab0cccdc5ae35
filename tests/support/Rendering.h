#pragma once

#include "engine/VorluneEngine.h"

#include <vector>

/** Rendering an engine block by block as an audio device asks for it, seeding the detune of
    its hits, and comparing what comes out. */
namespace testsupport
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Both channels of a run of blocks, one after the other. */
using Recording = std::vector<float>;

void append (Recording& recording, const juce::AudioBuffer<float>& block);

/** Blocks of blockSize frames rendered straight from an engine; the first one receives the
    given MIDI events. */
Recording renderEngine (VorluneEngine& engine, int blocks, const juce::MidiBuffer& firstBlockMidi = {});

float peak (const Recording& recording);

/** Seeds JUCE's shared generator, from which every hit draws its random detune: both sides of
    a comparison start from the same seed so that their hits are detuned alike. Small seeds
    would make the first draws tiny (the generator is linear congruential), so the seed is
    spread first. */
void seedDetune (juce::int64 seed = 1);

/** Index of the first frame where the buffers differ in any channel (bit for bit: a NaN equals
    itself), or -1 when they have the same shape and samples. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

bool isSilent (const juce::AudioBuffer<float>& buffer);
} // namespace testsupport
