#include "PluginState.h"
#include "VorluneAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
const juce::Identifier parametersType { "Parameters" };

juce::MemoryBlock bytesOf (const juce::String& xml)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), bytes);
    return bytes;
}

struct StateRow
{
    const char* name;
    std::function<juce::MemoryBlock()> bytes;
    bool accepted;
    const char* folder;
    const char* problemStart;
};

class PluginStateRead : public testing::TestWithParam<StateRow>
{
};
} // namespace

TEST (PluginState, WritesWhatItReadsBack)
{
    juce::ValueTree parameters (parametersType);
    parameters.appendChild (juce::ValueTree ("PARAM", { { "id", "volume" }, { "value", 0.5 } }), nullptr);

    const auto bytes = PluginState::write ("/home/me/Samples/Kurd", parameters);
    const auto read = PluginState::read (bytes.getData(), (int) bytes.getSize(), parametersType);
    ASSERT_TRUE (read.accepted) << read.problem;
    EXPECT_EQ (read.sampleFolder, "/home/me/Samples/Kurd");
    EXPECT_TRUE (read.parameters.isEquivalentTo (parameters));

    const auto document = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "VorluneState");
    EXPECT_EQ (document->getIntAttribute ("stateVersion"), PluginState::currentVersion);
}

TEST_P (PluginStateRead, AcceptsOnlyWhatItCanTrust)
{
    const auto& row = GetParam();
    const auto bytes = row.bytes();
    const auto read = PluginState::read (bytes.getData(), (int) bytes.getSize(), parametersType);
    EXPECT_EQ (read.accepted, row.accepted) << read.problem;
    EXPECT_EQ (read.sampleFolder, juce::String (row.folder));
    EXPECT_TRUE (read.problem.startsWith (row.problemStart)) << read.problem;
    if (!row.accepted)
    {
        EXPECT_TRUE (read.problem.endsWith ("the instrument starts from its defaults.")) << read.problem;
    }
}

INSTANTIATE_TEST_SUITE_P (
    States, PluginStateRead,
    testing::Values (
        StateRow { "Valid", []
                   { return bytesOf (R"(<VorluneState stateVersion="1" sampleFolder="/s"><Parameters/></VorluneState>)"); },
                   true, "/s", "" },
        StateRow { "WithoutAFolder", []
                   { return bytesOf (R"(<VorluneState stateVersion="1" sampleFolder=""><Parameters/></VorluneState>)"); },
                   true, "", "" },
        StateRow { "NewerVersion", []
                   { return bytesOf (R"(<VorluneState stateVersion="2" sampleFolder="/s"><Parameters/></VorluneState>)"); },
                   false, "", "The saved state comes from a newer Vorlune (state version 2)" },
        StateRow { "NoVersion", []
                   { return bytesOf (R"(<VorluneState sampleFolder="/s"><Parameters/></VorluneState>)"); },
                   false, "", "The saved state could not be read" },
        StateRow { "VersionZero", []
                   { return bytesOf (R"(<VorluneState stateVersion="0" sampleFolder="/s"><Parameters/></VorluneState>)"); },
                   false, "", "The saved state could not be read" },
        StateRow { "NoParameters", []
                   { return bytesOf (R"(<VorluneState stateVersion="1" sampleFolder="/s"/>)"); },
                   false, "", "The saved state could not be read" },
        StateRow { "AnotherRoot", []
                   { return bytesOf (R"(<OtherPlugin stateVersion="1" sampleFolder="/s"><Parameters/></OtherPlugin>)"); },
                   false, "", "The saved state could not be read" },
        StateRow { "Empty", []
                   { return juce::MemoryBlock(); },
                   false, "", "The saved state could not be read" },
        StateRow { "PlainText", []
                   { return juce::MemoryBlock ("<VorluneState/>", 15); },
                   false, "", "The saved state could not be read" },
        StateRow { "CutShort", []
                   {
                       auto bytes = bytesOf (R"(<VorluneState stateVersion="1" sampleFolder="/s"><Parameters/></VorluneState>)");
                       bytes.setSize (bytes.getSize() / 2);
                       return bytes;
                   },
                   false, "", "The saved state could not be read" }),
    [] (const testing::TestParamInfo<StateRow>& info)
    { return std::string (info.param.name); });

TEST (PluginState, AValueThatIsNoNumberKeepsItsDefault)
{
    const auto bytes = bytesOf (R"(<VorluneState stateVersion="1" sampleFolder="/s"><Parameters>)"
                                R"(<PARAM id="volume" value="nan"/><PARAM id="reverb" value="inf"/><PARAM id="tone" value="0.2"/>)"
                                R"(</Parameters></VorluneState>)");
    const auto read = PluginState::read (bytes.getData(), (int) bytes.getSize(), parametersType);
    ASSERT_TRUE (read.accepted);
    ASSERT_EQ (read.parameters.getNumChildren(), 1);
    EXPECT_EQ (read.parameters.getChild (0).getProperty ("id").toString(), "tone");
}

// A host may restore a state that leaves parameters out (a preset holding only the folder) after
// it has set one. Those parameters go to their defaults, and the next saved state must hold
// every parameter at the value it now has.
TEST (PluginState, TheProcessorSavesEveryValueAfterAStateThatLeftSomeOut)
{
    VorluneAudioProcessor processor;
    auto* volume = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[0]);
    ASSERT_NE (volume, nullptr);
    ASSERT_EQ (volume->paramID, "volume");
    volume->setValueNotifyingHost (volume->convertTo0to1 (0.6f));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved); // the value tree state takes the change in here
    const auto partial = bytesOf (R"(<VorluneState stateVersion="1" sampleFolder=""><Parameters/></VorluneState>)");
    processor.setStateInformation (partial.getData(), (int) partial.getSize());
    EXPECT_NEAR (volume->convertFrom0to1 (volume->getValue()), volume->convertFrom0to1 (volume->getDefaultValue()), 1e-6f);
    processor.getStateInformation (saved);

    const auto read = PluginState::read (saved.getData(), (int) saved.getSize(), parametersType);
    ASSERT_TRUE (read.accepted) << read.problem;
    for (auto* parameter : processor.getParameters())
    {
        const auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (withId, nullptr);
        const auto node = read.parameters.getChildWithProperty ("id", withId->paramID);
        ASSERT_TRUE (node.hasProperty ("value")) << withId->paramID;
        EXPECT_NEAR ((float) node.getProperty ("value"), withId->convertFrom0to1 (withId->getValue()), 1e-6f) << withId->paramID;
    }
}
