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
    Bounds noteOffDamps; // the last of four rows at the strip's right end
};

class MainComponentLayout : public testing::TestWithParam<LayoutRow>
{
};
} // namespace

TEST (MainComponent, BuildsTheControlStripWithItsStartValues)
{
    MainComponent screen;
    Children children (screen);
    ASSERT_EQ (children.all.size(), 8u);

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

    auto* box = dynamic_cast<juce::ComboBox*> (children.all[4]);
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getNumItems(), 4);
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

    auto* noteOffDamps = dynamic_cast<juce::ToggleButton*> (children.all[7]);
    ASSERT_NE (noteOffDamps, nullptr);
    EXPECT_EQ (noteOffDamps->getButtonText(), juce::String ("Note-off damps"));
    EXPECT_FALSE (noteOffDamps->getToggleState());
    EXPECT_FALSE (noteOffDamps->getWantsKeyboardFocus()) << "a click on the switch leaves the keys with the screen";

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
    EXPECT_EQ (children[7], row.noteOffDamps);
}

INSTANTIATE_TEST_SUITE_P (
    Sizes, MainComponentLayout,
    testing::Values (
        LayoutRow { 1100, 760, { 26, 26, 114, 104 }, { 156, 26, 164, 104 }, { 336, 26, 234, 104 }, { 584, 24, 108, 108 }, { 704, 24, 108, 108 }, { 824, 24, 108, 108 }, { 38, 158, 1024, 564 }, { 942, 104, 140, 26 } },
        // The strip runs out after the label: the knobs get no width.
        LayoutRow { 600, 400, { 26, 26, 114, 104 }, { 156, 26, 164, 104 }, { 336, 26, 234, 104 }, { 584, 24, 0, 108 }, { 588, 24, 0, 108 }, { 588, 24, 0, 108 }, { 38, 158, 524, 204 }, { 586, 104, 0, 26 } },
        // Nothing goes negative on a tiny window.
        LayoutRow { 200, 100, { 26, 26, 114, 48 }, { 156, 26, 18, 48 }, { 190, 26, 0, 48 }, { 188, 24, 0, 52 }, { 188, 24, 0, 52 }, { 188, 24, 0, 52 }, { 38, 102, 124, 0 }, { 186, 62, 0, 12 } }),
    [] (const testing::TestParamInfo<LayoutRow>& info)
    { return std::to_string (info.param.width) + "x" + std::to_string (info.param.height); });
