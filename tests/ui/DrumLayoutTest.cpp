// The drum's fields for 8 to 21 notes, bottom notes included: never overlapping, always inside
// the play surface, each struck at its centre; and a nine-note scale laid out and drawn exactly
// as the instrument always drew it.

#include "ui/DrumLayout.h"
#include "PadDriving.h"
#include "engine/scales/ScaleFile.h"
#include "engine/scales/ScaleLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;
using Point = juce::Point<float>;

namespace
{
struct ScaleRow
{
    const char* name;
    const char* notes; // as a scale file writes them
};

std::ostream& operator<< (std::ostream& os, const ScaleRow& row)
{
    return os << row.name;
}

ScalePreset scaleOf (const ScaleRow& row)
{
    const auto reading = ScaleFile::parseNotes (row.name, row.notes);
    EXPECT_TRUE (reading.ok) << reading.problem;
    return reading.scale;
}

// 8, 9, 10, 12, 15 and 21 notes, with and without bottom notes.
const std::vector<ScaleRow> scales {
    { "Eight", "D3 A3 Bb3 C4 D4 E4 F4 A4" },
    { "Nine", "D3 F3 G3 A3 C4 D4 F4 G4 A4" },
    { "NineWithTwoBottom", "D3 A3 Bb3 C4 D4 E4 F4 G4 A4 (E3 F3)" },
    { "Ten", "D3 A3 Bb3 C4 D4 E4 F4 G4 A4 C5" },
    { "Twelve", "D3 A3 Bb3 C4 D4 E4 F4 G4 A4 C5 (E3 F3)" },
    { "Fifteen", "D3 A3 B3 C#4 D4 E4 F#4 G4 A4 B4 C#5 D5 (E3 F#3 G3)" },
    { "EighteenLowPygmy", "F3 G3 Ab3 C4 Eb4 F4 G4 Ab4 C5 Eb5 F5 G5 (C3 Db3 Eb3 Bb3 Db4 Ab5)" },
    { "TwentyOneTop", "C3 C#3 D3 D#3 E3 F3 F#3 G3 G#3 A3 A#3 B3 C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4" },
    { "TwentyOneNineAndTwelveBottom", "C3 C#3 D3 D#3 E3 F3 F#3 G3 G#3 (A3 A#3 B3 C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4)" },
    { "TwentyOneDingAndTwentyBottom", "C3 (C#3 D3 D#3 E3 F3 F#3 G3 G#3 A3 A#3 B3 C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4)" },
};

/** Play surfaces: the standalone's at its default window (1100 x 760), the editor's at its
    smallest (200 x 100, which leaves the drum no height at all), and sizes between, wide and
    tall. */
const std::vector<juce::Point<int>> surfaces { { 1024, 564 }, { 524, 204 }, { 224, 104 }, { 124, 0 }, { 300, 700 }, { 80, 80 } };

/** Every pair of fields apart by at least the gap (shrunk with the drum), every field with its
    glow inside the surface. */
void expectFieldsApartAndInside (const VorlunePadComponent& pad, const std::string& where)
{
    const auto& zones = pad.getZones();
    const auto bounds = pad.getLocalBounds().toFloat();
    const auto scale = pad.getLayoutScale();
    constexpr float tolerance = 1.0e-3f;

    for (size_t i = 0; i < zones.size(); ++i)
    {
        const auto& a = zones[i];
        const auto glow = DrumLayout::glowWidth * scale;
        EXPECT_GE (a.centre.x - a.radius - glow, bounds.getX() - tolerance) << where << ", zone " << i;
        EXPECT_LE (a.centre.x + a.radius + glow, bounds.getRight() + tolerance) << where << ", zone " << i;
        EXPECT_GE (a.centre.y - a.radius - glow, bounds.getY() - tolerance) << where << ", zone " << i;
        EXPECT_LE (a.centre.y + a.radius + glow, bounds.getBottom() + tolerance) << where << ", zone " << i;

        for (size_t j = i + 1; j < zones.size(); ++j)
        {
            const auto& b = zones[j];
            EXPECT_GE (a.centre.getDistanceFrom (b.centre), a.radius + b.radius + DrumLayout::fieldGap * scale - tolerance)
                << where << ", zones " << i << " and " << j;
        }
    }
}

class DrumGeometry : public testing::TestWithParam<ScaleRow>
{
};
} // namespace

