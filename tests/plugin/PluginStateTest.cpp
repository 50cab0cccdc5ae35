/*
 * Checks that a saved plugin state survives a round trip and that damaged, foreign or older states
 * are handled without losing good values. The helpers at the top turn XML text into the binary
 * form a host would hand over, either through JUCE or byte by byte where JUCE itself would not
 * produce the damage wanted. Those bytes go to PluginState::read directly, or into a
 * VorluneAudioProcessor when the effect on parameters, scale and problem text matters. Tables of
 * rows drive the parameterised suites, so a new case is usually a new row. Scale elements are also
 * tested alone through ScaleState, and fixture files stand for states already saved on disk.
 */
#include "PluginState.h"
#include "PluginParameters.h"
#include "ScaleState.h"
#include "SourceFolders.h"
#include "VorluneAudioProcessor.h"
#include "engine/scales/ScaleFile.h"
#include "engine/scales/ScaleLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
const juce::Identifier parametersType { "Parameters" };
// Acts as the list of ids the reader may keep: a PARAM with another id is dropped. A parameter
// added to the processor has to be added here too, or the test that looks for every processor
// parameter in a saved state will not find it.
const juce::StringArray parameterIds { "volume", "reverb", "tone", "scale", "transpose", "tuning", "fillMissingNotes", "noteOffDamps" };

PluginState::ReadResult readState (const juce::MemoryBlock& bytes)
{
    return PluginState::read (bytes.getData(), (int) bytes.getSize(), parametersType, parameterIds);
}

// The text must be well formed, because parseXML gives null otherwise and the result is
// dereferenced at once. JUCE parses and rewrites the document, so anything its element tree does
// not hold, such as a DOCTYPE, is lost here; such cases use envelope instead.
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
    // Written as given, without comparing it to the text, so a row can claim 50 MB over 64 blanks
    // or 1000 bytes over a shorter document.
    out.writeInt ((int) claimedLength);
    out.write (text.data(), text.size());
    // The closing zero byte is not part of the claimed length: 64 characters of text give 4 + 4 +
    // 64 + 1 = 73 bytes.
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The honest form, whose claimed length is the real one, for rows where only the text is at fault
// or none is.
juce::MemoryBlock envelope (const std::string& text)
{
    return envelope (text, (juce::uint32) text.size());
}

// Builds the text by hand so that no element tree of that depth has to exist in the test. The
// elements sit inside the root, so a depth of 29 makes 30 levels with it, within the 32 named in
// the refusal.
std::string nestedState (int depth)
{
    std::string text = R"(<VorluneState stateVersion="1" sampleFolder="/s"><Parameters/>)";
    // All opening tags come before the first closing one; paired in a single loop they would be
    // siblings and the document would stay shallow.
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</VorluneState>";
}

struct StateRow
{
    // Becomes part of the test's name, so it must be unique in its table and use only letters,
    // digits and underscores.
    const char* name;
    // A function, not finished bytes, so that the large nested document is built when its test
    // runs and not while the tests are being registered.
    std::function<juce::MemoryBlock()> bytes;
    bool accepted;
    const char* folder;
    // Only the start is compared, as the details after it may vary; the common ending of refusals
    // is checked apart.
    const char* problemStart;
};

class PluginStateRead : public testing::TestWithParam<StateRow>
{
};
} // namespace

// The name carries quotes, an accented letter, an ampersand and angle brackets, so a round trip
// also proves the XML escaping and the text encoding. The notes are nine plus two in parentheses.
ScalePreset myScale()
{
    auto reading = ScaleFile::parseNotes ("My Kurd 9+2 \"é\" & <co>", "D3 A3 Bb3 C4 D4 E4 F4 G4 A4 (E3 F3)");
    // EXPECT and not ASSERT, since GoogleTest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE (reading.ok) << reading.problem;
    return reading.scale;
}

