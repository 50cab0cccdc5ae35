#include "PluginState.h"
#include "VorluneAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
const juce::Identifier parametersType { "Parameters" };
const juce::StringArray parameterIds { "volume", "reverb", "tone", "scale" };

PluginState::ReadResult readState (const juce::MemoryBlock& bytes)
{
    return PluginState::read (bytes.getData(), (int) bytes.getSize(), parametersType, parameterIds);
}

juce::MemoryBlock bytesOf (const juce::String& xml)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), bytes);
    return bytes;
}

/** JUCE's binary envelope around any text, claiming the given length. */
juce::MemoryBlock envelope (const std::string& text, juce::uint32 claimedLength)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) claimedLength);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock envelope (const std::string& text)
{
    return envelope (text, (juce::uint32) text.size());
}

std::string nestedState (int depth)
{
    std::string text = R"(<VorluneState stateVersion="1" sampleFolder="/s"><Parameters/>)";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</VorluneState>";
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
    const auto read = readState (bytes);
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
    const auto read = readState (bytes);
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
        StateRow { "TooLarge", []
                   { return envelope (std::string (64, ' '), 50 * 1024 * 1024); },
                   false, "", "The saved state is too large (over 1 MB)" },
        StateRow { "NestedTooDeeply", []
                   { return envelope (nestedState (100000)); },
                   false, "", "The saved state is nested too deeply (over 32 levels)" },
        StateRow { "NestedWithinTheBound", []
                   { return envelope (nestedState (29)); },
                   true, "/s", "" },
        StateRow { "LengthBeyondTheBytes", []
                   { return envelope (R"(<VorluneState stateVersion="1" sampleFolder="/s"><Parameters/></VorluneState>)", 1000); },
                   false, "", "The saved state could not be read" },
        StateRow { "DocumentType", []
                   { return envelope (R"(<!DOCTYPE VorluneState><VorluneState stateVersion="1" sampleFolder="/s"><Parameters/></VorluneState>)"); },
                   false, "", "The saved state could not be read" },
        StateRow { "VersionThatIsNoNumber", []
                   { return bytesOf (R"(<VorluneState stateVersion="1x" sampleFolder="/s"><Parameters/></VorluneState>)"); },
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

// A value that is no finite number keeps its parameter at the default; the others are taken.
TEST (PluginState, AValueThatIsNoFiniteNumberKeepsItsDefault)
{
    for (const auto* bad : { "nan", "inf", "-inf", "1e309", "-1e309", "loud", "", "0.5dB", "0x1", "1e", "." })
    {
        const auto bytes = bytesOf (juce::String (R"(<VorluneState stateVersion="1" sampleFolder="/s"><Parameters>)") + R"(<PARAM id="volume" value=")" + bad + R"("/><PARAM id="reverb" value=")" + bad + R"("/>)" + R"(<PARAM id="tone" value=" 2e-1 "/></Parameters></VorluneState>)");
        const auto read = readState (bytes);
        ASSERT_TRUE (read.accepted) << bad;
        ASSERT_EQ (read.parameters.getNumChildren(), 1) << bad;
        EXPECT_EQ (read.parameters.getChild (0).getProperty ("id").toString(), "tone");
        EXPECT_EQ ((double) read.parameters.getChild (0).getProperty ("value"), 0.2);
    }
}

// Only the processor's parameters, once each, with their id and value: nothing else of a state
// is kept, so nothing foreign is ever saved again.
TEST (PluginState, ForeignContentIsNeverSavedAgain)
{
    const auto bytes = bytesOf (R"(<VorluneState stateVersion="1" sampleFolder="/s" colour="red"><Foreign><PARAM id="volume" value="0.1"/></Foreign>)"
                                R"(<Parameters extra="1"><PARAM id="volume" value="0.3" note="x"><Inner/></PARAM><PARAM id="volume" value="0.9"/>)"
                                R"(<PARAM id="unknown" value="0.4"/><Junk><Deeper/></Junk></Parameters><Parameters><PARAM id="tone" value="0.7"/></Parameters></VorluneState>)");
    const auto read = readState (bytes);
    ASSERT_TRUE (read.accepted) << read.problem;
    ASSERT_EQ (read.parameters.getNumChildren(), 1);
    EXPECT_EQ (read.parameters.getChild (0).getProperty ("id").toString(), "volume");
    EXPECT_EQ ((double) read.parameters.getChild (0).getProperty ("value"), 0.3);
    EXPECT_EQ (read.parameters.getChild (0).getNumProperties(), 2);
    EXPECT_EQ (read.parameters.getChild (0).getNumChildren(), 0);

    const auto saved = PluginState::write (read.sampleFolder, read.parameters);
    const auto text = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->toString();
    for (const auto* foreign : { "colour", "Foreign", "extra", "note", "Inner", "unknown", "Junk", "Deeper", "0.9", "0.7" })
        EXPECT_FALSE (text.contains (foreign)) << foreign << " in " << text;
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

    const auto read = readState (saved);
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