TEST_P (DrumGeometry, FieldsNeverOverlapStayInsideAndPlayTheirNoteWhereStruck)
{
    const auto scale = scaleOf (GetParam());
    const auto notes = scale.toMidiNotes();

    for (const auto size : surfaces)
    {
        const auto where = std::to_string (size.x) + "x" + std::to_string (size.y);
        VorlunePadComponent pad;
        RecordingListener listener;
        pad.setListener (&listener);
        pad.setSize (size.x, size.y);
        pad.setNotes (notes, scale.bottomNotes);

        const auto& zones = pad.getZones();
        ASSERT_EQ (zones.size(), notes.size());
        expectFieldsApartAndInside (pad, where);

        for (size_t i = 0; i < zones.size(); ++i)
        {
            EXPECT_EQ (zones[i].bottom, scale.isBottomNote ((int) i)) << where << ", zone " << i;
            // Bottom fields are smaller than the ring's, and lie outside it.
            if (zones[i].bottom && scale.getNumTopNotes() > 1)
            {
                EXPECT_LT (zones[i].radius, zones[1].radius + 1.0e-4f);
                EXPECT_GE (zones[i].centre.getDistanceFrom (zones[0].centre), zones[1].centre.getDistanceFrom (zones[0].centre)) << where;
            }

            listener.hits.clear();
            press (pad, zones[i].centre);
            if (zones[i].radius > 0.0f)
            {
                ASSERT_EQ (listener.hits.size(), 1u) << where << ", zone " << i;
                EXPECT_EQ (listener.hits[0].first, notes[i]) << where << ", zone " << i;
                EXPECT_EQ (listener.hits[0].second, 1.0f);
            }
            else
            {
                EXPECT_TRUE (listener.hits.empty()) << where << ": a field of no size is never struck";
            }
        }

        // The default window has room for every one of these drums at full size.
        if (size == juce::Point<int> (1024, 564))
        {
            EXPECT_GT (pad.getLayoutScale(), 0.95f) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, DrumGeometry, testing::ValuesIn (scales), [] (const testing::TestParamInfo<ScaleRow>& info)
                          { return std::string (info.param.name); });

TEST (DrumGeometry, EveryBuiltInScaleAtEverySizeKeepsItsFieldsApartAndInside)
{
    for (const auto& scale : ScaleLibrary::getScales())
    {
        VorlunePadComponent pad;
        pad.setNotes (scale.toMidiNotes(), scale.bottomNotes);
        for (int width = 0; width <= 1300; width += 113)
            for (int height = 0; height <= 900; height += 97)
            {
                pad.setSize (width, height);
                expectFieldsApartAndInside (pad, scale.name.toStdString() + " at " + std::to_string (width) + "x" + std::to_string (height));
                if (HasFailure())
                    return;
            }
    }
}

TEST (DrumGeometry, BottomNotesSitOnTheSidesWithTheMostRoom)
{
    const auto scale = scaleOf (scales[4]); // twelve: bottom E3 and F3
    VorlunePadComponent wide, tall;
    wide.setSize (1024, 564);
    tall.setSize (400, 800);
    for (auto* pad : { &wide, &tall })
        pad->setNotes (scale.toMidiNotes(), scale.bottomNotes);

    // Wide: the first bottom note right of the ring, the second left of it, level with the ding.
    const auto& w = wide.getZones();
    EXPECT_GT (w[10].centre.x, w[0].centre.x + 200.0f);
    EXPECT_LT (w[11].centre.x, w[0].centre.x - 200.0f);
    EXPECT_NEAR (w[10].centre.y, w[0].centre.y, 1.0e-3);
    EXPECT_NEAR (w[11].centre.y, w[0].centre.y, 1.0e-3);
    EXPECT_EQ (w[10].radius, DrumLayout::bottomFieldRadius);

    // Tall: below the ring, then above it.
    const auto& t = tall.getZones();
    EXPECT_GT (t[10].centre.y, t[0].centre.y + 150.0f);
    EXPECT_LT (t[11].centre.y, t[0].centre.y - 150.0f);
}

// ---------------------------------------------------------------------------------------------
// A nine-note scale, as the instrument always drew it.

namespace
{
/** The drum with nine notes or fewer, drawn as the instrument's own drawing rules lay down:
    background, body, and per zone its glow, face and label, the ring of 0.34 times the smaller
    side of the area at 20 pixels in, the zones 44 and 34 pixels wide, clockwise from the top. */
juce::Image drawnAsAlways (int width, int height, const std::vector<int>& notes)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff0c0f16));
    g.setColour (juce::Colour (0xff111826));
    g.fillEllipse (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (10.0f));

    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (20.0f);
    const auto ring = 0.34f * juce::jmin (area.getWidth(), area.getHeight());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        auto centre = area.getCentre();
        if (i > 0)
        {
            const auto angle = (float) (i - 1) / (float) (notes.size() - 1) * 6.2831855f - 1.5707964f;
            centre += Point (ring * std::cos (angle), ring * std::sin (angle));
        }
        const auto r = i == 0 ? 44.0f : 34.0f;
        g.setColour (juce::Colour (0xff66d9ef).withAlpha (0.2f));
        g.fillEllipse (centre.x - r - 8.0f, centre.y - r - 8.0f, 2.0f * (r + 8.0f), 2.0f * (r + 8.0f));
        g.setColour (juce::Colour (0xff1d2636));
        g.fillEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.setFont (juce::Font (juce::FontOptions (14.0f, juce::Font::bold)));
        g.drawFittedText (juce::MidiMessage::getMidiNoteName (notes[i], true, true, 3),
                          juce::Rectangle<int>::leftTopRightBottom ((int) (centre.x - r), (int) (centre.y - 10.0f), (int) (centre.x + r), (int) (centre.y + 10.0f)),
                          juce::Justification::centred, 1, 0.0f);
    }
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}
} // namespace

