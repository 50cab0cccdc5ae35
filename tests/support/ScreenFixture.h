#pragma once

#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace screentest
{
/** A main screen with its audio driven by the test, next to a reference engine that the test
    drives by hand with the calls the screen is expected to make. With the same detune seed on
    both sides their recordings agree sample for sample exactly when the screen's engine
    received the same calls. */
class ScreenFixture : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sampleFolder = juce::File::createTempFile ("vorlune-screen-samples");
        writeSampleFolder (sampleFolder);
    }

    static void TearDownTestSuite() { sampleFolder.deleteRecursively(); }

    void SetUp() override
    {
        screen = std::make_unique<MainComponent>();
        // The test is the audio device: whatever device this machine opened is closed again.
        screen->shutdownAudio();
        screen->prepareToPlay (blockSize, sampleRate);
        // Start-up: the knobs' first values and the first scale arrive from the message loop.
        pumpPending();

        reference.prepare (sampleRate, blockSize, 2);
        reference.setMasterVolume (0.85f);
        reference.setReverbAmount (0.25f);
        reference.setTone (0.55f);
    }

    void TearDown() override { screen.reset(); }

    void loadSamples()
    {
        screen->loadSampleFolder (sampleFolder);
        ASSERT_TRUE (pumpUntil ([this]
                                { return !screen->isLoadingSamples(); }));
        juce::String error;
        ASSERT_TRUE (reference.loadScale (sampleFolder, error)) << error;
    }

    template <typename ChildType>
    ChildType& child()
    {
        for (auto* component : screen->getChildren())
            if (auto* typed = dynamic_cast<ChildType*> (component))
                return *typed;
        throw std::logic_error ("no such child");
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

    static inline juce::File sampleFolder;
    std::unique_ptr<MainComponent> screen;
    VorluneEngine reference;
};
} // namespace screentest
