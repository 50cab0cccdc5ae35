#include "VorlunePadComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
const juce::Colour backgroundColour { 0xff0c0f16 };
const juce::Colour bodyColour { 0xff111826 };
const juce::Colour glowColour { 0xff66d9ef };
const juce::Colour faceColour { 0xff1d2636 };

constexpr float layoutMargin = 20.0f;
constexpr float bodyMargin = 10.0f;
constexpr float ringRadiusFactor = 0.34f;
constexpr float glowWidth = 8.0f;
constexpr float glowRestAlpha = 0.2f;
constexpr float glowFlashAlpha = 0.35f;
constexpr float minimumVelocity = 0.2f;
constexpr float labelHalfHeight = 10.0f;

// Angles are worked out in single precision with these rounded constants, so that zone
// centres come out the same on every machine and in the tests.
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;
} // namespace

VorlunePadComponent::VorlunePadComponent()
{
    startTimerHz (30);
}

VorlunePadComponent::~VorlunePadComponent() = default;

void VorlunePadComponent::setNotes (const std::vector<int>& notes)
{
    zones.clear();
    zones.reserve (notes.size());

    for (const auto note : notes)
    {
        Zone zone;
        zone.note = note;
        zones.push_back (zone);
    }

    resized();
    repaint();
}

void VorlunePadComponent::resized()
{
    if (zones.empty())
        return;

    // reduced() never lets a side go negative, so a tiny surface gives a ring of radius 0.
    const auto area = getLocalBounds().toFloat().reduced (layoutMargin);
    const auto centre = area.getCentre();

    zones.front().centre = centre;
    zones.front().radius = centralRadius;

    const auto ringRadius = ringRadiusFactor * juce::jmin (area.getWidth(), area.getHeight());
    const auto ringCount = (float) (zones.size() - 1);

    for (size_t i = 1; i < zones.size(); ++i)
    {
        const auto angle = (float) (i - 1) / ringCount * twoPi - halfPi;
        zones[i].centre = centre + juce::Point<float> (ringRadius * std::cos (angle), ringRadius * std::sin (angle));
        zones[i].radius = ringZoneRadius;
    }
}

void VorlunePadComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    g.setColour (bodyColour);
    g.fillEllipse (getLocalBounds().toFloat().reduced (bodyMargin));

    const juce::Font labelFont (juce::FontOptions (14.0f, juce::Font::bold));

    for (const auto& zone : zones)
    {
        const auto x = zone.centre.x;
        const auto y = zone.centre.y;
        const auto r = zone.radius;

        g.setColour (glowColour.withAlpha (glowRestAlpha + glowFlashAlpha * zone.flash));
        g.fillEllipse (x - r - glowWidth, y - r - glowWidth, 2.0f * (r + glowWidth), 2.0f * (r + glowWidth));

        g.setColour (faceColour);
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);

        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.setFont (labelFont);
        g.drawFittedText (juce::MidiMessage::getMidiNoteName (zone.note, true, true, 3),
                          juce::Rectangle<int>::leftTopRightBottom ((int) (x - r),
                                                                    (int) (y - labelHalfHeight),
                                                                    (int) (x + r),
                                                                    (int) (y + labelHalfHeight)),
                          juce::Justification::centred,
                          1,
                          0.0f);
    }
}

void VorlunePadComponent::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.position;

    // List order decides overlaps: the central zone wins, then the earlier ring zone.
    for (auto& zone : zones)
    {
        const auto distance = zone.centre.getDistanceFrom (position);
        if (distance <= zone.radius)
        {
            // The right button is a hand laid on the field; every other button strikes it.
            if (event.mods.isRightButtonDown())
                dampZone (zone);
            else
                triggerZone (zone, juce::jlimit (minimumVelocity, 1.0f, 1.0f - distance / zone.radius));
            return;
        }
    }
}

void VorlunePadComponent::triggerZone (Zone& zone, float velocity)
{
    zone.flash = 1.0f;

    if (listener != nullptr)
        listener->vorlunePadTriggered (zone.note, velocity);

    repaint();
}

void VorlunePadComponent::dampZone (Zone& zone)
{
    // The glow shows a field still ringing: a hand on it puts the glow out with the sound.
    zone.flash = 0.0f;

    if (listener != nullptr)
        listener->vorlunePadDamped (zone.note);

    repaint();
}

void VorlunePadComponent::timerCallback()
{
    bool anyFading = false;

    for (auto& zone : zones)
    {
        if (zone.flash > restingFlash)
        {
            zone.flash *= fadeFactor;
            anyFading = true;
        }
    }

    if (anyFading)
        repaint();
}
