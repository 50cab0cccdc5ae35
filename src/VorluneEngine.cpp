#include "VorluneEngine.h"

VorluneEngine::VorluneEngine() = default;

void VorluneEngine::prepare (double, int, int) {}
void VorluneEngine::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}
void VorluneEngine::triggerNote (int, float) {}
bool VorluneEngine::loadScale (const juce::File& folder, juce::String& errorMessage)
{
    const juce::ScopedLock sl (lock);
    for (auto& voice : voices)
        voice.stop();
    return sampleManager.loadScaleFolder (folder, errorMessage);
}
void VorluneEngine::setMasterVolume (float) {}
void VorluneEngine::setReverbAmount (float) {}
void VorluneEngine::setTone (float) {}
