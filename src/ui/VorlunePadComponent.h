#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The drawn drum: a central tone field and a ring of fields around it, one per note.
    A mouse press strikes the field under it, reports note and velocity to the listener and
    lets the field glow, fading over about two seconds. A press of the right button lays a hand
    on the field instead: it reports the damp and puts the field's glow out. Message thread
    only. */
class VorlunePadComponent : public juce::Component,
                            public juce::Timer
{
public:
    struct Zone
    {
        int note = 0;
        juce::Point<float> centre;
        float radius = 34.0f;
        float flash = 0.0f; // glow strength: 1 right after a hit, fading toward 0
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void vorlunePadTriggered (int note, float velocity) = 0;

        /** A right-button press on a field: the note is to stop ringing. */
        virtual void vorlunePadDamped (int note) = 0;
    };

    VorlunePadComponent();
    ~VorlunePadComponent() override;

    /** Replaces the listener (null allowed); the surface never owns or deletes it. */
    void setListener (Listener* newListener) noexcept { listener = newListener; }

    /** One zone per note, in order: the first is the central zone, the rest form the ring.
        Every glow is lost. */
    void setNotes (const std::vector<int>& notes);

    const std::vector<Zone>& getZones() const noexcept { return zones; }

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The 30 Hz fade: every glow still above rest shrinks by a constant factor; repaints only
        when one did, so an idle surface draws nothing. */
    void timerCallback() override;

    static constexpr float centralRadius = 44.0f;
    static constexpr float ringZoneRadius = 34.0f;
    static constexpr float fadeFactor = 0.88f;
    static constexpr float restingFlash = 0.001f;

private:
    void triggerZone (Zone& zone, float velocity);
    void dampZone (Zone& zone);

    std::vector<Zone> zones;
    Listener* listener = nullptr; // not owned
};
