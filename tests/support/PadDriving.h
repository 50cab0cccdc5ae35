#pragma once

// Header-only: it needs the play surface, which only the screen's own tests link.

#include "ui/VorlunePadComponent.h"

#include <utility>
#include <vector>

/** Pressing the play surface and watching what it reports and repaints, for the play-surface
    and main-screen tests. */
namespace testsupport
{
/** A press of a mouse button (the main one unless told) at a position in the component's own
    coordinates, as the framework would deliver it to mouseDown. */
inline juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position,
                                 int buttons = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             juce::ModifierKeys (buttons),
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             position,
                             now,
                             1,
                             false);
}

inline void press (juce::Component& component, juce::Point<float> position, int buttons = juce::ModifierKeys::leftButtonModifier)
{
    component.mouseDown (pressAt (component, position, buttons));
}

/** A press of the right button: a hand laid on the field under it. */
inline void rightPress (juce::Component& component, juce::Point<float> position)
{
    press (component, position, juce::ModifierKeys::rightButtonModifier);
}

/** Remembers every hit and every damp the surface reports. */
struct RecordingListener : VorlunePadComponent::Listener
{
    void vorlunePadTriggered (int note, float velocity) override { hits.emplace_back (note, velocity); }
    void vorlunePadDamped (int note) override { damps.push_back (note); }
    std::vector<std::pair<int, float>> hits;
    std::vector<int> damps;
};

/** Stands in for the component's cached image to count whole-component repaint requests;
    the component paints nothing through it. */
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter (int& countToUse)
        : count (countToUse)
    {
    }
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return false;
    }
    void releaseResources() override {}
    int& count;
};
} // namespace testsupport
