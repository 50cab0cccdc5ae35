#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Finding the hits in a recording and the pitch of each: the tests that play the instrument
    and listen to what comes out (the engine's tuning, hosts' recordings) share this one finder. */
namespace testsupport
{
struct FoundHit
{
    double seconds = 0.0;      // where the hit starts
    double frequency = 0.0;    // its strongest frequency (a struck note's fundamental), in Hz
    float peakDecibels = 0.0f; // its peak over its first quarter second, in dBFS
};

/** Every hit: a stretch whose level rises well above the level just before it and above the
    threshold. Its frequency is the peak of the parabola through the strongest bin of a
    Hann-windowed FFT of 16384 points (3 Hz apart at 48 kHz) and its two neighbours, which
    lands within a small fraction of a bin. */
std::vector<FoundHit> findHits (const juce::AudioBuffer<float>& audio, double sampleRate, float threshold = 0.01f);
} // namespace testsupport
