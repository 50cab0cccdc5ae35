// What a session keeps of a plugin instance, and what an instance does with what a host hands
// back: saved and restored states, states from elsewhere, folders that went missing.

#include "PluginHosting.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int probeNote = 71;  // in folder A only
constexpr int probeNoteB = 69; // in folder B only: it sounds once B, not A, is loaded

juce::File folderA()
{
    return demoSet ("a", { 50, 57, probeNote }, 1, 0.5);
}

juce::File folderB()
{
    return demoSet ("b", { 62, probeNoteB }, 1, 0.5);
}

bool sounds (juce::AudioPluginInstance& plugin, int note)
{
    const auto played = renderPerformance (plugin, { { 0, note, 100 } }, block * 8, block);
    return std::any_of (played.begin(), played.end(), [] (float v)
                        { return v != 0.0f; });
}

juce::String folderInState (juce::AudioPluginInstance& plugin)
{
    const auto document = parseVorluneState (getVorluneState (plugin));
    return document != nullptr ? document->getStringAttribute ("sampleFolder") : "(no Vorlune state)";
}

void setParameter (juce::AudioPluginInstance& plugin, const char* name, float normalised)
{
    auto* parameter = findParameter (plugin, name);
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValueNotifyingHost (normalised);
}

float parameterValue (juce::AudioPluginInstance& plugin, const char* name)
{
    auto* parameter = findParameter (plugin, name);
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}

/** Sets the Vorlune state of the plugin to the document, as a host restoring a session would. */
void restore (juce::AudioPluginInstance& plugin, const juce::XmlElement& document)
{
    setVorluneState (plugin, writeVorluneState (document));
}

class PluginSession : public testing::TestWithParam<PluginBundle>
{
};

std::string formatName (const testing::TestParamInfo<PluginBundle>& info)
{
    return info.param.format;
}
} // namespace

TEST_P (PluginSession, AStateRestoredIntoAFreshInstanceGivesTheSameParametersFolderAndSound)
{
    auto saved = loadPlugin (GetParam(), rate, block);
    ASSERT_NE (saved, nullptr);
    ASSERT_TRUE (loadSampleFolder (*saved, folderA(), rate, block, probeNote));

    setParameter (*saved, "Volume", 0.5f);
    setParameter (*saved, "Reverb", 0.7f);
    setParameter (*saved, "Tone", 0.3f);
    setParameter (*saved, "Scale", 3.0f / 127.0f);     // "Hijaz", the fourth of 128 steps
    setParameter (*saved, "Transpose", 14.0f / 24.0f); // +2
    setParameter (*saved, "Tuning", 17.0f / 51.0f);    // A = 432 Hz
    renderPerformance (*saved, {}, block, block);      // a host's next block carries the changes

    juce::MemoryBlock session;
    saved->getStateInformation (session);

    auto restored = loadPlugin (GetParam(), rate, block);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (session.getData(), (int) session.getSize());
    ASSERT_TRUE (waitForSamples (*restored, rate, block, probeNote));
    ASSERT_TRUE (waitForSamples (*saved, rate, block, probeNote)); // the same history as the restored one

    for (const auto* name : { "Volume", "Reverb", "Tone", "Scale", "Transpose", "Tuning" })
        EXPECT_NEAR (parameterValue (*restored, name), parameterValue (*saved, name), 1e-6) << name;
    EXPECT_NEAR (parameterValue (*restored, "Volume"), 0.5f, 1e-6);
    EXPECT_EQ (folderInState (*restored), folderA().getFullPathName());

    const std::vector<TimedNote> notes { { 10, 50, 100 }, { 3000, 57, 40 }, { 3001, 50, 127 } };
    const auto expected = renderPerformance (*saved, notes, 40000, block);
    const auto played = renderPerformance (*restored, notes, 40000, block);
    juce::String difference;
    EXPECT_TRUE (sameSamples (played, expected, difference)) << difference;
    EXPECT_TRUE (std::any_of (played.begin(), played.end(), [] (float v)
                              { return v != 0.0f; }));
}

