/*
 * Gives a voice its envelope settings: 1 ms attack, 20 ms decay to 0.9 and 1.8 s release.
 */
#include "VorluneVoice.h"

VorluneVoice::VorluneVoice()
{
    adsrParams.attack = 0.001f;
    adsrParams.decay = 0.02f;
    adsrParams.sustain = 0.9f;
    adsrParams.release = 1.8f;
}

void VorluneVoice::start (const SampleManager::SampleData*, int, float, double, float) {}

void VorluneVoice::render (juce::AudioBuffer<float>&, int, int) {}

void VorluneVoice::stop() {}
