/*
 * Draws the drum as one round field per note, turns mouse presses into strikes or damps for the
 * listener, and fades the glow a strike leaves. setNotes builds the zones, updateSounds classifies
 * each one against the sample coverage, and resized gives it its place; painting, hit testing and
 * tooltips then read those same zones. A strike sets its zone's flash to 1, and the timer shrinks
 * it and asks for repaints until it rests.
 */
#include "VorlunePadComponent.h"

#include "DrumKeyboard.h"
#include "DrumLayout.h"
#include "engine/MissingNoteFill.h"
#include "engine/samples/SampleNaming.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
const juce::Colour backgroundColour { 0xff0c0f16 };
const juce::Colour bodyColour { 0xff111826 };
const juce::Colour glowColour { 0xff66d9ef };
const juce::Colour faceColour { 0xff1d2636 };
const juce::Colour bottomFaceColour { 0xff18202e };  // under the shell: a shade deeper
const juce::Colour missingFaceColour { 0xff2a1c24 }; // no samples: a dull red face
const juce::Colour missingMarkColour { 0xffe0876b };
const juce::Colour borrowedMarkColour { 0xffb8c4d6 };

constexpr float bodyMargin = 10.0f;
constexpr float glowRestAlpha = 0.2f;
constexpr float glowFlashAlpha = 0.35f;
// The softest strike the mouse can give. Velocity falls from 1 at a field's centre to 0 at its
// rim, and this floor keeps a press near the edge audible to the listener's side: at radius 44, a
// press 11 from the centre gives 0.75, while one 40 out gives 0.09 and is raised to 0.2.
constexpr float minimumVelocity = 0.2f;
constexpr float labelHalfHeight = 10.0f;
constexpr float labelFontHeight = 14.0f;
constexpr float captionFontHeight = 10.0f;
// Unlike the heights above, this is not multiplied by the layout scale: it is compared with the
// radius as laid out.
constexpr float smallestCaptionedRadius = 22.0f; // a smaller field has no room for a caption

/** The label the drum draws on a note's field: note 60 is "C3". */
juce::String labelOf (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}
} // namespace

VorlunePadComponent::VorlunePadComponent()
{
    startTimerHz (30);
}

VorlunePadComponent::~VorlunePadComponent() = default;

void VorlunePadComponent::setNotes (const std::vector<int>& notes, int numBottomNotes)
{
    zones.clear();
    zones.reserve (notes.size());
    // At least one note stays out of the bottom group, since the first is the central zone: with 9
    // notes, a request for 12 bottom notes becomes 8. An empty list gives 0.
    numBottom = juce::jlimit (0, juce::jmax (0, (int) notes.size() - 1), numBottomNotes);

    for (const auto note : notes)
    {
        Zone zone;
        zone.note = note;
        zones.push_back (zone);
    }

    // The new zones start as unknown, so the coverage kept from the last load is applied to them
    // again.
    updateSounds();
    // Called directly because the bounds have not changed, so JUCE would not call it, and the new
    // zones have no place yet.
    resized();
    repaint();
}

void VorlunePadComponent::setSampleCoverage (SampleCoverage newCoverage, bool fillMissingNotes)
{
    coverage = std::move (newCoverage);
    fillingMissingNotes = fillMissingNotes;
    updateSounds();
    repaint();
}

// Needed after a change of either the notes or the coverage, as a zone's sound depends on both.
// The borrowing test stores the source note while checking it: a negative result means there is no
// note to borrow from, and the zone ends up missing.
void VorlunePadComponent::updateSounds()
{
    const auto recorded = [this] (int n)
    { return coverage.isRecorded (n); };

    for (auto& zone : zones)
    {
        // Cleared first, so that a zone which borrowed before and is now recorded does not keep
        // its old source.
        zone.sourceNote = -1;
        if (!coverage.known)
            zone.sound = Sound::unknown;
        else if (recorded (zone.note))
            zone.sound = Sound::recorded;
        else if (fillingMissingNotes && (zone.sourceNote = MissingNoteFill::sourceNoteFor (zone.note, recorded)) >= 0)
            zone.sound = Sound::borrowed;
        else
            zone.sound = Sound::missing;
    }
}

void VorlunePadComponent::resized()
{
    // Without zones nothing is laid out, and layoutScale keeps its last value.
    if (zones.empty())
        return;

    // The bottom notes are the last in the list: 9 zones with 2 bottom notes leave 7 on top. The
    // loop below relies on the layout returning one field per zone, in the same order as the
    // zones.
    const auto numTop = (int) zones.size() - numBottom;
    const auto layout = DrumLayout::layOut (getLocalBounds().toFloat(), numTop, numBottom);
    layoutScale = layout.scale;

    for (size_t i = 0; i < zones.size(); ++i)
    {
        zones[i].centre = layout.fields[i].centre;
        zones[i].radius = layout.fields[i].radius;
        zones[i].bottom = layout.fields[i].bottom;
    }
}

void VorlunePadComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    g.setColour (bodyColour);
    g.fillEllipse (getLocalBounds().toFloat().reduced (bodyMargin));

    // Everything about a field shrinks with the drum; at full size these are the instrument's
    // own measures.
    const auto glow = DrumLayout::glowWidth * layoutScale;
    const auto labelHalf = labelHalfHeight * layoutScale;
    const juce::Font labelFont (juce::FontOptions (labelFontHeight * layoutScale, juce::Font::bold));

    for (const auto& zone : zones)
    {
        const auto x = zone.centre.x;
        const auto y = zone.centre.y;
        const auto r = zone.radius;
        const bool missing = zone.sound == Sound::missing;

        // The glow is a larger disc drawn before the face, which covers its middle and leaves a
        // ring. Its alpha is 0.2 at rest and 0.55 right after a strike; a missing note gets half
        // of that, 0.1 and 0.275.
        g.setColour (glowColour.withAlpha ((missing ? 0.5f : 1.0f) * (glowRestAlpha + glowFlashAlpha * zone.flash)));
        g.fillEllipse (x - r - glow, y - r - glow, 2.0f * (r + glow), 2.0f * (r + glow));

        g.setColour (missing ? missingFaceColour : zone.bottom ? bottomFaceColour
                                                               : faceColour);
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);

        g.setColour (juce::Colours::white.withAlpha (missing ? 0.45f : 0.9f));
        g.setFont (labelFont);
        g.drawFittedText (labelOf (zone.note),
                          juce::Rectangle<int>::leftTopRightBottom ((int) (x - r),
                                                                    (int) (y - labelHalf),
                                                                    (int) (x + r),
                                                                    (int) (y + labelHalf)),
                          juce::Justification::centred,
                          1,
                          0.0f);

        // A field the folder lacks says so under its name, where there is room: "no samples",
        // or the note it borrows ("from D2").
        if ((missing || zone.sound == Sound::borrowed) && r >= smallestCaptionedRadius)
        {
            g.setColour (missing ? missingMarkColour : borrowedMarkColour);
            g.setFont (juce::Font (juce::FontOptions (captionFontHeight * layoutScale)));
            g.drawFittedText (missing ? juce::String ("no samples") : "from " + labelOf (zone.sourceNote),
                              juce::Rectangle<int>::leftTopRightBottom ((int) (x - r), (int) (y + labelHalf), (int) (x + r), (int) (y + labelHalf + captionFontHeight * layoutScale + 2.0f)),
                              juce::Justification::centred,
                              1,
                              0.0f);
        }
        // Kept apart from the caption's condition, so that a field too small for the words is
        // still outlined as missing.
        if (missing)
        {
            g.setColour (missingMarkColour.withAlpha (0.8f));
            g.drawEllipse (x - r, y - r, 2.0f * r, 2.0f * r, 1.5f * layoutScale);
        }
    }
}

void VorlunePadComponent::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.position;

    // List order decides where fields touch: the central zone wins, then the earlier ring zone.
    for (auto& zone : zones)
    {
        const auto distance = zone.centre.getDistanceFrom (position);
        // The radius check comes first because a field of radius 0 would match a press exactly on
        // its centre, and the velocity below divides by the radius.
        if (zone.radius > 0.0f && distance <= zone.radius)
        {
            // The right button is a hand laid on the field; every other button strikes it.
            if (event.mods.isRightButtonDown())
                dampZone (zone);
            else
                triggerZone (zone, juce::jlimit (minimumVelocity, 1.0f, 1.0f - distance / zone.radius));
            // One press reaches one field at most, even where two overlap.
            return;
        }
    }
}

void VorlunePadComponent::triggerZone (Zone& zone, float velocity)
{
    zone.flash = 1.0f;

    // The zone is not used again once the listener returns, and mouseDown leaves its loop straight
    // away. Keep it so: a listener that calls setNotes from here replaces the zones, and the
    // reference would dangle.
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
            // Starting at 1, it takes 55 ticks of 0.88 to fall to 0.001 or below, about 1.8
            // seconds at 30 Hz. The flash then stays at that tiny value rather than being set to
            // 0.
            zone.flash *= fadeFactor;
            anyFading = true;
        }
    }

    if (anyFading)
        repaint();
}

juce::String VorlunePadComponent::getTooltip()
{
    const auto mouse = getMouseXYRelative().toFloat();
    // The same order and distance test as in mouseDown, so the tooltip describes the field that a
    // press would reach. Change both together.
    for (size_t i = 0; i < zones.size(); ++i)
        if (zones[i].radius > 0.0f && zones[i].centre.getDistanceFrom (mouse) <= zones[i].radius)
            return describe (zones[i], (int) i);
    return {};
}

// The position is the zone's index in the order given to setNotes, which decides its key. A
// recorded bottom note 60 at a position without a key reads "C3 (bottom note)".
juce::String VorlunePadComponent::describe (const Zone& zone, int position)
{
    auto text = labelOf (zone.note);
    if (zone.bottom)
        text << " (bottom note)";
    if (const auto key = DrumKeyboard::keyForPosition (position); key != 0)
        text << ", key " << juce::String::charToString (key);

    const auto folder = SampleNaming::folderNameForNote (zone.note);
    switch (zone.sound)
    {
        case Sound::missing:
            text << ": no samples for this note in the loaded folder (note folder " << folder << "); it is silent";
            break;
        case Sound::borrowed:
            text << ": no samples for this note in the loaded folder (note folder " << folder << "); it plays "
                 << labelOf (zone.sourceNote) << " repitched";
            break;
        // Nothing is added here: either no folder is known yet, or the note plays its own samples.
        case Sound::unknown:
        case Sound::recorded:
            break;
    }
    return text;
}