TEST (PluginState, WritesWhatItReadsBack)
{
    juce::ValueTree parameters (parametersType);
    parameters.appendChild (juce::ValueTree ("PARAM", { { "id", "volume" }, { "value", 0.5 } }), nullptr);

    // One scale parsed from notes and one from the library, so the comparison of ids below covers
    // both origins.
    for (const auto& scale : { myScale(), *ScaleLibrary::findById (6) })
    {
        const auto bytes = PluginState::write ("/home/me/Samples/Kurd", parameters, scale);
        const auto read = readState (bytes);
        ASSERT_TRUE (read.accepted) << read.problem;
        EXPECT_EQ (read.sampleFolder, "/home/me/Samples/Kurd");
        EXPECT_TRUE (read.parameters.isEquivalentTo (parameters));
        ASSERT_TRUE (read.scale.has_value());
        EXPECT_TRUE (read.scale->hasSameDrumAs (scale));
        EXPECT_EQ (read.scale->id, scale.id);
    }

    const auto bytes = PluginState::write ("/home/me/Samples/Kurd", parameters, myScale());

    // Opened with JUCE alone, past PluginState::read: a writer and reader that agreed on a wrong
    // root name or version would still pass the round trip above.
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
    // Checked for refused rows as well: their expected folder is empty, so a refusal must not hand
    // over the folder it found in the document.
    EXPECT_EQ (read.sampleFolder, juce::String (row.folder));
    EXPECT_TRUE (read.problem.startsWith (row.problemStart)) << read.problem;
    if (!row.accepted)
    {
        EXPECT_TRUE (read.problem.endsWith ("the instrument starts from its defaults.")) << read.problem;
    }
}

// Rows built with bytesOf are sound envelopes around a questionable document; those built with
// envelope control the length or text themselves. TooLarge has only 64 blanks behind its claim, so
// it must be refused on the claimed length. PlainText passes its 15 characters with no envelope at
// all.
INSTANTIATE_TEST_SUITE_P (
    States, PluginStateRead,
    testing::Values (
        StateRow { "Valid", []
                   { return bytesOf (R"(<VorluneState stateVersion="1" sampleFolder="/s"><Parameters/></VorluneState>)"); },
                   true, "/s", "" },
        StateRow { "WithoutAFolder", []
                   { return bytesOf (R"(<VorluneState stateVersion="1" sampleFolder=""><Parameters/></VorluneState>)"); },
                   true, "", "" },
        StateRow { "VersionTwoWithAScale", []
                   { return bytesOf (R"(<VorluneState stateVersion="2" sampleFolder="/s"><Parameters/><Scale name="Mine" notes="D3 A3 C4 D4 E4 F4 G4 A4"/></VorluneState>)"); },
                   true, "/s", "" },
        StateRow { "NewerVersion", []
                   { return bytesOf (R"(<VorluneState stateVersion="3" sampleFolder="/s"><Parameters/></VorluneState>)"); },
                   false, "", "The saved state comes from a newer Vorlune (state version 3)" },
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
                       // The length in the header still tells the full size, while the text now
                       // breaks off in the middle. LengthBeyondTheBytes differs in that its
                       // document is complete and only the claim is wrong.
                       bytes.setSize (bytes.getSize() / 2);
                       return bytes;
                   },
                   false, "", "The saved state could not be read" }),
    [] (const testing::TestParamInfo<StateRow>& info)
    { return std::string (info.param.name); });

// A value that is no finite number keeps its parameter at the default; the others are taken.
TEST (PluginState, AValueThatIsNoFiniteNumberKeepsItsDefault)
{
    // Covers the words for non-finite numbers, exponents beyond a double's range (about 1.8e308),
    // plain words, a trailing unit, hexadecimal, and numbers left incomplete. A parser that stops
    // at the first odd character would take "0.5dB" as 0.5.
    for (const auto* bad : { "nan", "inf", "-inf", "1e309", "-1e309", "loud", "", "0.5dB", "0x1", "1e", "." })
    {
        // The two bad parameters stand before the good one, so the reader has to go on past them.
        // The good value has blanks around it and an exponent, which are allowed.
        const auto bytes = bytesOf (juce::String (R"(<VorluneState stateVersion="1" sampleFolder="/s"><Parameters>)") + R"(<PARAM id="volume" value=")" + bad + R"("/><PARAM id="reverb" value=")" + bad + R"("/>)" + R"(<PARAM id="tone" value=" 2e-1 "/></Parameters></VorluneState>)");
        const auto read = readState (bytes);
        ASSERT_TRUE (read.accepted) << bad;
        // One child, not three: a bad value leaves its parameter out of the tree instead of
        // putting a default in its place.
        ASSERT_EQ (read.parameters.getNumChildren(), 1) << bad;
        EXPECT_EQ (read.parameters.getChild (0).getProperty ("id").toString(), "tone");
        // Compared exactly as a double; a value that had passed through float would be about
        // 0.200000003 and fail.
        EXPECT_EQ ((double) read.parameters.getChild (0).getProperty ("value"), 0.2);
    }
}

