#pragma once

// Header-only: it needs the screen, which only the screen's own tests link.

#include "MessageLoop.h"
#include "Rendering.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "engine/InstrumentConstants.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

/** Driving a MainComponent the way the running program does, without a window or an audio
    device, and comparing what it plays with an engine driven by hand. */
namespace testsupport
{
/** Blocks as the audio device would ask the screen for them. */
inline Recording renderScreen (MainComponent& screen, int blocks)
{
    Recording recording;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int i = 0; i < blocks; ++i)
    {
        block.setSize (2, blockSize, false, false, true);
        juce::AudioSourceChannelInfo info (block);
        screen.getNextAudioBlock (info);
        append (recording, block);
    }
    return recording;
}

/** A main screen with its audio driven by the test, next to a reference engine that the test
    drives by hand with the calls the screen is expected to make. With the same detune seed on
    both sides their recordings agree sample for sample exactly when the screen's engine
    received the same calls. */
class ScreenFixture : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        samples = std::make_unique<TemporaryFolder>();
        writeEveryPresetNote (samples->get());
    }

    static void TearDownTestSuite() { samples.reset(); }

    void SetUp() override
    {
        screen = std::make_unique<MainComponent>();
        // The test is the audio device: whatever device this machine opened is closed again.
        screen->shutdownAudio();
        screen->prepareToPlay (blockSize, sampleRate);
        // Start-up: the knobs' first values and the first scale arrive from the message loop.
        pumpPending();

        reference.prepare (sampleRate, blockSize, 2);
        reference.setMasterVolume ((float) InstrumentConstants::defaultVolume);
        reference.setReverbAmount ((float) InstrumentConstants::defaultReverb);
        reference.setTone ((float) InstrumentConstants::defaultTone);
    }

    void TearDown() override { screen.reset(); }

    static const juce::File& sampleFolder() { return samples->get(); }

    void loadSamples()
    {
        screen->loadSampleFolder (sampleFolder());
        ASSERT_TRUE (pumpUntil ([this]
                                { return !screen->isLoadingSamples(); }));
        juce::String error;
        ASSERT_TRUE (reference.loadScale (sampleFolder(), error)) << error;
    }

    template <typename ChildType>
    ChildType& child()
    {
        for (auto* component : screen->getChildren())
            if (auto* typed = dynamic_cast<ChildType*> (component))
                return *typed;
        throw std::logic_error ("no such child");
    }

    juce::ToggleButton& toggle (const juce::String& text)
    {
        for (auto* component : screen->getChildren())
            if (auto* button = dynamic_cast<juce::ToggleButton*> (component); button != nullptr && button->getButtonText() == text)
                return *button;
        throw std::logic_error ("no such switch");
    }

    juce::Slider& knob (const juce::String& name)
    {
        for (auto* component : screen->getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*> (component); slider != nullptr && slider->getName() == name)
                return *slider;
        throw std::logic_error ("no such knob");
    }

    void choosePreset (int index) { child<juce::ComboBox>().setSelectedItemIndex (index, juce::sendNotificationSync); }

    /** Plays the screen and the reference for the same number of blocks and expects the same
        sound; expectSound also asks for an audible result, so that silence on both sides
        does not pass for agreement. */
    void expectSameSound (const Recording& fromScreen, const Recording& fromReference, bool expectSound)
    {
        ASSERT_EQ (fromScreen.size(), fromReference.size());
        if (expectSound)
            EXPECT_GT (peak (fromReference), 0.01f) << "the reference made no sound";
        else
            EXPECT_EQ (peak (fromReference), 0.0f);

        size_t differing = 0, first = fromScreen.size();
        for (size_t i = 0; i < fromScreen.size(); ++i)
            if (fromScreen[i] != fromReference[i])
                if (differing++ == 0)
                    first = i;
        EXPECT_EQ (differing, 0u) << "first difference at " << first << ": " << fromScreen[first] << " vs " << fromReference[first];
    }

    static inline std::unique_ptr<TemporaryFolder> samples;
    std::unique_ptr<MainComponent> screen;
    VorluneEngine reference;
};
} // namespace testsupport
