#include "PadDriving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace testsupport;
using Point = juce::Point<float>;

namespace
{
const std::vector<int> dKurd { 50, 53, 55, 57, 60, 62, 65, 67, 69 };

// ---------------------------------------------------------------------------------------------
// Layout

struct LayoutRow
{
    const char* name;
    int width, height;
    std::vector<int> notes;
    std::vector<Point> centres; // expected, one per note
};

std::ostream& operator<< (std::ostream& os, const LayoutRow& row)
{
    return os << row.name;
}

class PadLayout : public testing::TestWithParam<LayoutRow>
{
protected:
    static void expectLayout (const VorlunePadComponent& pad, const LayoutRow& row)
    {
        const auto& zones = pad.getZones();
        ASSERT_EQ (zones.size(), row.notes.size());
        for (size_t i = 0; i < zones.size(); ++i)
        {
            SCOPED_TRACE ("zone " + std::to_string (i));
            EXPECT_EQ (zones[i].note, row.notes[i]);
            EXPECT_NEAR (zones[i].centre.x, row.centres[i].x, 1.0e-3);
            EXPECT_NEAR (zones[i].centre.y, row.centres[i].y, 1.0e-3);
            EXPECT_EQ (zones[i].radius, i == 0 ? 44.0f : 34.0f);
            EXPECT_EQ (zones[i].flash, 0.0f);
        }
    }
};
} // namespace

TEST_P (PadLayout, PlacesTheCentralZoneAndTheRingClockwiseFromTheTop)
{
    const auto& row = GetParam();

    // Notes given before the surface has a size are laid out again when it gets one...
    VorlunePadComponent notesFirst;
    notesFirst.setNotes (row.notes);
    notesFirst.setSize (row.width, row.height);
    expectLayout (notesFirst, row);

    // ...and come out the same as notes given to a surface that already has its size.
    VorlunePadComponent sizeFirst;
    sizeFirst.setSize (row.width, row.height);
    sizeFirst.setNotes (row.notes);
    expectLayout (sizeFirst, row);
}

INSTANTIATE_TEST_SUITE_P (
    Shapes, PadLayout,
    testing::Values (
        // Area 360 x 360 at (20, 20): C (200, 200), ring radius 122.4, zones 45 degrees apart.
        LayoutRow { "NineNotesSquare", 400, 400, dKurd, { { 200.0f, 200.0f }, { 200.0f, 77.6f }, { 286.5499f, 113.4501f }, { 322.4f, 200.0f }, { 286.5499f, 286.5499f }, { 200.0f, 322.4f }, { 113.4501f, 286.5499f }, { 77.6f, 200.0f }, { 113.4501f, 113.4501f } } },
        // Wider than high: the ring follows the smaller side and stays circular.
        LayoutRow { "NineNotesWide", 600, 400, dKurd, { { 300.0f, 200.0f }, { 300.0f, 77.6f }, { 386.5499f, 113.4501f }, { 422.4f, 200.0f }, { 386.5499f, 286.5499f }, { 300.0f, 322.4f }, { 213.4501f, 286.5499f }, { 177.6f, 200.0f }, { 213.4501f, 113.4501f } } },
        LayoutRow { "OneNote", 400, 400, { 62 }, { { 200.0f, 200.0f } } },
        // Area 260 x 460: C (150, 250), R = 0.34 x 260 = 88.4, the one ring zone straight above.
        LayoutRow { "TwoNotes", 300, 500, { 50, 57 }, { { 150.0f, 250.0f }, { 150.0f, 161.6f } } },
        LayoutRow { "ThreeNotesTopThenBottom", 400, 400, { 50, 57, 62 }, { { 200.0f, 200.0f }, { 200.0f, 77.6f }, { 200.0f, 322.4f } } },
        LayoutRow { "RepeatedNoteGetsTwoZones", 400, 400, { 50, 50 }, { { 200.0f, 200.0f }, { 200.0f, 77.6f } } }),
    [] (const testing::TestParamInfo<LayoutRow>& info)
    { return std::string (info.param.name); });

TEST (PadLayout, EmptyNoteListGivesNoZonesAndStrikesNothing)
{
    VorlunePadComponent pad;
    RecordingListener listener;
    pad.setListener (&listener);
    pad.setSize (400, 400);
    pad.setNotes (dKurd);
    pad.setNotes ({});
    pad.setSize (300, 300);

    EXPECT_TRUE (pad.getZones().empty());
    press (pad, { 150.0f, 150.0f });
    EXPECT_TRUE (listener.hits.empty());
}

