/*
 * Starts a 30 Hz timer on construction, so timerCallback is due about every 33 ms on the message
 * thread while the component lives.
 */
#include "VorlunePadComponent.h"

VorlunePadComponent::VorlunePadComponent()
{
    startTimerHz (30);
}
VorlunePadComponent::~VorlunePadComponent() = default;
void VorlunePadComponent::setNotes (const std::vector<int>&) {}
void VorlunePadComponent::mouseDown (const juce::MouseEvent&) {}
void VorlunePadComponent::paint (juce::Graphics&) {}
void VorlunePadComponent::resized() {}
void VorlunePadComponent::triggerZone (Zone&, float) {}
void VorlunePadComponent::timerCallback() {}