TEST_P (PluginSession, AStateRestoredTwiceOrWhileLoadingEndsWithTheLastOne)
{
    folderA();
    folderB();
    auto plugin = loadPlugin (GetParam(), rate, block);
    ASSERT_NE (plugin, nullptr);
    auto document = parseVorluneState (getVorluneState (*plugin));
    ASSERT_NE (document, nullptr);

    for (int round = 0; round < 3; ++round)
    {
        document->setAttribute ("sampleFolder", folderA().getFullPathName());
        restore (*plugin, *document);
        document->setAttribute ("sampleFolder", folderB().getFullPathName());
        restore (*plugin, *document); // while A may still be loading
    }

    ASSERT_TRUE (waitForSamples (*plugin, rate, block, probeNoteB));
    EXPECT_FALSE (sounds (*plugin, 50)) << "A's note"; // first: B's note would ring on
    EXPECT_TRUE (sounds (*plugin, 62)) << "B's note";
    EXPECT_EQ (folderInState (*plugin), folderB().getFullPathName());
}

TEST_P (PluginSession, AMissingFolderKeepsItsPathSoThatFixingItRestoresTheSound)
{
    const TemporaryFolder sessionPlace;
    const auto missing = sessionPlace / "moved";
    auto plugin = loadPlugin (GetParam(), rate, block);
    ASSERT_NE (plugin, nullptr);

    auto document = parseVorluneState (getVorluneState (*plugin));
    ASSERT_NE (document, nullptr);
    document->setAttribute ("sampleFolder", missing.getFullPathName());
    restore (*plugin, *document);
    juce::Thread::sleep (200);
    EXPECT_FALSE (sounds (*plugin, 50));

    // The session is saved again while the folder is missing: the path stays in it.
    juce::MemoryBlock session;
    plugin->getStateInformation (session);
    EXPECT_EQ (folderInState (*plugin), missing.getFullPathName());

    // The folder comes back; reopening the session finds it.
    ASSERT_TRUE (folderA().copyDirectoryTo (missing));
    auto reopened = loadPlugin (GetParam(), rate, block);
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (session.getData(), (int) session.getSize());
    EXPECT_TRUE (waitForSamples (*reopened, rate, block, probeNote));
    EXPECT_TRUE (sounds (*reopened, 50));
}

// An LV2 host keeps the sample folder also as a path of its own, which it maps when a session
// is moved or archived with its files: the folder it hands back is the one loaded, whatever the
// path inside the plugin's bytes says. A state without it (saved by an older version) loads the
// path inside the bytes.
TEST (PluginLv2Session, AMovedSessionFindsItsFolderThroughTheHostsPath)
{
    const auto lv2 = builtPluginBundles()[0];
    ASSERT_STREQ (lv2.format, "LV2");
    auto saved = loadPlugin (lv2, rate, block);
    ASSERT_NE (saved, nullptr);
    ASSERT_TRUE (loadSampleFolder (*saved, folderA(), rate, block, probeNote));
    juce::MemoryBlock session;
    saved->getStateInformation (session);
    const auto turtle = session.toString();
    const auto pathA = "<" + juce::URL (folderA()).toString (false) + ">";
    ASSERT_TRUE (turtle.contains (":SampleFolder> " + pathA)) << turtle;

    // Moved: the host's path leads to folder B now, the bytes still name A.
    const auto moved = turtle.replace (pathA, "<" + juce::URL (folderB()).toString (false) + ">");
    auto reopened = loadPlugin (lv2, rate, block);
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (moved.toRawUTF8(), (int) moved.getNumBytesAsUTF8());
    ASSERT_TRUE (waitForSamples (*reopened, rate, block, probeNoteB));
    EXPECT_EQ (folderInState (*reopened), folderB().getFullPathName());

    const auto older = withoutLv2SampleFolder (turtle);
    ASSERT_FALSE (older.contains ("SampleFolder")) << older;
    auto fromOlder = loadPlugin (lv2, rate, block);
    ASSERT_NE (fromOlder, nullptr);
    fromOlder->setStateInformation (older.toRawUTF8(), (int) older.getNumBytesAsUTF8());
    ASSERT_TRUE (waitForSamples (*fromOlder, rate, block, probeNote));
    EXPECT_EQ (folderInState (*fromOlder), folderA().getFullPathName());
}