// Only the processor's parameters, once each, with their id and value: nothing else of a state
// is kept, so nothing foreign is ever saved again.
TEST (PluginState, ForeignContentIsNeverSavedAgain)
{
    // Puts something foreign at each level: on the root, on Parameters and inside a PARAM. Each
    // volume has its own value, so the result shows which was taken: 0.3 is the first directly
    // under Parameters, 0.1 lies in a foreign element, and 0.9 is a repeat.
    const auto bytes = bytesOf (R"(<VorluneState stateVersion="1" sampleFolder="/s" colour="red"><Foreign><PARAM id="volume" value="0.1"/></Foreign>)"
                                R"(<Parameters extra="1"><PARAM id="volume" value="0.3" remark="x"><Inner/></PARAM><PARAM id="volume" value="0.9"/>)"
                                R"(<PARAM id="unknown" value="0.4"/><Junk><Deeper/></Junk></Parameters><Parameters><PARAM id="tone" value="0.7"/></Parameters></VorluneState>)");
    const auto read = readState (bytes);
    ASSERT_TRUE (read.accepted) << read.problem;
    ASSERT_EQ (read.parameters.getNumChildren(), 1);
    EXPECT_EQ (read.parameters.getChild (0).getProperty ("id").toString(), "volume");
    EXPECT_EQ ((double) read.parameters.getChild (0).getProperty ("value"), 0.3);
    // The two are id and value; the remark attribute is gone.
    EXPECT_EQ (read.parameters.getChild (0).getNumProperties(), 2);
    EXPECT_EQ (read.parameters.getChild (0).getNumChildren(), 0);

    // Writing needs a scale, so a library one is lent. The search below covers the whole document,
    // so this scale's own text must contain none of the words looked for.
    const auto saved = PluginState::write (read.sampleFolder, read.parameters, ScaleLibrary::getScales().front());
    const auto text = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->toString();
    for (const auto* foreign : { "colour", "Foreign", "extra", "remark", "Inner", "unknown", "Junk", "Deeper", "0.9", "0.7" })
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
    // The parameter was picked by position; this stops the test if the order changes, before
    // another parameter is moved by mistake.
    ASSERT_EQ (volume->paramID, "volume");
    // The host-facing value runs from 0 to 1, so 0.6 in the parameter's own units is converted
    // first.
    volume->setValueNotifyingHost (volume->convertTo0to1 (0.6f));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved); // the value tree state takes the change in here
    const auto partial = bytesOf (R"(<VorluneState stateVersion="1" sampleFolder=""><Parameters/></VorluneState>)");
    processor.setStateInformation (partial.getData(), (int) partial.getSize());
    // Both sides are turned back into the parameter's own units, so the tolerance means the same
    // as in the loop below.
    EXPECT_NEAR (volume->convertFrom0to1 (volume->getValue()), volume->convertFrom0to1 (volume->getDefaultValue()), 1e-6f);
    processor.getStateInformation (saved);

    const auto read = readState (saved);
    ASSERT_TRUE (read.accepted) << read.problem;
    for (auto* parameter : processor.getParameters())
    {
        const auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (withId, nullptr);
        // A missing child comes back as an invalid tree, which has no properties, so the next
        // assertion catches both an absent parameter and one without a value.
        const auto node = read.parameters.getChildWithProperty ("id", withId->paramID);
        ASSERT_TRUE (node.hasProperty ("value")) << withId->paramID;
        EXPECT_NEAR ((float) node.getProperty ("value"), withId->convertFrom0to1 (withId->getValue()), 1e-6f) << withId->paramID;
    }
}

// ---------------------------------------------------------------------------------------------
// The scale a session holds.

namespace
{
struct ScaleElementRow
{
    const char* name;
    const char* xml;
    const char* problem; // empty: read
    // Rows that give no id expect the scale to come back without a library id.
    int id = ScalePreset::noId;
};

// GoogleTest uses this to print a failing row; without it the struct would appear as raw bytes.
std::ostream& operator<< (std::ostream& os, const ScaleElementRow& row)
{
    return os << row.name;
}

class ScaleElementReading : public testing::TestWithParam<ScaleElementRow>
{
};

/** A Scale element whose notes are longer than any scale's can be written. */
const char* longNotesXml()
{
    // Static, because the row keeps only the pointer and reads it long after this function has
    // returned. The nine notes are valid and only blanks follow, so length is the only ground for
    // refusing it.
    static const std::string xml = "<Scale name=\"Mine\" notes=\"D3 A3 A#3 C4 D4 E4 F4 G4 A4" + std::string (300, ' ') + "\"/>";
    return xml.c_str();
}
} // namespace

