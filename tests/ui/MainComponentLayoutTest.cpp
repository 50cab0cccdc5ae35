#include "engine/scales/ScaleLibrary.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
using Bounds = juce::Rectangle<int>;

/** The screen's children in stacking order: play surface, Volume, Reverb, Tone, scale box,
    status label, button, and the "Note-off damps" switch. */
struct Children
{
    explicit Children (MainComponent& screen)
    {
        for (auto* child : screen.getChildren())
            all.push_back (child);
    }

    Bounds operator[] (size_t i) const { return all.at (i)->getBounds(); }
    std::vector<juce::Component*> all;
};

struct LayoutRow
{
    int width, height;
    Bounds button, scaleBox, label, volume, reverb, tone, playArea;
    Bounds transpose, tuning, fill, noteOffDamps; // the column at the strip's right end, rows 0 to 3
};

class MainComponentLayout : public testing::TestWithParam<LayoutRow>
{
};
} // namespace

TEST (MainComponent, BuildsTheControlStripWithItsStartValues)
{
    MainComponent screen;
    Children children (screen);
    ASSERT_EQ (children.all.size(), 11u); // the instrument's own seven, then the column's four

    EXPECT_NE (dynamic_cast<VorlunePadComponent*> (children.all[0]), nullptr);

    const std::pair<const char*, double> knobs[] { { "Volume", 0.85 }, { "Reverb", 0.25 }, { "Tone", 0.55 } };
    for (size_t i = 0; i < 3; ++i)
    {
        auto* slider = dynamic_cast<juce::Slider*> (children.all[i + 1]);
        ASSERT_NE (slider, nullptr);
        EXPECT_EQ (slider->getName(), juce::String (knobs[i].first));
        EXPECT_DOUBLE_EQ (slider->getValue(), knobs[i].second);
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_DOUBLE_EQ (slider->getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (slider->getMaximum(), 1.0);
        EXPECT_DOUBLE_EQ (slider->getInterval(), 0.001);

        // A typed value is limited to the range and rounded to the step.
        slider->setValue (1.7, juce::dontSendNotification);
        EXPECT_DOUBLE_EQ (slider->getValue(), 1.0);
        slider->setValue (0.12345, juce::dontSendNotification);
        EXPECT_NEAR (slider->getValue(), 0.123, 1e-12);
    }

    // The instrument's four scales first, as items 1 to 4, then the rest of the built-in library.
    auto* box = dynamic_cast<juce::ComboBox*> (children.all[4]);
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getNumItems(), (int) ScaleLibrary::getScales().size());
    const char* names[] { "D Kurd", "Celtic", "Integral", "Hijaz" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (box->getItemText (i), juce::String (names[i]));
        EXPECT_EQ (box->getItemId (i), i + 1);
    }
    EXPECT_EQ (box->getSelectedItemIndex(), 0);

    auto* label = dynamic_cast<juce::Label*> (children.all[5]);
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (label->getText().startsWith ("MIDI: "));
    EXPECT_NE (label->getText(), juce::String ("MIDI: searching..."));
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xff90ee90u);

    auto* button = dynamic_cast<juce::TextButton*> (children.all[6]);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), juce::String ("Load Samples"));

    // The column: Transpose at 0 and Tuning at A = 440 Hz, as bars that show their value, and
    // "Fill missing notes" and "Note-off damps" off.
    const std::tuple<const char*, double, double, double, const char*> bars[] { { "Transpose", 0.0, -12.0, 12.0, "Transpose 0" },
                                                                                { "Tuning", 440.0, 415.0, 466.0, "A = 440.0 Hz" } };
    for (size_t i = 0; i < 2; ++i)
    {
        auto* bar = dynamic_cast<juce::Slider*> (children.all[7 + i]);
        ASSERT_NE (bar, nullptr);
        const auto& [name, value, lowest, highest, text] = bars[i];
        EXPECT_EQ (bar->getName(), juce::String (name));
        EXPECT_EQ (bar->getValue(), value);
        EXPECT_EQ (bar->getMinimum(), lowest);
        EXPECT_EQ (bar->getMaximum(), highest);
        EXPECT_EQ (bar->getTextFromValue (bar->getValue()), juce::String (text));
        EXPECT_EQ (bar->getSliderStyle(), juce::Slider::LinearBar);
    }
    const std::pair<size_t, const char*> switches[] { { 9, "Fill missing notes" }, { 10, "Note-off damps" } };
    for (const auto& [index, text] : switches)
    {
        auto* toggle = dynamic_cast<juce::ToggleButton*> (children.all[index]);
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getButtonText(), juce::String (text));
        EXPECT_FALSE (toggle->getToggleState());
        EXPECT_FALSE (toggle->getWantsKeyboardFocus()) << "a click on the switch leaves the keys with the screen";
    }

    EXPECT_TRUE (screen.isOpaque());
    const auto image = screen.createComponentSnapshot ({ 0, 0, 10, 10 });
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xff090b10u);
}

