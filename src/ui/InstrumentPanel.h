#pragma once

#include "LoadStatusOverlay.h"
#include "VorlunePadComponent.h"
#include "engine/scales/ScalePresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The instrument's face: the control strip along the top ("Load Samples", the scale selector,
    the MIDI status line, the Volume, Reverb and Tone knobs, and a column of settings at its right
    end holding the "Note-off damps" switch) and the drawn drum below it, with the load status
    shown over the drum.

    The standalone's main screen and the plugin's editor each own one and add its parts as their
    own children, so that both look and lay out exactly alike; the owner wires the parts to what
    they drive. Message thread only. */
class InstrumentPanel
{
public:
    static constexpr int defaultWidth = 1100;
    static constexpr int defaultHeight = 760;

    /** Sets the knobs up at their start values and fills the scale selector with the presets,
        the first selected; both announce their values with the given notification. */
    InstrumentPanel (const std::vector<ScalePreset>& presets, juce::NotificationType startValueNotification);

    /** Adds the parts to the owner, bottom to top: the drum, Volume, Reverb, Tone, the scale
        selector, the status line, the button and the switch. The overlay lies on the drum. */
    void addTo (juce::Component& owner);

    /** Lays the parts out within the owner's local bounds; any size, also a tiny one. */
    void layOut (juce::Rectangle<int> ownerBounds);

    /** The background behind the parts. */
    static void paintBackground (juce::Graphics& g);

    /** The play area for an owner of this size: where the drum goes. */
    static juce::Rectangle<int> playAreaFor (juce::Rectangle<int> ownerBounds);

    /** The column of settings at the strip's right end, what the knobs leave of it (its left
        edge trimmed by 4, 8 off top and bottom; no width once the knobs take everything), and
        its rows: four of equal height, counted from the top. */
    static constexpr int settingsRows = 4;
    static juce::Rectangle<int> settingsRow (juce::Rectangle<int> column, int row);

    VorlunePadComponent padComponent;
    juce::Slider volumeSlider;
    juce::Slider reverbSlider;
    juce::Slider toneSlider;
    juce::ComboBox scaleBox;
    juce::Label midiStatusLabel;
    juce::TextButton loadButton { "Load Samples" };
    juce::ToggleButton noteOffDampsButton { "Note-off damps" }; // off: note-offs are ignored
    LoadStatusOverlay loadStatus;

private:
    static void setUpKnob (juce::Slider& slider, const juce::String& name, double value, juce::NotificationType notification);
};
