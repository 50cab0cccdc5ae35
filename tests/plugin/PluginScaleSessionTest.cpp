// A session holding a player's own scale opens again in a fresh process, in each format, after
// the scale file it came from has gone: the same scale, by name and notes, with its
// transposition and tuning.
//
// The session is made by the plugin's own processor and window, as a player makes it: the file
// is in the player's scale folder, the window lists it, the player picks it. This test program
// then runs itself again as the fresh process (the test, with VORLUNE_REOPEN_STATE set), which
// loads the built bundle with JUCE's hosting, gives it the session and writes out the state the
// plugin saves from it.

#include "MessageLoop.h"
#include "PluginHosting.h"
#include "PluginParameters.h"
#include "TemporaryFolder.h"
#include "VorluneAudioProcessor.h"
#include "VorluneAudioProcessorEditor.h"
#include "engine/scales/UserScales.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testsupport;

namespace
{
constexpr const char* stateVariable = "VORLUNE_REOPEN_STATE";
constexpr const char* formatVariable = "VORLUNE_REOPEN_FORMAT";
constexpr const char* outputVariable = "VORLUNE_REOPEN_OUTPUT";

/** The fresh process: the bundle opens the session and saves it again. */
void reopenInThisProcess (const juce::String& statePath)
{
    juce::MemoryBlock session;
    ASSERT_TRUE (juce::File (statePath).loadFileAsData (session));
    const auto format = juce::SystemStats::getEnvironmentVariable (formatVariable, {});
    for (const auto& bundle : builtPluginBundles())
    {
        if (format != bundle.format)
            continue;
        auto plugin = loadPlugin (bundle, 48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        setVorluneState (*plugin, session);
        renderPerformance (*plugin, { { 0, 50, 100 } }, 4096, 512);
        const auto document = parseVorluneState (getVorluneState (*plugin));
        ASSERT_NE (document, nullptr);
        ASSERT_TRUE (juce::File (juce::SystemStats::getEnvironmentVariable (outputVariable, {})).replaceWithText (document->toString()));
    }
}

/** Runs this test again in a fresh process with the session for one format; the state the
    plugin saved there, or null. */
std::unique_ptr<juce::XmlElement> reopenInAFreshProcess (const juce::File& session, const juce::String& format, const juce::File& output)
{
    setenv (stateVariable, session.getFullPathName().toRawUTF8(), 1);
    setenv (formatVariable, format.toRawUTF8(), 1);
    setenv (outputVariable, output.getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess child;
    const auto started = child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                          "--gtest_filter=PluginScaleSession.*" });
    unsetenv (stateVariable);
    unsetenv (formatVariable);
    unsetenv (outputVariable);

    EXPECT_TRUE (started);
    const auto log = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (120000));
    EXPECT_EQ (child.getExitCode(), 0u) << log;
    return juce::parseXML (output);
}
} // namespace

TEST (PluginScaleSession, APlayersScaleReopensInAFreshProcessAfterItsFileHasGone)
{
    if (const auto state = juce::SystemStats::getEnvironmentVariable (stateVariable, {}); state.isNotEmpty())
        return reopenInThisProcess (state);

    // The player's scale file, picked in the plugin's window.
    const auto scaleFile = UserScales::getUserFolder().getChildFile ("my-drum.scale");
    ASSERT_TRUE (scaleFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (scaleFile.replaceWithText ("My drum 9+2\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4 (E3 F3)\n"));

    juce::MemoryBlock session;
    {
        VorluneAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& box = dynamic_cast<VorluneAudioProcessorEditor&> (*editor).getPanel().scaleBox;
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == "My drum 9+2")
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
        ASSERT_TRUE (processor.getSessionScale().has_value()) << "the window did not list the player's scale";

        auto& transpose = *processor.getParameterState().getParameter (PluginParameters::transposeId);
        auto& tuning = *processor.getParameterState().getParameter (PluginParameters::tuningId);
        transpose.setValueNotifyingHost (transpose.convertTo0to1 (-2.0f));
        tuning.setValueNotifyingHost (tuning.convertTo0to1 (432.0f));
        processor.getStateInformation (session);
    }
    ASSERT_TRUE (scaleFile.deleteFile());

    const TemporaryFolder place;
    const auto sessionFile = place / "session.bin";
    ASSERT_TRUE (sessionFile.replaceWithData (session.getData(), session.getSize()));

    for (const auto& bundle : builtPluginBundles())
    {
        SCOPED_TRACE (bundle.format);
        const auto saved = reopenInAFreshProcess (sessionFile, bundle.format, place / (juce::String (bundle.format) + ".xml"));
        ASSERT_NE (saved, nullptr);

        const auto* scale = saved->getChildByName ("Scale");
        ASSERT_NE (scale, nullptr);
        EXPECT_EQ (scale->getStringAttribute ("name"), "My drum 9+2");
        EXPECT_EQ (scale->getStringAttribute ("notes"), "D3 A3 A#3 C4 D4 E4 F4 G4 A4 (E3 F3)");
        EXPECT_FALSE (scale->hasAttribute ("builtInId"));

        const auto* parameters = saved->getChildByName ("Parameters");
        ASSERT_NE (parameters, nullptr);
        const auto value = [parameters] (const char* id)
        {
            for (const auto* param : parameters->getChildIterator())
                if (param->getStringAttribute ("id") == id)
                    return param->getDoubleAttribute ("value");
            return -1.0;
        };
        EXPECT_EQ (value ("scale"), (double) PluginParameters::sessionScaleChoice());
        EXPECT_EQ (value ("transpose"), -2.0);
        EXPECT_NEAR (value ("tuning"), 432.0, 1e-4);
        EXPECT_EQ (saved->getIntAttribute ("stateVersion"), 2);
    }
}