TEST_P (MainComponentLayout, PlacesEveryChildFromTheSizeAlone)
{
    const auto& row = GetParam();
    MainComponent screen;
    screen.setSize (row.width, row.height);
    Children children (screen);

    EXPECT_EQ (children[0], row.playArea);
    EXPECT_EQ (children[1], row.volume);
    EXPECT_EQ (children[2], row.reverb);
    EXPECT_EQ (children[3], row.tone);
    EXPECT_EQ (children[4], row.scaleBox);
    EXPECT_EQ (children[5], row.label);
    EXPECT_EQ (children[6], row.button);
    EXPECT_EQ (children[7], row.transpose);
    EXPECT_EQ (children[8], row.tuning);
    EXPECT_EQ (children[9], row.fill);
    EXPECT_EQ (children[10], row.noteOffDamps);
}

INSTANTIATE_TEST_SUITE_P (
    Sizes, MainComponentLayout,
    testing::Values (
        // The column fills x 942 to 1082, y 26 to 130, in rows of 26.
        LayoutRow { 1100, 760, { 26, 26, 114, 104 }, { 156, 26, 164, 104 }, { 336, 26, 234, 104 }, { 584, 24, 108, 108 }, { 704, 24, 108, 108 }, { 824, 24, 108, 108 }, { 38, 158, 1024, 564 }, { 942, 26, 140, 26 }, { 942, 52, 140, 26 }, { 942, 78, 140, 26 }, { 942, 104, 140, 26 } },
        // A narrower window: the column has less width.
        LayoutRow { 1000, 760, { 26, 26, 114, 104 }, { 156, 26, 164, 104 }, { 336, 26, 234, 104 }, { 584, 24, 108, 108 }, { 704, 24, 108, 108 }, { 824, 24, 108, 108 }, { 38, 158, 924, 564 }, { 942, 26, 40, 26 }, { 942, 52, 40, 26 }, { 942, 78, 40, 26 }, { 942, 104, 40, 26 } },
        // The strip runs out after the label: the knobs and the column get no width.
        LayoutRow { 600, 400, { 26, 26, 114, 104 }, { 156, 26, 164, 104 }, { 336, 26, 234, 104 }, { 584, 24, 0, 108 }, { 588, 24, 0, 108 }, { 588, 24, 0, 108 }, { 38, 158, 524, 204 }, { 586, 26, 0, 26 }, { 586, 52, 0, 26 }, { 586, 78, 0, 26 }, { 586, 104, 0, 26 } },
        // Nothing goes negative on a tiny window.
        LayoutRow { 200, 100, { 26, 26, 114, 48 }, { 156, 26, 18, 48 }, { 190, 26, 0, 48 }, { 188, 24, 0, 52 }, { 188, 24, 0, 52 }, { 188, 24, 0, 52 }, { 38, 102, 124, 0 }, { 186, 26, 0, 12 }, { 186, 38, 0, 12 }, { 186, 50, 0, 12 }, { 186, 62, 0, 12 } }),
    [] (const testing::TestParamInfo<LayoutRow>& info)
    { return std::to_string (info.param.width) + "x" + std::to_string (info.param.height); });
