#pragma once

#include "engine/samples/SampleCoverage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

/** The drawn drum: a central tone field, a ring of fields around it and the bottom notes as
    smaller fields outside the ring (DrumLayout), one per note. A mouse press strikes the field
    under it, reports note and velocity to the listener and lets the field glow, fading over
    about two seconds; a press of the right button lays a hand on the field instead: it reports
    the damp and puts the field's glow out. Once a sample folder is loaded, a field whose note
    has no samples shows it (and says so in its tooltip) before anyone strikes it. Message
    thread only. */
class VorlunePadComponent : public juce::Component,
                            public juce::Timer,
                            public juce::TooltipClient
{
public:
    /** What a field's note sounds with, as far as the loaded folder tells. */
    enum class Sound
    {
        unknown,  // no folder loaded yet: nothing is marked
        recorded, // the folder has samples for the note
        borrowed, // none, but the nearest recorded note plays for it (filling missing notes)
        missing,  // none: the field is silent
    };

    struct Zone
    {
        int note = 0;
        juce::Point<float> centre;
        float radius = 34.0f;
        float flash = 0.0f; // glow strength: 1 right after a hit, fading toward 0
        bool bottom = false;
        Sound sound = Sound::unknown;
        int sourceNote = -1; // the note whose samples play, when borrowed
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

    /** One zone per note, in order: the first is the central zone, the rest form the ring but
        for the last numBottomNotes, which lie under the shell. Every glow is lost. */
    void setNotes (const std::vector<int>& notes, int numBottomNotes = 0);

    /** Marks the fields whose notes the loaded folder lacks, and whether they borrow a
        neighbour's samples (filling missing notes) or stay silent. */
    void setSampleCoverage (SampleCoverage newCoverage, bool fillMissingNotes);

    const std::vector<Zone>& getZones() const noexcept { return zones; }

    /** How far the drum is shrunk to fit the surface: 1 when it has room. */
    float getLayoutScale() const noexcept { return layoutScale; }

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The 30 Hz fade: every glow still above rest shrinks by a constant factor; repaints only
        when one did, so an idle surface draws nothing. */
    void timerCallback() override;

    /** The field under the mouse: its note, its key, and what the folder has for it. */
    juce::String getTooltip() override;

    /** The text of a zone's tooltip. */
    static juce::String describe (const Zone& zone, int position);

    static constexpr float centralRadius = 44.0f;
    static constexpr float ringZoneRadius = 34.0f;
    static constexpr float fadeFactor = 0.88f;
    static constexpr float restingFlash = 0.001f;

private:
    void triggerZone (Zone& zone, float velocity);
    void updateSounds();
    void dampZone (Zone& zone);

    std::vector<Zone> zones;
    int numBottom = 0;
    float layoutScale = 1.0f;
    SampleCoverage coverage;
    bool fillingMissingNotes = false;
    Listener* listener = nullptr; // not owned
};