// ---------------------------------------------------------------------------------------------
// Hit test

namespace
{
struct HitRow
{
    const char* name;
    int size; // square surface
    std::vector<int> notes;
    Point position;
    std::optional<int> note; // none: nothing struck
    float velocity = 0.0f;
};

std::ostream& operator<< (std::ostream& os, const HitRow& row)
{
    return os << row.name;
}

class PadHit : public testing::TestWithParam<HitRow>
{
};
} // namespace

TEST_P (PadHit, StrikesTheFirstZoneContainingThePress)
{
    const auto& row = GetParam();
    VorlunePadComponent pad;
    RecordingListener listener;
    pad.setListener (&listener);
    pad.setSize (row.size, row.size);
    pad.setNotes (row.notes);

    press (pad, row.position);

    if (!row.note.has_value())
    {
        EXPECT_TRUE (listener.hits.empty());
        for (const auto& zone : pad.getZones())
            EXPECT_EQ (zone.flash, 0.0f);
        return;
    }

    ASSERT_EQ (listener.hits.size(), 1u);
    EXPECT_EQ (listener.hits[0].first, *row.note);
    EXPECT_NEAR (listener.hits[0].second, row.velocity, 1.0e-4);

    // Exactly the struck zone glows.
    int glowing = 0;
    for (const auto& zone : pad.getZones())
        if (zone.flash == 1.0f)
            ++glowing;
    EXPECT_EQ (glowing, 1);
}

INSTANTIATE_TEST_SUITE_P (
    Velocities, PadHit,
    testing::Values (
        // 400 x 400, central zone at (200, 200) with radius 44.
        HitRow { "CentreGivesFullVelocity", 400, dKurd, { 200.0f, 200.0f }, 50, 1.0f },
        HitRow { "HalfRadiusGivesHalf", 400, dKurd, { 222.0f, 200.0f }, 50, 0.5f },
        HitRow { "EightTenthsOfRadiusGivesFloor", 400, dKurd, { 200.0f, 164.8f }, 50, 0.2f },
        HitRow { "BeyondEightTenthsIsHeldAtFloor", 400, dKurd, { 160.0f, 200.0f }, 50, 0.2f },
        HitRow { "ExactlyOnTheEdgeStillStrikes", 400, dKurd, { 244.0f, 200.0f }, 50, 0.2f },
        HitRow { "JustOutsideTheEdgeStrikesNothing", 400, dKurd, { 244.01f, 200.0f }, std::nullopt },
        HitRow { "GlowBandIsNotPartOfTheZone", 400, dKurd, { 200.0f, 250.0f }, std::nullopt },
        HitRow { "CornerStrikesNothing", 400, dKurd, { 1.0f, 1.0f }, std::nullopt },
        HitRow { "RingZoneOneCentre", 400, dKurd, { 200.0f, 77.6f }, 53, 1.0f },
        HitRow { "RingZoneThreeHalfRadius", 400, dKurd, { 339.4f, 200.0f }, 57, 0.5f },
        HitRow { "RingZoneEightNearItsCentre", 400, dKurd, { 113.45f, 113.45f }, 69, 1.0f }),
    [] (const testing::TestParamInfo<HitRow>& info)
    { return std::string (info.param.name); });

// On 120 x 120 the instrument's own ring (radius 27.2) would crowd its 34-pixel fields on top of
// each other and of the ding: the ring widens until its fields stand 8 pixels apart (radius
// 38 / sin 22.5 degrees = 99.298) and the drum, glows included, shrinks to fit the surface
// (scale 60 / 141.298 = 0.42464): C (60, 60), ring zone 1 at (60, 17.835) with radius 14.438,
// the ding's radius 18.684.
INSTANTIATE_TEST_SUITE_P (
    SmallSurfaces, PadHit,
    testing::Values (
        HitRow { "WhereTheDingOnceOverlappedTheRingZoneOneStrikesIt", 120, dKurd, { 60.0f, 20.0f }, 53, 0.8500f },
        HitRow { "DingCentre", 120, dKurd, { 60.0f, 60.0f }, 50, 1.0f },
        HitRow { "DingNearItsEdge", 120, dKurd, { 78.5f, 60.0f }, 50, 0.2f },
        HitRow { "BetweenDingAndRingNothing", 120, dKurd, { 60.0f, 36.0f }, std::nullopt },
        // 40 x 40 leaves no layout area: the drum sits at the surface's centre, shrunk to fit.
        HitRow { "NoLayoutAreaTheDrumShrinksToTheSurface", 40, dKurd, { 20.0f, 20.0f }, 50, 1.0f },
        HitRow { "NoLayoutAreaOutsideTheTinyDing", 40, dKurd, { 20.0f, 28.0f }, std::nullopt }),
    [] (const testing::TestParamInfo<HitRow>& info)
    { return std::string (info.param.name); });

