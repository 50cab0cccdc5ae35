// The processor's parameters never hold a value that is not a finite number, whatever thread
// sets it: an infinity becomes the end of the range it points to, NaN the last finite value.

#include "VorluneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct BadValue
{
    const char* name;
    float value;
};

class FiniteParameters : public testing::TestWithParam<BadValue>
{
};
} // namespace

TEST_P (FiniteParameters, ReplaceABadValueFromAnyThread)
{
    VorluneAudioProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto before = ranged->convertTo0to1 (ranged->convertFrom0to1 (0.25f)); // on the parameter's steps
        ranged->setValueNotifyingHost (before);

        // Set from a thread of its own, as a host's automation or audio thread would.
        std::thread ([ranged]
                     { ranged->setValueNotifyingHost (GetParam().value); })
            .join();

        const auto bad = GetParam().value;
        const auto expected = std::isnan (bad) ? before : (bad > 0.0f ? 1.0f : 0.0f);
        EXPECT_EQ (ranged->getValue(), expected) << ranged->paramID;
        const auto* raw = processor.getParameterState().getRawParameterValue (ranged->paramID);
        ASSERT_NE (raw, nullptr);
        EXPECT_EQ (raw->load(), ranged->convertFrom0to1 (expected)) << ranged->paramID;

        // A finite value afterwards is taken as ever.
        const auto good = ranged->convertTo0to1 (ranged->convertFrom0to1 (0.75f)); // on the parameter's steps
        ranged->setValueNotifyingHost (good);
        EXPECT_EQ (ranged->getValue(), good) << ranged->paramID;
    }
}

INSTANTIATE_TEST_SUITE_P (Values, FiniteParameters,
                          testing::Values (BadValue { "Nan", notANumber }, BadValue { "Inf", infinity }, BadValue { "MinusInf", -infinity }),
                          [] (const testing::TestParamInfo<BadValue>& info)
                          { return std::string (info.param.name); });

// A value set without telling anyone (AudioProcessorParameter::setValue, which no listener
// hears) never reaches the sound, and is never saved: the session keeps the default instead.
TEST (FiniteParameters, AValueSetSilentlyNeverReachesTheSoundOrTheSession)
{
    VorluneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    for (auto* parameter : processor.getParameters())
        parameter->setValue (notANumber);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
    for (int block = 0; block < 8; ++block)
    {
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto document = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_FALSE (document->toString().containsIgnoreCase ("nan")) << document->toString();
}
