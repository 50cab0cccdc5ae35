#include "PadDriving.h"
#include "ScreenDriving.h"

using namespace testsupport;

namespace
{
/** The look of the program, remembering every alert box it is asked to make instead of
    making it: a box needs a screen to measure, and the tests run without a display. */
struct AlertRecorder : juce::LookAndFeel_V4
{
    struct Alert
    {
        juce::String title, message;
        juce::MessageBoxIconType icon;
        int buttons;
    };

    juce::AlertWindow* createAlertWindow (const juce::String& title,
                                          const juce::String& message,
                                          const juce::String&,
                                          const juce::String&,
                                          const juce::String&,
                                          juce::MessageBoxIconType icon,
                                          int numButtons,
                                          juce::Component*) override
    {
        alerts.push_back ({ title, message, icon, numButtons });
        return nullptr; // JUCE then reports the box as dismissed
    }

    std::vector<Alert> alerts;
};

class ScreenLoading : public ScreenFixture
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&recorder);
        ScreenFixture::SetUp();
    }

    void TearDown() override
    {
        ScreenFixture::TearDown();
        pumpPending();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void loadAndWait (const juce::File& folder)
    {
        screen->loadSampleFolder (folder);
        ASSERT_TRUE (pumpUntil ([this]
                                { return !screen->isLoadingSamples(); }));
        pumpPending();
    }

    AlertRecorder recorder;
    TemporaryFolder scratch;
};

struct FailureRow
{
    const char* name;
    std::function<juce::File (const juce::File& scratch)> makeFolder;
};

std::ostream& operator<< (std::ostream& os, const FailureRow& row)
{
    return os << row.name;
}

class ScreenLoadFailure : public ScreenLoading,
                          public testing::WithParamInterface<FailureRow>
{
};
} // namespace

TEST_P (ScreenLoadFailure, ShowsOneWarningWithTheEnginesErrorText)
{
    const auto folder = GetParam().makeFolder (scratch.get());
    juce::String expectedError;
    ASSERT_FALSE (reference.loadScale (folder, expectedError));

    loadAndWait (folder);

    ASSERT_EQ (recorder.alerts.size(), 1u);
    EXPECT_EQ (recorder.alerts[0].title, "Sample loading failed");
    EXPECT_EQ (recorder.alerts[0].message, expectedError);
    EXPECT_EQ (recorder.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (recorder.alerts[0].buttons, 1);
}

INSTANTIATE_TEST_SUITE_P (
    Folders, ScreenLoadFailure,
    testing::Values (
        FailureRow { "Missing", [] (const juce::File& scratch)
                     { return scratch.getChildFile ("no such folder"); } },
        FailureRow { "AFileNotAFolder", [] (const juce::File& scratch)
                     {
                         auto file = scratch.getChildFile ("notes.txt");
                         file.replaceWithText ("hello");
                         return file;
                     } },
        FailureRow { "NoWavFiles", [] (const juce::File& scratch)
                     {
                         auto folder = scratch.getChildFile ("empty");
                         folder.getChildFile ("D3").createDirectory();
                         folder.getChildFile ("D3/readme.txt").replaceWithText ("no samples here");
                         return folder;
                     } }),
    [] (const testing::TestParamInfo<FailureRow>& info)
    { return std::string (info.param.name); });

TEST_F (ScreenLoading, ASuccessfulLoadShowsNothing)
{
    loadAndWait (sampleFolder());
    EXPECT_TRUE (recorder.alerts.empty());
}

TEST_F (ScreenLoading, HitsAndKnobsDuringALoad)
{
    // The load runs beside the message thread: hits made meanwhile play the set loaded before,
    // and there is none yet, so they sound nothing and are not kept for later; knob values
    // reach the engine and hold after the load.
    screen->loadSampleFolder (sampleFolder());
    ASSERT_TRUE (screen->isLoadingSamples());

    auto& pad = child<VorlunePadComponent>();
    EXPECT_TRUE (screen->keyPressed (juce::KeyPress ('a', 0, 'a'), screen.get()));
    press (pad, pad.getZones()[0].centre);
    EXPECT_EQ (pad.getZones()[0].flash, 1.0f) << "the struck zone glows during the load";
    knob ("Volume").setValue (0.3, juce::sendNotificationSync);
    knob ("Tone").setValue (0.8, juce::sendNotificationSync);

    ASSERT_TRUE (pumpUntil ([this]
                            { return !screen->isLoadingSamples(); }));
    pumpPending();
    EXPECT_TRUE (recorder.alerts.empty());

    juce::String error;
    ASSERT_TRUE (reference.loadScale (sampleFolder(), error)) << error;
    reference.setMasterVolume (0.3f);
    reference.setTone (0.8f);

    // The hits made during the load found no samples, and were not kept for later.
    EXPECT_EQ (peak (renderScreen (*screen, 8)), 0.0f);
    renderEngine (reference, 8);

    // The knobs moved during the load hold.
    seedDetune();
    screen->keyPressed (juce::KeyPress ('a', 0, 'a'), screen.get());
    const auto played = renderScreen (*screen, 24);

    seedDetune();
    reference.triggerNote (50, 0.85f);
    expectSameSound (played, renderEngine (reference, 24), true);
}

TEST_F (ScreenLoading, AScreenClosedDuringALoadShowsNothingLater)
{
    // A load that fails: were its result delivered after all, it would show a box.
    screen->loadSampleFolder (scratch / "no such folder");
    ASSERT_TRUE (screen->isLoadingSamples());
    screen.reset();

    pumpPending();
    EXPECT_TRUE (recorder.alerts.empty());
}

TEST_F (ScreenLoading, ACancelledFolderDialogChangesNothing)
{
    loadSamples();
    pumpPending();

    screen->folderChosen (juce::File()); // what the dialog gives when it is cancelled
    pumpPending();
    EXPECT_FALSE (screen->isLoadingSamples());
    EXPECT_TRUE (recorder.alerts.empty());

    // The loaded set stays: a hit still plays as on the reference.
    seedDetune();
    screen->vorlunePadTriggered (50, 0.9f);
    const auto fromScreen = renderScreen (*screen, 40);
    seedDetune();
    reference.triggerNote (50, 0.9f);
    expectSameSound (fromScreen, renderEngine (reference, 40), true);
}

TEST_F (ScreenLoading, AFinishedLoadShowsWhatItLoadedOverTheDrum)
{
    loadSamples();
    ASSERT_TRUE (pumpUntil ([this]
                            { return screen->getLoadStatus().getState() == LoadStatusOverlay::State::summary; }));
    // The sample folder holds notes 50 to 71, three velocity layers each.
    EXPECT_EQ (screen->getLoadStatus().getText(), "22 notes, 66 files");
    EXPECT_TRUE (recorder.alerts.empty());
}