TEST (PadLayout, ASmallSurfaceShrinksTheDrumInsteadOfOverlappingItsFields)
{
    VorlunePadComponent pad;
    pad.setSize (120, 120);
    pad.setNotes (dKurd);
    EXPECT_NEAR (pad.getLayoutScale(), 0.42464f, 1.0e-4);
    const auto& zones = pad.getZones();
    EXPECT_NEAR (zones[0].radius, 18.684f, 1.0e-3);
    EXPECT_NEAR (zones[1].radius, 14.438f, 1.0e-3);
    EXPECT_NEAR (zones[1].centre.x, 60.0f, 1.0e-3);
    EXPECT_NEAR (zones[1].centre.y, 17.835f, 1.0e-3);

    // No size at all: every field sits at the surface's centre, with no radius.
    VorlunePadComponent unsized;
    unsized.setNotes ({ 50, 53, 55 });
    for (const auto& zone : unsized.getZones())
    {
        EXPECT_EQ (zone.centre, Point (0.0f, 0.0f));
        EXPECT_EQ (zone.radius, 0.0f);
    }
}

TEST (PadHit, AStrikeWithoutListenerStillGlows)
{
    VorlunePadComponent pad;
    pad.setSize (400, 400);
    pad.setNotes (dKurd);
    press (pad, { 200.0f, 200.0f });
    EXPECT_EQ (pad.getZones()[0].flash, 1.0f);
}

// The right button lays a hand on a field: a damp instead of a hit, and the field's glow goes
// out. The other buttons strike as the main one does.
namespace
{
struct ButtonRow
{
    const char* name;
    int buttons;
    Point position;
    bool strikes;
    std::optional<int> damps;
};

std::ostream& operator<< (std::ostream& os, const ButtonRow& row)
{
    return os << row.name;
}

class PadButtons : public testing::TestWithParam<ButtonRow>
{
};
} // namespace

TEST_P (PadButtons, TheRightButtonDampsTheFieldAndEveryOtherStrikesIt)
{
    const auto& row = GetParam();
    VorlunePadComponent pad;
    RecordingListener listener;
    pad.setListener (&listener);
    pad.setSize (400, 400);
    pad.setNotes (dKurd);

    // Every field rings before the press.
    for (const auto& zone : std::vector<VorlunePadComponent::Zone> (pad.getZones()))
        press (pad, zone.centre);
    listener.hits.clear();

    press (pad, row.position, row.buttons);

    EXPECT_EQ (listener.hits.size(), row.strikes ? 1u : 0u);
    EXPECT_EQ (listener.damps, row.damps.has_value() ? std::vector<int> { *row.damps } : std::vector<int> {});
    for (const auto& zone : pad.getZones())
        EXPECT_EQ (zone.flash, row.damps == zone.note ? 0.0f : 1.0f) << zone.note;
}

INSTANTIATE_TEST_SUITE_P (
    Buttons, PadButtons,
    testing::Values (ButtonRow { "LeftStrikes", juce::ModifierKeys::leftButtonModifier, { 200.0f, 200.0f }, true, std::nullopt },
                     ButtonRow { "MiddleStrikes", juce::ModifierKeys::middleButtonModifier, { 200.0f, 200.0f }, true, std::nullopt },
                     ButtonRow { "RightDampsTheCentralField", juce::ModifierKeys::rightButtonModifier, { 200.0f, 200.0f }, false, 50 },
                     ButtonRow { "RightDampsARingFieldAtItsEdge", juce::ModifierKeys::rightButtonModifier, { 200.0f, 77.6f - 34.0f }, false, 53 },
                     ButtonRow { "RightWithShiftStillDamps", juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier, { 339.4f, 200.0f }, false, 57 },
                     ButtonRow { "RightOutsideEveryFieldDoesNothing", juce::ModifierKeys::rightButtonModifier, { 1.0f, 1.0f }, false, std::nullopt }),
    [] (const testing::TestParamInfo<ButtonRow>& info)
    { return std::string (info.param.name); });