TEST (DrumDrawing, ANineNoteScaleDrawsExactlyAsAlwaysAndSoDoesAFolderThatHasAllItsNotes)
{
    for (int id = 0; id < ScaleLibrary::numInstrumentScales; ++id)
    {
        const auto notes = ScaleLibrary::findById (id)->toMidiNotes();
        for (const auto size : { juce::Point<int> (1024, 564), juce::Point<int> (400, 400), juce::Point<int> (340, 500) })
        {
            VorlunePadComponent pad;
            pad.setSize (size.x, size.y);
            pad.setNotes (notes);
            const auto expected = drawnAsAlways (size.x, size.y, notes);
            EXPECT_EQ (differingPixels (pad.createComponentSnapshot (pad.getLocalBounds(), true, 1.0f), expected), 0)
                << "scale " << id << " at " << size.x << "x" << size.y;

            // A loaded folder with every note of the scale changes nothing in the drawing.
            pad.setSampleCoverage ({ true, { notes.begin(), notes.end() } }, false);
            EXPECT_EQ (differingPixels (pad.createComponentSnapshot (pad.getLocalBounds(), true, 1.0f), expected), 0);
        }
    }
}

TEST (DrumDrawing, AFieldWhoseNoteHasNoSamplesShowsItBeforeItIsStruck)
{
    const std::vector<int> notes { 50, 53, 55, 57, 60, 62, 65, 67, 69 };
    VorlunePadComponent pad;
    pad.setSize (400, 400);
    pad.setNotes (notes);
    const auto before = pad.createComponentSnapshot (pad.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (pad.getZones()[2].sound, VorlunePadComponent::Sound::unknown);

    // The folder lacks G2 (note 55): its field looks different, the others as they were, and its
    // tooltip says which note is missing and where its samples would go.
    std::set<int> recorded (notes.begin(), notes.end());
    recorded.erase (55);
    pad.setSampleCoverage ({ true, recorded }, false);
    const auto after = pad.createComponentSnapshot (pad.getLocalBounds(), true, 1.0f);

    const auto& zone = pad.getZones()[2];
    EXPECT_EQ (zone.sound, VorlunePadComponent::Sound::missing);
    const auto face = zone.centre + Point (0.0f, 20.0f);
    EXPECT_NE (after.getPixelAt ((int) face.x, (int) face.y), before.getPixelAt ((int) face.x, (int) face.y));
    const auto otherFace = pad.getZones()[3].centre + Point (0.0f, 20.0f);
    EXPECT_EQ (after.getPixelAt ((int) otherFace.x, (int) otherFace.y), before.getPixelAt ((int) otherFace.x, (int) otherFace.y));
    EXPECT_EQ (VorlunePadComponent::describe (zone, 2), "G2, key d: no samples for this note in the loaded folder (note folder G3); it is silent");

    // Filling missing notes: neither F#2 nor G#2 is there; F2 and A2 are two away, and the lower,
    // F2, plays for it.
    pad.setSampleCoverage ({ true, recorded }, true);
    EXPECT_EQ (pad.getZones()[2].sound, VorlunePadComponent::Sound::borrowed);
    EXPECT_EQ (pad.getZones()[2].sourceNote, 53);
    EXPECT_EQ (VorlunePadComponent::describe (pad.getZones()[2], 2),
               "G2, key d: no samples for this note in the loaded folder (note folder G3); it plays F2 repitched");

    // Bottom notes say so, and the keys beyond l are named.
    VorlunePadComponent twelve;
    twelve.setNotes ({ 50, 57, 58, 60, 62, 64, 65, 67, 69, 72, 52, 53 }, 2);
    EXPECT_EQ (VorlunePadComponent::describe (twelve.getZones()[11], 11), "F2 (bottom note), key e");
}
