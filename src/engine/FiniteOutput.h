#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The engine's last guard: whether a rendered block holds only finite samples. No path should
    ever bring a NaN or an infinity into the sound, but one that did would poison the reverb for
    good and reach the speakers and a host's mixdown; the engine checks every block and silences
    one that is not finite.

    The check compares each sample's bits as an integer (no float compare, so the compiler
    vectorises it freely): its cost is a small fraction of a block's render, measured in
    bench/BM_Render.cpp. */
namespace FiniteOutput
{
/** True when the first numSamples of every channel are finite. */
bool isFinite (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
} // namespace FiniteOutput