struct StrangeState
{
    const char* name;
    std::function<juce::MemoryBlock()> bytes;
};

class PluginStrangeState : public testing::TestWithParam<std::tuple<PluginBundle, StrangeState>>
{
};

// Whatever Vorlune state a host hands back, the instance ends at its defaults, with no folder,
// and keeps playing: garbage, another program's XML, a newer version; a value that is no number
// keeps its default alone.
TEST_P (PluginStrangeState, LeavesTheInstrumentAtItsDefaults)
{
    const auto& [bundle, strange] = GetParam();
    auto plugin = loadPlugin (bundle, rate, block);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (loadSampleFolder (*plugin, folderA(), rate, block, probeNote));
    setParameter (*plugin, "Volume", 0.1f);
    renderPerformance (*plugin, {}, block, block);

    setVorluneState (*plugin, strange.bytes());
    renderPerformance (*plugin, {}, block * 4, block);
    juce::Thread::sleep (200);

    const auto volume = parameterValue (*plugin, "Volume");
    if (juce::String (strange.name) == "NotANumber")
    {
        EXPECT_NEAR (volume, 0.85f, 1e-6) << "a value that is no number keeps the default";
        EXPECT_NEAR (parameterValue (*plugin, "Tone"), 0.2f, 1e-6) << "the readable values are taken";
    }
    else
    {
        EXPECT_NEAR (volume, 0.85f, 1e-6);
        EXPECT_EQ (folderInState (*plugin), "");
        EXPECT_FALSE (sounds (*plugin, 50));
    }

    const auto played = renderPerformance (*plugin, { { 0, 50, 100 } }, block * 8, block);
    EXPECT_TRUE (std::all_of (played.begin(), played.end(), [] (float v)
                              { return std::isfinite (v); }));
}

std::vector<StrangeState> strangeStates()
{
    // Made when a test runs, not when the tests are listed: the folder is made on first use.
    const auto document = [] (std::function<juce::String()> xml)
    {
        return [xml]
        {
            const auto parsed = juce::parseXML (xml());
            return writeVorluneState (*parsed);
        };
    };

    return {
        { "Garbage", []
          {
              juce::MemoryBlock bytes (4000);
              juce::Random random (7);
              for (size_t i = 0; i < bytes.getSize(); ++i)
                  bytes[i] = (char) random.nextInt (256);
              return bytes;
          } },
        { "AnotherProgramsXml", document ([]
                                          { return juce::String ("<SomethingElse stateVersion=\"1\" sampleFolder=\"/tmp\"/>"); }) },
        { "NewerVersion", document ([]
                                    { return "<VorluneState stateVersion=\"99\" sampleFolder=\"" + folderA().getFullPathName() + "\"><Parameters><PARAM id=\"volume\" value=\"0.1\"/></Parameters></VorluneState>"; }) },
        { "NotANumber", document ([]
                                  { return juce::String ("<VorluneState stateVersion=\"1\" sampleFolder=\"\"><Parameters>"
                                                         "<PARAM id=\"volume\" value=\"nan\"/><PARAM id=\"tone\" value=\"0.2\"/></Parameters></VorluneState>"); }) },
    };
}

std::string strangeName (const testing::TestParamInfo<std::tuple<PluginBundle, StrangeState>>& info)
{
    return std::string (std::get<0> (info.param).format) + "_" + std::get<1> (info.param).name;
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginSession, testing::ValuesIn (builtPluginBundles()), formatName);
INSTANTIATE_TEST_SUITE_P (Formats, PluginStrangeState, testing::Combine (testing::ValuesIn (builtPluginBundles()), testing::ValuesIn (strangeStates())), strangeName);
