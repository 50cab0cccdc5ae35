#pragma once

#include "LoadStatusOverlay.h"
#include "ScaleBox.h"
#include "VorlunePadComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The instrument's face: the control strip along the top ("Load Samples", the scale selector,
    the MIDI status line, the Volume, Reverb and Tone knobs, and in the strip's right end a
    column with Transpose, Tuning, "Fill missing notes" and "Note-off damps") and the drawn drum
    below it, with the load status shown over the drum.

    The standalone's main screen and the plugin's editor each own one and add its parts as their
    own children, so that both look and lay out exactly alike; the owner wires the parts to what
    they drive. Message thread only. */
class InstrumentPanel
{
public:
    static constexpr int defaultWidth = 1100;
    static constexpr int defaultHeight = 760;

    /** The rows of the column at the strip's right end, top to bottom. */
    enum ColumnRow
    {
        transposeRow = 0,
        tuningRow = 1,
        fillRow = 2,
        noteOffDampsRow = 3, // the damping switch's
        numColumnRows = 4,
    };

    /** Sets the knobs up at their start values, Transpose at 0, Tuning at A = 440 Hz and the
        fill switch off, and selects the first scale ("D Kurd"); the knobs and the scale
        selector announce their values with the given notification. */
    explicit InstrumentPanel (juce::NotificationType startValueNotification);

    /** Adds the parts to the owner, bottom to top: the drum, Volume, Reverb, Tone, the scale
        selector, the status line and the button (the instrument's own seven), then Transpose,
        Tuning, the fill switch and the note-off switch. The overlay and the tooltips lie on the
        drum. */
    void addTo (juce::Component& owner);

    /** Lays the parts out within the owner's local bounds; any size, also a tiny one. */
    void layOut (juce::Rectangle<int> ownerBounds);

    /** Gives the Transpose and Tuning bars back their own words ("Transpose +2", "A = 432.0 Hz"),
        after something else (a parameter attachment) set its own. */
    void restoreBarTexts();

    /** The background behind the parts. */
    static void paintBackground (juce::Graphics& g);

    /** The play area for an owner of this size: where the drum goes. */
    static juce::Rectangle<int> playAreaFor (juce::Rectangle<int> ownerBounds);

    /** A row of the column at the strip's right end: what the strip leaves after the Tone knob,
        its left edge trimmed by 4 and 8 off its top and bottom, in four rows of equal height.
        It has no width when the strip has no room left. */
    static juce::Rectangle<int> columnRowFor (juce::Rectangle<int> ownerBounds, int row);

    VorlunePadComponent padComponent;
    juce::Slider volumeSlider;
    juce::Slider reverbSlider;
    juce::Slider toneSlider;
    ScaleBox scaleBox;
    juce::Label midiStatusLabel;
    juce::TextButton loadButton { "Load Samples" };
    LoadStatusOverlay loadStatus;

    juce::Slider transposeSlider;
    juce::Slider tuningSlider;
    juce::ToggleButton fillButton { "Fill missing notes" };
    juce::ToggleButton noteOffDampsButton { "Note-off damps" }; // off: note-offs are ignored

private:
    static void setUpKnob (juce::Slider& slider, const juce::String& name, double value, juce::NotificationType notification);
    static void setUpBar (juce::Slider& slider, const juce::String& name, juce::Range<double> range, double step, double value);

    juce::TooltipWindow tooltips { &padComponent, 600 };
};