// ---------------------------------------------------------------------------------------------
// Glow and fade

namespace
{
class PadGlow : public testing::Test
{
protected:
    void SetUp() override
    {
        pad.setSize (400, 400);
        pad.setNotes (dKurd);
        pad.setVisible (true);
        pad.setCachedComponentImage (new RepaintCounter (repaints));
        // The ticks are driven by hand; a real one arriving mid-test would skew the counts.
        pad.stopTimer();
        repaints = 0;
    }

    VorlunePadComponent pad;
    int repaints = 0;
};
} // namespace

TEST (PadTimer, RunsAtThirtyHertzFromConstruction)
{
    VorlunePadComponent pad;
    EXPECT_TRUE (pad.isTimerRunning());
    EXPECT_EQ (pad.getTimerInterval(), 1000 / 30);
}

TEST_F (PadGlow, IdleSurfaceNeverRepaints)
{
    for (int tick = 0; tick < 10; ++tick)
        pad.timerCallback();
    EXPECT_EQ (repaints, 0);
}

TEST_F (PadGlow, StruckZoneFadesByTheFactorEachTickAndRepaintsOnlyWhileFading)
{
    press (pad, { 200.0f, 200.0f });
    EXPECT_EQ (repaints, 1);
    EXPECT_EQ (pad.getZones()[0].flash, 1.0f);

    float expected = 1.0f;
    for (int tick = 1; tick <= 55; ++tick)
    {
        pad.timerCallback();
        expected *= 0.88f;
        ASSERT_FLOAT_EQ (pad.getZones()[0].flash, expected) << "tick " << tick;
        ASSERT_EQ (repaints, 1 + tick) << "tick " << tick;
    }

    // After 55 ticks (about 1.8 s) the glow is at rest: a small remainder, never reset to 0,
    // and no more drawing.
    const auto rest = pad.getZones()[0].flash;
    EXPECT_LE (rest, 0.001f);
    EXPECT_GT (rest, 0.0008f);
    for (int tick = 0; tick < 30; ++tick)
        pad.timerCallback();
    EXPECT_EQ (pad.getZones()[0].flash, rest);
    EXPECT_EQ (repaints, 56);

    for (size_t i = 1; i < pad.getZones().size(); ++i)
        EXPECT_EQ (pad.getZones()[i].flash, 0.0f);
}

TEST_F (PadGlow, EachZoneFadesOnItsOwnClock)
{
    press (pad, { 200.0f, 200.0f });
    for (int tick = 0; tick < 10; ++tick)
        pad.timerCallback();
    press (pad, { 200.0f, 77.6f });
    pad.timerCallback();

    EXPECT_FLOAT_EQ (pad.getZones()[0].flash, std::pow (0.88f, 11.0f));
    EXPECT_FLOAT_EQ (pad.getZones()[1].flash, 0.88f);

    // A second strike on a fading zone lights it fully again.
    press (pad, { 200.0f, 200.0f });
    EXPECT_EQ (pad.getZones()[0].flash, 1.0f);
}

TEST_F (PadGlow, NewNoteListPutsOutEveryGlow)
{
    press (pad, { 200.0f, 200.0f });
    pad.timerCallback();
    pad.setNotes ({ 50, 51, 54 });
    for (const auto& zone : pad.getZones())
        EXPECT_EQ (zone.flash, 0.0f);

    const auto before = repaints;
    pad.timerCallback();
    EXPECT_EQ (repaints, before);
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace
{
juce::Image snapshot (VorlunePadComponent& pad)
{
    return pad.createComponentSnapshot (pad.getLocalBounds(), true, 1.0f);
}

/** Colour of a source drawn with the given alpha over an opaque destination. */
juce::Colour over (juce::Colour destination, juce::Colour source, float alpha)
{
    return destination.interpolatedWith (source, alpha);
}

void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true);
    EXPECT_EQ (actual.getAlpha(), 255);
}

const juce::Colour background { 0xff0c0f16 };
const juce::Colour body { 0xff111826 };
const juce::Colour glow { 0xff66d9ef };
const juce::Colour face { 0xff1d2636 };

struct GlowRow
{
    int ticks;
    float alpha; // 0.2 + 0.35 x 0.88^ticks
};

class PadGlowDrawing : public testing::TestWithParam<GlowRow>
{
};
} // namespace

