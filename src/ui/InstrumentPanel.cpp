/*
 * Sets up the panel's knobs, bars and switches, hands them to an owner as child components and
 * places them inside its bounds. The constructor gives the controls their start values; the owner
 * then calls addTo once and layOut whenever its size changes, as MainComponent does in resized().
 * No geometry is stored: layOut, playAreaFor and columnRowFor each work it out from the owner's
 * bounds, so the 18 pixel inset and the 120 pixel strip height must stay the same in all three.
 */
#include "InstrumentPanel.h"

#include "engine/InstrumentConstants.h"

namespace
{
const juce::Colour backgroundColour { 0xff090b10 };
const juce::Colour midiStatusColour { 0xff90ee90 };

/** The number in a value typed into a bar ("+3", "Transpose -2", "A = 432 Hz"). */
double numberIn (const juce::String& text)
{
    // Only digits, signs and points survive, so "A = 432 Hz" is read as 432 and "Transpose -2" as
    // -2. Text without a digit gives 0, which the slider then clips to its range.
    return text.retainCharacters ("0123456789.+-").trimCharactersAtStart ("+").getDoubleValue();
}
} // namespace

InstrumentPanel::InstrumentPanel (juce::NotificationType startValueNotification)
{
    // An owner can attach its callbacks only after this constructor has run, so a synchronous
    // notification would reach none of them.
    setUpKnob (volumeSlider, "Volume", InstrumentConstants::defaultVolume, startValueNotification);
    setUpKnob (reverbSlider, "Reverb", InstrumentConstants::defaultReverb, startValueNotification);
    setUpKnob (toneSlider, "Tone", InstrumentConstants::defaultTone, startValueNotification);

    scaleBox.setSelectedItemIndex (0, startValueNotification);

    midiStatusLabel.setText ("MIDI: searching...", juce::dontSendNotification);
    midiStatusLabel.setColour (juce::Label::textColourId, midiStatusColour);

    setUpBar (transposeSlider, "Transpose", { (double) InstrumentConstants::lowestTransposition, (double) InstrumentConstants::highestTransposition }, 1.0, 0.0);
    transposeSlider.setTooltip ("Moves the scale's notes by semitones (-12 to +12); double-click for 0");
    setUpBar (tuningSlider, "Tuning", { (double) InstrumentConstants::lowestReferencePitchHz, (double) InstrumentConstants::highestReferencePitchHz }, 0.1,
              (double) InstrumentConstants::defaultReferencePitchHz);
    tuningSlider.setTooltip ("Tuning: the pitch of A4 the drum is tuned to (415 to 466 Hz); double-click for 440 Hz");
    restoreBarTexts();

    fillButton.setTooltip ("A note without samples plays the nearest recorded note within two semitones, repitched");

    // Added without being made visible, because the overlay shows itself when it has something to
    // tell. As a child of the drum it is painted over it.
    padComponent.addChildComponent (loadStatus);

    // A click on a switch leaves the keyboard with the owner, whose keys play and damp the
    // drum (a focused switch would answer the return key itself).
    fillButton.setWantsKeyboardFocus (false);
    noteOffDampsButton.setWantsKeyboardFocus (false);
    noteOffDampsButton.setToggleState (false, juce::dontSendNotification);
    noteOffDampsButton.setTooltip ("When on, a MIDI note-off damps its note");
}

void InstrumentPanel::setUpKnob (juce::Slider& slider, const juce::String& name, double value, juce::NotificationType notification)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
    slider.setName (name);
    slider.setRange (0.0, 1.0, 0.001);
    // Set after the range, since a slider clips a value to the range it has at that moment.
    slider.setValue (value, notification);
}

void InstrumentPanel::setUpBar (juce::Slider& slider, const juce::String& name, juce::Range<double> range, double step, double value)
{
    // A bar that shows its value in words, dragged sideways or typed into.
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setName (name);
    slider.setRange (range, step);
    // No callback hears this start value; the first one it hears is a change.
    slider.setValue (value, juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, value);
}

void InstrumentPanel::restoreBarTexts()
{
    transposeSlider.textFromValueFunction = [] (double value)
    {
        // A negative number brings its own sign, so only the plus is added: 2 gives "Transpose
        // +2", -2 gives "Transpose -2" and 0 gives "Transpose 0".
        const auto semitones = juce::roundToInt (value);
        return "Transpose " + (semitones > 0 ? "+" + juce::String (semitones) : juce::String (semitones));
    };
    tuningSlider.textFromValueFunction = [] (double value)
    { return "A = " + juce::String (value, 1) + " Hz"; };

    for (auto* bar : { &transposeSlider, &tuningSlider })
    {
        bar->valueFromTextFunction = numberIn;
        // Assigning the functions does not refresh the text already on display.
        bar->updateText();
    }
}

void InstrumentPanel::addTo (juce::Component& owner)
{
    // The owner gets these as children but does not own them. The overlay is not listed because it
    // already belongs to the drum.
    for (auto* part : std::initializer_list<juce::Component*> { &padComponent, &volumeSlider, &reverbSlider, &toneSlider, &scaleBox, &midiStatusLabel, &loadButton,
                                                                &transposeSlider, &tuningSlider, &fillButton, &noteOffDampsButton })
        owner.addAndMakeVisible (part);
}

juce::Rectangle<int> InstrumentPanel::playAreaFor (juce::Rectangle<int> ownerBounds)
{
    // An owner of 1100 x 760 gives a play area of 1024 x 564 at (38, 158).
    auto area = ownerBounds.reduced (18);
    area.removeFromTop (120);
    return area.reduced (20);
}

juce::Rectangle<int> InstrumentPanel::columnRowFor (juce::Rectangle<int> ownerBounds, int row)
{
    auto strip = ownerBounds.reduced (18).removeFromTop (120);
    // These are the widths layOut hands out before the column: button, scale box, status line and
    // three knobs, 920 in all. Change them in both places. An owner 1100 wide leaves 144, so a
    // column 140 wide with rows 26 high; up to 960 wide the column has no width.
    strip.removeFromLeft (130 + 180 + 250 + 3 * 120);
    const auto column = strip.withTrimmedLeft (4).reduced (0, 8);
    const auto rowHeight = column.getHeight() / numColumnRows;
    return column.withTrimmedTop (row * rowHeight).withHeight (rowHeight);
}

void InstrumentPanel::layOut (juce::Rectangle<int> ownerBounds)
{
    auto area = ownerBounds.reduced (18);
    auto strip = area.removeFromTop (120);

    loadButton.setBounds (strip.removeFromLeft (130).reduced (8));
    scaleBox.setBounds (strip.removeFromLeft (180).reduced (8));
    midiStatusLabel.setBounds (strip.removeFromLeft (250).reduced (8));

    for (auto* knob : { &volumeSlider, &reverbSlider, &toneSlider })
        knob->setBounds (strip.removeFromLeft (120).reduced (6));

    transposeSlider.setBounds (columnRowFor (ownerBounds, transposeRow));
    tuningSlider.setBounds (columnRowFor (ownerBounds, tuningRow));
    fillButton.setBounds (columnRowFor (ownerBounds, fillRow));
    noteOffDampsButton.setBounds (columnRowFor (ownerBounds, noteOffDampsRow));

    padComponent.setBounds (playAreaFor (ownerBounds));
    // Local bounds, because the overlay is the drum's child, and taken after the drum has its new
    // size.
    loadStatus.setBounds (padComponent.getLocalBounds());
}

void InstrumentPanel::paintBackground (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}
