#include "InstrumentPanel.h"

#include "engine/InstrumentConstants.h"

namespace
{
const juce::Colour backgroundColour { 0xff090b10 };
const juce::Colour midiStatusColour { 0xff90ee90 };
} // namespace

InstrumentPanel::InstrumentPanel (const std::vector<ScalePreset>& presets, juce::NotificationType startValueNotification)
{
    setUpKnob (volumeSlider, "Volume", InstrumentConstants::defaultVolume, startValueNotification);
    setUpKnob (reverbSlider, "Reverb", InstrumentConstants::defaultReverb, startValueNotification);
    setUpKnob (toneSlider, "Tone", InstrumentConstants::defaultTone, startValueNotification);

    for (size_t i = 0; i < presets.size(); ++i)
        scaleBox.addItem (presets[i].name, (int) i + 1);
    scaleBox.setSelectedItemIndex (0, startValueNotification);

    midiStatusLabel.setText ("MIDI: searching...", juce::dontSendNotification);
    midiStatusLabel.setColour (juce::Label::textColourId, midiStatusColour);

    padComponent.addChildComponent (loadStatus);

    // A click on the switch leaves the keyboard with the owner, whose keys play and damp the
    // drum (a focused switch would answer the return key itself).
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
    slider.setValue (value, notification);
}

void InstrumentPanel::addTo (juce::Component& owner)
{
    for (auto* part : std::initializer_list<juce::Component*> { &padComponent, &volumeSlider, &reverbSlider, &toneSlider, &scaleBox, &midiStatusLabel, &loadButton, &noteOffDampsButton })
        owner.addAndMakeVisible (part);
}

juce::Rectangle<int> InstrumentPanel::playAreaFor (juce::Rectangle<int> ownerBounds)
{
    auto area = ownerBounds.reduced (18);
    area.removeFromTop (120);
    return area.reduced (20);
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

    const auto settings = strip.withTrimmedLeft (4).reduced (0, 8);
    noteOffDampsButton.setBounds (settingsRow (settings, 3));

    padComponent.setBounds (playAreaFor (ownerBounds));
    loadStatus.setBounds (padComponent.getLocalBounds());
}

juce::Rectangle<int> InstrumentPanel::settingsRow (juce::Rectangle<int> column, int row)
{
    const auto height = column.getHeight() / settingsRows;
    return column.withTrimmedTop (row * height).withHeight (height);
}

void InstrumentPanel::paintBackground (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}