TEST (PadDrawing, BackgroundBodyFaceAndRestingGlow)
{
    VorlunePadComponent pad;
    pad.setSize (400, 400);
    pad.setNotes (dKurd);
    const auto image = snapshot (pad);

    expectColourNear (image.getPixelAt (2, 2), background);
    expectColourNear (image.getPixelAt (200, 5), background); // outside the body, inset 10
    expectColourNear (image.getPixelAt (200, 15), body);
    expectColourNear (image.getPixelAt (30, 200), body);
    expectColourNear (image.getPixelAt (200, 230), face); // below the central label
    // Glow band of the central zone and of ring zone 3, at rest.
    expectColourNear (image.getPixelAt (248, 200), over (body, glow, 0.2f));
    expectColourNear (image.getPixelAt (322, 160), over (body, glow, 0.2f));
}

TEST (PadDrawing, NotSquareGivesAnEllipticBody)
{
    VorlunePadComponent pad;
    pad.setSize (600, 300);
    const auto image = snapshot (pad);
    expectColourNear (image.getPixelAt (300, 15), body);
    expectColourNear (image.getPixelAt (15, 150), body);
    expectColourNear (image.getPixelAt (40, 30), background); // near the corner, outside the ellipse
}

TEST_P (PadGlowDrawing, GlowAlphaFollowsTheFlash)
{
    VorlunePadComponent pad;
    pad.setSize (400, 400);
    pad.setNotes (dKurd);
    pad.stopTimer(); // only the ticks below
    press (pad, { 200.0f, 200.0f });
    for (int tick = 0; tick < GetParam().ticks; ++tick)
        pad.timerCallback();

    const auto image = snapshot (pad);
    expectColourNear (image.getPixelAt (248, 200), over (body, glow, GetParam().alpha));
    expectColourNear (image.getPixelAt (200, 150), over (body, glow, GetParam().alpha));
    // Unstruck ring zone 3 keeps the resting glow.
    expectColourNear (image.getPixelAt (322, 160), over (body, glow, 0.2f));
}

INSTANTIATE_TEST_SUITE_P (Ticks,
                          PadGlowDrawing,
                          testing::Values (GlowRow { 0, 0.55f }, GlowRow { 1, 0.508f }, GlowRow { 10, 0.29747f }, GlowRow { 55, 0.20031f }),
                          [] (const testing::TestParamInfo<GlowRow>& info)
                          { return "AfterTicks" + std::to_string (info.param.ticks); });

// The label is checked by painting the expected text over an erased copy of the surface's own
// drawing: the two images agree only when the surface drew exactly that text.
namespace
{
struct LabelRow
{
    int note;
    const char* text;
    const char* wrongText; // a plausible mistake: a flat, or the folder octave
};

std::ostream& operator<< (std::ostream& os, const LabelRow& row)
{
    return os << row.text;
}

class PadLabel : public testing::TestWithParam<LabelRow>
{
};

juce::Image withLabelRedrawn (const juce::Image& drawn, const juce::String& text)
{
    auto copy = drawn.createCopy();
    juce::Graphics g (copy);
    // The central zone of a 200 x 200 surface: centre (100, 100), radius 44.
    g.setColour (face);
    g.fillRect (64, 90, 72, 20);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.setFont (juce::Font (juce::FontOptions (14.0f, juce::Font::bold)));
    g.drawFittedText (text, juce::Rectangle<int>::leftTopRightBottom (56, 90, 144, 110), juce::Justification::centred, 1, 0.0f);
    return copy;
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

TEST_P (PadLabel, ShowsTheNoteNameWithSharpsAndMiddleCInOctaveThree)
{
    VorlunePadComponent pad;
    pad.setSize (200, 200);
    pad.setNotes ({ GetParam().note });
    const auto drawn = snapshot (pad);

    EXPECT_EQ (differingPixels (drawn, withLabelRedrawn (drawn, GetParam().text)), 0);
    EXPECT_GT (differingPixels (drawn, withLabelRedrawn (drawn, GetParam().wrongText)), 0);
}

INSTANTIATE_TEST_SUITE_P (Notes, PadLabel, testing::Values (LabelRow { 50, "D2", "D3" }, LabelRow { 51, "D#2", "Eb2" }, LabelRow { 60, "C3", "C4" }, LabelRow { 61, "C#3", "Db3" }, LabelRow { 70, "A#3", "Bb3" }, LabelRow { 66, "F#3", "Gb3" }),
                          [] (const testing::TestParamInfo<LabelRow>& info)
                          { return "Note" + std::to_string (info.param.note); });