TEST_P (ScaleElementReading, ReadsAScaleWholeOrNotAtAll)
{
    const auto& row = GetParam();
    const auto element = juce::parseXML (row.xml);
    ASSERT_NE (element, nullptr);
    const auto reading = ScaleState::fromXml (*element);
    // The whole text is compared here, and the next line ties it to the flag: a reading is ok
    // exactly when it gives no problem.
    EXPECT_EQ (reading.problem, row.problem);
    EXPECT_EQ (reading.ok, juce::String (row.problem).isEmpty());
    if (reading.ok)
    {
        EXPECT_EQ (reading.scale.id, row.id);
    }
}

// The raw strings use the delimiter x because the notes can end in a parenthesis followed by a
// quote, which would close a plain raw string early. The id 6 is kept only while the scale matches
// the library's: changing F3 to G3 in the third row is enough to lose it.
INSTANTIATE_TEST_SUITE_P (
    Elements, ScaleElementReading,
    testing::Values (
        ScaleElementRow { "PlayersScale", R"x(<Scale name="Mine" notes="D3 A3 A#3 C4 D4 E4 F4 G4 A4 (E3 F3)"/>)x", "" },
        ScaleElementRow { "BuiltInKeepsItsId", R"x(<Scale name="Kurd 12 (D)" notes="D3 A3 A#3 C4 D4 E4 F4 G4 A4 C5 (E3 F3)" builtInId="6"/>)x", "", 6 },
        ScaleElementRow { "AnIdThatIsNotTheLibrarysScaleIsNone", R"x(<Scale name="Kurd 12 (D)" notes="D3 A3 A#3 C4 D4 E4 F4 G4 A4 C5 (E3 G3)" builtInId="6"/>)x", "" },
        ScaleElementRow { "UnknownNote", R"x(<Scale name="Mine" notes="D3 A3 H3 C4 D4 E4 F4 G4 A4"/>)x", "\"H3\" is not a note (write notes like D3, Bb3 or F#4)" },
        ScaleElementRow { "TooFew", R"x(<Scale name="Mine" notes="D3 A3"/>)x", "it has 2 notes; a scale has 8 to 21" },
        ScaleElementRow { "NoNotes", R"x(<Scale name="Mine"/>)x", "it has 0 notes; a scale has 8 to 21" },
        ScaleElementRow { "NoName", R"x(<Scale notes="D3 A3 A#3 C4 D4 E4 F4 G4 A4"/>)x", "the scale has no name" },
        ScaleElementRow { "NotesFarTooLong", longNotesXml(), "its notes are not a scale's" }),
    [] (const testing::TestParamInfo<ScaleElementRow>& info)
    { return std::string (info.param.name); });

// ---------------------------------------------------------------------------------------------
// States saved by the first version of the plugin, kept as it wrote them.

namespace
{
struct SavedStateRow
{
    const char* file;
    // UTF-8 text, which is why the test converts it explicitly: JUCE's plain constructor from char
    // pointers expects ASCII, and one path holds an umlaut.
    const char* folder;
    float volume, reverb, tone;
    // Serves both as the step of the scale parameter and as the id in the library; the test relies
    // on the two being the same number.
    int scale;
};

std::ostream& operator<< (std::ostream& os, const SavedStateRow& row)
{
    return os << row.file;
}

class FirstVersionState : public testing::TestWithParam<SavedStateRow>
{
};

// Gives the value in the parameter's own units, such as 440 for the tuning, not the 0 to 1 the
// host sees. The id must exist, since the pointer is used unchecked.
float valueOf (VorluneAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.getParameterState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}
} // namespace

TEST_P (FirstVersionState, LoadsToTheSameParametersFolderAndScale)
{
    const auto& row = GetParam();
    juce::MemoryBlock bytes;
    // Stops here when the fixture is missing, so that a lost file is not mistaken for a state that
    // failed to load.
    ASSERT_TRUE (testsupport::testsSourceFolder().getChildFile ("plugin/fixtures").getChildFile (row.file).loadFileAsData (bytes));

    VorluneAudioProcessor processor;
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

    EXPECT_EQ (processor.getSampleFolder(), juce::String::fromUTF8 (row.folder));
    // The folders in the fixtures belong to the computers that saved them and need not exist here,
    // so that one problem is tolerated; any other fails.
    EXPECT_EQ (processor.getProblem().startsWith ("Sample folder does not exist") || processor.getProblem().isEmpty(), true) << processor.getProblem();
    // The values pass through the 0 to 1 range and back, which can change the last bits, hence the
    // comparison that allows a few rounding steps.
    EXPECT_FLOAT_EQ (valueOf (processor, "volume"), row.volume);
    EXPECT_FLOAT_EQ (valueOf (processor, "reverb"), row.reverb);
    EXPECT_FLOAT_EQ (valueOf (processor, "tone"), row.tone);
    EXPECT_EQ (valueOf (processor, "scale"), (float) row.scale);
    EXPECT_EQ (valueOf (processor, "transpose"), 0.0f);
    EXPECT_EQ (valueOf (processor, "tuning"), 440.0f);
    EXPECT_EQ (valueOf (processor, "fillMissingNotes"), 0.0f);

    // The drum is the instrument's own scale of that step, at its own pitch.
    EXPECT_EQ (processor.getActiveScale().id, row.scale);
    // Equal notes, and not just an equal id, show that no transposition was applied on loading.
    EXPECT_EQ (processor.getActiveScaleNotes(), ScaleLibrary::findById (row.scale)->toMidiNotes());
    EXPECT_FALSE (processor.getSessionScale().has_value());

    // Saved again, it is a state of this version holding the same values and that scale.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto read = readState (saved);
    ASSERT_TRUE (read.accepted);
    // The saved state names the scale being played even though the session has none of its own, as
    // checked above.
    ASSERT_TRUE (read.scale.has_value());
    EXPECT_EQ (read.scale->id, row.scale);
}

// GoogleTest refuses hyphens and dots in names, so state-v1-hijaz.bin becomes state_v1_hijaz_bin.
INSTANTIATE_TEST_SUITE_P (
    Fixtures, FirstVersionState,
    testing::Values (SavedStateRow { "state-v1-defaults.bin", "", 0.85f, 0.25f, 0.55f, 0 },
                     SavedStateRow { "state-v1-hijaz.bin", "/home/player/Samples/Kurd", 0.6f, 0.7f, 0.3f, 3 },
                     SavedStateRow { "state-v1-celtic.bin", "/home/spieler/Klänge/Celtic & \"Freunde\"", 0.123f, 0.25f, 0.55f, 1 }),
    [] (const testing::TestParamInfo<SavedStateRow>& info)
    { return juce::File::createLegalFileName (info.param.file).replaceCharacters ("-.", "__").toStdString(); });

// ---------------------------------------------------------------------------------------------
// The session's own scale in the processor.

TEST (PluginState, ASessionsOwnScaleComesBackFromTheStateAloneAndABadOneSaysSo)
{
    VorluneAudioProcessor saved;
    saved.chooseScale (myScale());
    EXPECT_EQ (valueOf (saved, "scale"), (float) PluginParameters::sessionScaleChoice());
    EXPECT_TRUE (saved.getActiveScale().hasSameDrumAs (myScale()));
    juce::MemoryBlock bytes;
    saved.getStateInformation (bytes);

    // A fresh processor, so the scale can only have come from the bytes.
    VorluneAudioProcessor restored;
    restored.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_TRUE (restored.getActiveScale().hasSameDrumAs (myScale()));
    EXPECT_EQ (restored.getProblem(), "");

    // A built-in choice afterwards plays that scale; the session keeps its own for a later return.
    restored.chooseScale (*ScaleLibrary::findById (4));
    EXPECT_EQ (restored.getActiveScale().id, 4);
    // The session's scale is kept apart from the active one, so choosing a built-in scale does not
    // discard it.
    EXPECT_TRUE (restored.getSessionScale().has_value());

    // A state choosing its own scale without a readable one: the first scale, and the reason.
    const auto broken = bytesOf (R"(<VorluneState stateVersion="2" sampleFolder=""><Parameters><PARAM id="scale" value="127"/></Parameters>)"
                                 R"(<Scale name="Mine" notes="D3 A3 D3"/></VorluneState>)");
    // The same processor still holds a readable scale of its own from the earlier state. The
    // expected result is the first library scale, so that older one must not be used in place of
    // the broken one.
    restored.setStateInformation (broken.getData(), (int) broken.getSize());
    EXPECT_EQ (restored.getActiveScale().name, "D Kurd");
    // Three notes would also be too few, yet the repeated D3 is what gets reported, so the check
    // for duplicates comes before the count.
    EXPECT_EQ (restored.getProblem(), "The session's scale could not be read (D3 is listed twice); the drum plays D Kurd.");
}
