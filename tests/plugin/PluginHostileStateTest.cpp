// Damaged and hostile states handed to the built plugins by JUCE's own hosting, as a session
// file that a crash, a sync tool, a hand edit or someone hostile changed would hand them. For
// LV2 that is lilv's own state restore: JUCE's LV2 hosting reads the state's Turtle with lilv
// (lilv_state_new_from_string) and restores it with lilv_state_restore.
//
// Every state of the table must: come back within a bound (seconds, not the minutes or the
// crash of a reader that recursed or built its tree node by node), leave the instrument as the
// README says (a refused state: an empty instrument at the defaults; an accepted one: only what
// it holds of known parameters and elements), leave nothing foreign in the next save, and let
// a good state load and play afterwards.

#include "PluginHosting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int probeNote = 62;

/** Far above what any state here takes (milliseconds), far below the minutes of a stalled
    reader: a hang, not a speed, is what it catches. */
constexpr double boundSeconds = 15.0;

const juce::StringArray parameterNames { "Volume", "Reverb", "Tone", "Scale" };
const juce::StringArray parameterIds { "volume", "reverb", "tone", "scale", "transpose", "tuning", "fillMissingNotes", "noteOffDamps" };

juce::File folder()
{
    return demoSet ("hostile", { probeNote }, 1, 0.3);
}

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

/** JUCE's binary envelope around a document's text (copyXmlToBinary), made directly so that
    documents of any shape and size are cheap to make. */
juce::MemoryBlock envelope (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A state whose known part is good (the folder, Volume 0.3), around anything else. */
std::string stateAround (const std::string& inside, const std::string& root = "VorluneState", int version = 1)
{
    return "<" + root + " stateVersion=\"" + std::to_string (version) + "\" sampleFolder=" + quoted (folder()).toStdString() + "><Parameters><PARAM id=\"volume\" value=\"0.3\"/></Parameters>" + inside + "</" + root + ">";
}

std::string nestedElements (int depth)
{
    std::string text;
    text.reserve ((size_t) depth * 7);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

/** Megabytes of foreign elements around the good part. */
std::string documentOf (size_t megabytes)
{
    std::string padding;
    padding.reserve (megabytes * 1024 * 1024 + 1024);
    const std::string item = "<Foreign note=\"nothing the plugin knows\"/>";
    while (padding.size() < megabytes * 1024 * 1024)
        padding += item;
    return stateAround (padding);
}

std::string everyValueAs (const std::string& value)
{
    std::string text = "<VorluneState stateVersion=\"1\" sampleFolder=" + quoted (folder()).toStdString() + "><Parameters>";
    for (const auto& id : parameterIds)
        text += "<PARAM id=\"" + id.toStdString() + "\" value=\"" + value + "\"/>";
    return text + "</Parameters></VorluneState>";
}

juce::MemoryBlock goodState()
{
    return envelope (stateAround ({}));
}

/** A VST3 component state: Vorlune's bytes and JUCE's trailer, its size field as given. */
juce::MemoryBlock withTrailer (const juce::MemoryBlock& vorluneState, juce::uint64 claimedPrivateBytes)
{
    juce::MemoryOutputStream out;
    out.write (vorluneState.getData(), vorluneState.getSize());
    out.writeInt64 (0);
    out.writeInt64 ((juce::int64) claimedPrivateBytes);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

enum class Expect
{
    refused,  // an empty instrument at the defaults
    defaults, // accepted: the folder, every parameter at its default
    goodPart, // accepted: the folder, Volume 0.3, the others at their defaults
};

/** Hands a state to a plugin, as prepared beforehand (so that only the host's call is timed). */
using Delivery = std::function<void()>;

struct HostileState
{
    const char* name;
    const char* onlyFormat; // "LV2" or "VST3" for a state of that format's own wrapper; null for both
    std::function<Delivery (juce::AudioPluginInstance&)> prepare;
    Expect expect;
};

Delivery hostStateDelivery (juce::AudioPluginInstance& plugin, juce::MemoryBlock hostState)
{
    return [&plugin, hostState]
    { plugin.setStateInformation (hostState.getData(), (int) hostState.getSize()); };
}

/** Vorlune's bytes as a session holds them: the document's text in JUCE's envelope, in an LV2
    state string or as a VST3 component's state. */
std::function<Delivery (juce::AudioPluginInstance&)> document (std::function<std::string()> text)
{
    return [text] (juce::AudioPluginInstance& plugin)
    { return hostStateDelivery (plugin, hostStateWith (plugin, envelope (text()))); };
}

std::function<Delivery (juce::AudioPluginInstance&)> lv2String (std::function<juce::String()> text)
{
    return [text] (juce::AudioPluginInstance& plugin)
    { return hostStateDelivery (plugin, hostStateWithLv2String (plugin, text())); };
}

std::function<Delivery (juce::AudioPluginInstance&)> vst3Component (std::function<juce::MemoryBlock()> bytes)
{
    return [bytes] (juce::AudioPluginInstance& plugin)
    { return hostStateDelivery (plugin, hostStateWith (plugin, bytes())); };
}

/** A VST3 preset file holding the component state, its chunk list claiming the size given. */
std::function<Delivery (juce::AudioPluginInstance&)> vst3Preset (std::function<juce::MemoryBlock()> bytes, std::optional<juce::int64> claimedSize = {})
{
    return [bytes, claimedSize] (juce::AudioPluginInstance& plugin) -> Delivery
    {
        const auto preset = vst3PresetWith (getVst3Preset (plugin), bytes(), claimedSize);
        return [&plugin, preset]
        { setVst3Preset (plugin, preset); };
    };
}

/** The state string JUCE's LV2 wrapper writes for the bytes, made directly: JUCE's encoder
    takes a second for 50 MB. */
juce::String lv2StateString (const juce::MemoryBlock& bytes)
{
    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.getSize()) + ".";
    text.reserve (text.size() + (bytes.getSize() * 8 + 5) / 6);
    juce::uint32 pending = 0;
    int pendingBits = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        pending |= (juce::uint32) (juce::uint8) bytes[i] << pendingBits;
        pendingBits += 8;
        while (pendingBits >= 6)
        {
            text += alphabet[pending & 63];
            pending >>= 6;
            pendingBits -= 6;
        }
    }
    if (pendingBits > 0)
        text += alphabet[pending & 63];
    return juce::String (text);
}

/** The 50 MB document: as a VST3 preset (JUCE's hosting would first parse a 67 MB XML state of
    its own), as an LV2 state string through lilv. Under a sanitizer, lilv's own parsing of the
    67 MB of Turtle inside JUCE's hosting takes some 20 s, so there the LV2 document is 4 MB,
    refused on the same path (beyond the 1 MB bound, decoded no further than the bound). */
std::function<Delivery (juce::AudioPluginInstance&)> fiftyMegabyteDocument()
{
    return [] (juce::AudioPluginInstance& plugin) -> Delivery
    {
        if (isLv2 (plugin))
        {
            const auto bytes = envelope (documentOf (sanitized ? 4 : 50));
            return hostStateDelivery (plugin, hostStateWithLv2String (plugin, lv2StateString (bytes)));
        }
        const auto bytes = envelope (documentOf (50));
        return vst3Preset ([bytes]
                           { return bytes; }) (plugin);
    };
}

std::vector<HostileState> hostileStates()
{
    // Everything is made when a test runs, not when the tests are listed.
    const auto goodCharacters = []
    {
        const auto text = goodState().toBase64Encoding();
        return text.fromFirstOccurrenceOf (".", false, false);
    };

    return {
        { "Nested1000", nullptr, document ([]
                                           { return stateAround (nestedElements (1000)); }),
          Expect::refused },
        { "Nested30000", nullptr, document ([]
                                            { return stateAround (nestedElements (30000)); }),
          Expect::refused },
        { "Nested100000", nullptr, document ([]
                                             { return stateAround (nestedElements (100000)); }),
          Expect::refused },
        { "FiftyMegabytes", nullptr, fiftyMegabyteDocument(), Expect::refused },
        { "ForeignElementsAndAttributes", nullptr, document ([]
                                                             { return "<VorluneState stateVersion=\"1\" colour=\"red\" sampleFolder=" + quoted (folder()).toStdString() + "><Foreign><PARAM id=\"reverb\" value=\"0.9\"/></Foreign>"
                                                                                                                                                                          "<Parameters extra=\"1\"><PARAM id=\"volume\" value=\"0.3\" note=\"x\"><Inner/></PARAM>"
                                                                                                                                                                          "<PARAM id=\"unknown\" value=\"0.5\"/><Junk><Deeper a=\"b\"/></Junk></Parameters>"
                                                                                                                                                                          "<Another/></VorluneState>"; }),
          Expect::goodPart },
        { "WrongRoot", nullptr, document ([]
                                          { return stateAround ({}, "OtherPlugin"); }),
          Expect::refused },
        { "FutureVersion", nullptr, document ([]
                                              { return stateAround ({}, "VorluneState", 99); }),
          Expect::refused },
        { "EveryValueNan", nullptr, document ([]
                                              { return everyValueAs ("nan"); }),
          Expect::defaults },
        { "EveryValueInf", nullptr, document ([]
                                              { return everyValueAs ("inf"); }),
          Expect::defaults },
        { "EveryValueMinusInf", nullptr, document ([]
                                                   { return everyValueAs ("-inf"); }),
          Expect::defaults },
        { "EveryValue1e309", nullptr, document ([]
                                                { return everyValueAs ("1e309"); }),
          Expect::defaults },
        { "EveryValueText", nullptr, document ([]
                                               { return everyValueAs ("loud"); }),
          Expect::defaults },
        { "ChunkEndsEarly", nullptr, vst3Component ([]
                                                    {
                                                        auto bytes = goodState();
                                                        bytes.setSize (bytes.getSize() / 2);
                                                        return bytes; }),
          Expect::refused },

        // The LV2 wrapper's state string: a length before the dot that lies.
        { "NegativeLength", "LV2", lv2String ([goodCharacters]
                                              { return "-1." + goodCharacters(); }),
          Expect::refused },
        { "OverflowingLength", "LV2", lv2String ([goodCharacters]
                                                 { return "99999999999999999999." + goodCharacters(); }),
          Expect::refused },
        { "TooLargeLength", "LV2", lv2String ([goodCharacters]
                                              { return "2000000000." + goodCharacters(); }),
          Expect::refused },
        { "StringEndsEarly", "LV2", lv2String ([]
                                               {
                                                   const auto text = goodState().toBase64Encoding();
                                                   return text.dropLastCharacters (text.length() / 3); }),
          Expect::refused },

        // The VST3 wrapper's trailer: a private-data size that lies.
        { "TrailerSizeIntMax", "VST3", vst3Component ([]
                                                      { return withTrailer (goodState(), (juce::uint64) std::numeric_limits<int>::max()); }),
          Expect::refused },
        { "TrailerSizeInt64Max", "VST3", vst3Component ([]
                                                        { return withTrailer (goodState(), (juce::uint64) std::numeric_limits<juce::int64>::max()); }),
          Expect::refused },
        { "TrailerSizeMillion", "VST3", vst3Component ([]
                                                       { return withTrailer (goodState(), 1000000); }),
          Expect::refused },

        // A preset file whose chunk list lies about the state's size: the host's stream of it
        // ends early, or holds only the start of the state.
        { "PresetClaimsMore", "VST3", vst3Preset (goodState, 1 << 30), Expect::goodPart },
        { "PresetClaimsLess", "VST3", vst3Preset (goodState, 40), Expect::refused },
    };
}

using Case = std::tuple<PluginBundle, HostileState>;

class PluginHostileState : public testing::TestWithParam<Case>
{
};

/** Renders probe hits until one sounds: the folder a state named has loaded. */
bool soundsWithin (juce::AudioPluginInstance& plugin, double seconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    do
    {
        const auto played = renderPerformance (plugin, { { 0, probeNote, 100 } }, block * 4, block);
        if (std::any_of (played.begin(), played.end(), [] (float v)
                         { return v != 0.0f; }))
            return true;
        juce::Thread::sleep (10);
    } while (juce::Time::getMillisecondCounterHiRes() < deadline);
    return false;
}

/** The saved document holds nothing but what the plugin writes: its root with the version and
    the folder, the parameters, each of the processor's once, with an id and a value. */
::testing::AssertionResult onlyKnownContent (const juce::XmlElement& document)
{
    if (!document.hasTagName ("VorluneState") || document.getNumAttributes() != 2 || !document.hasAttribute ("stateVersion") || !document.hasAttribute ("sampleFolder") || document.getNumChildElements() != 2)
        return ::testing::AssertionFailure() << document.toString();

    // The scale in use: its name, its notes and, for a built-in one, its id; nothing inside.
    const auto* scale = document.getChildByName ("Scale");
    if (scale == nullptr || scale->getNumChildElements() != 0 || !scale->hasAttribute ("name") || !scale->hasAttribute ("notes"))
        return ::testing::AssertionFailure() << document.toString();
    for (int i = 0; i < scale->getNumAttributes(); ++i)
        if (!juce::StringArray { "name", "notes", "builtInId" }.contains (scale->getAttributeName (i)))
            return ::testing::AssertionFailure() << document.toString();

    const auto* parameters = document.getChildByName ("Parameters");
    if (parameters == nullptr || parameters->getNumAttributes() != 0 || parameters->getNumChildElements() != parameterIds.size())
        return ::testing::AssertionFailure() << document.toString();

    juce::StringArray seen;
    for (const auto* parameter : parameters->getChildIterator())
    {
        const auto id = parameter->getStringAttribute ("id");
        if (!parameter->hasTagName ("PARAM") || parameter->getNumAttributes() != 2 || parameter->getNumChildElements() != 0 || !parameterIds.contains (id) || seen.contains (id) || !std::isfinite (parameter->getDoubleAttribute ("value", std::nan (""))))
            return ::testing::AssertionFailure() << document.toString();
        seen.add (id);
    }
    return ::testing::AssertionSuccess();
}

float parameterValue (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    auto* parameter = findParameter (plugin, name);
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}

float defaultValue (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    auto* parameter = findParameter (plugin, name);
    return parameter != nullptr ? parameter->getDefaultValue() : -1.0f;
}
} // namespace

TEST_P (PluginHostileState, IsSurvivedAndLeavesNothingForeign)
{
    const auto& [bundle, hostile] = GetParam();
    auto plugin = loadPlugin (bundle, rate, block);
    ASSERT_NE (plugin, nullptr);

    // Before: Reverb moved away from its default, no folder. A state must leave no trace of this.
    findParameter (*plugin, "Reverb")->setValueNotifyingHost (0.9f);
    renderPerformance (*plugin, {}, block, block);

    const auto deliver = hostile.prepare (*plugin);
    const auto started = std::chrono::steady_clock::now();
    deliver();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    EXPECT_LT (seconds, boundSeconds);

    const bool keepsFolder = hostile.expect != Expect::refused;
    if (keepsFolder)
        EXPECT_TRUE (soundsWithin (*plugin, 60.0)) << "the folder of an accepted state never sounded";
    else
        EXPECT_FALSE (soundsWithin (*plugin, 0.3)) << "a refused state must leave an empty instrument";

    for (const auto& name : parameterNames)
    {
        const auto expected = hostile.expect == Expect::goodPart && name == "Volume" ? 0.3f : defaultValue (*plugin, name);
        EXPECT_NEAR (parameterValue (*plugin, name), expected, 1e-6f) << name;
    }

    const auto saved = parseVorluneState (getVorluneState (*plugin));
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (onlyKnownContent (*saved));
    EXPECT_EQ (saved->getStringAttribute ("sampleFolder"), keepsFolder ? folder().getFullPathName() : juce::String());

    // A good state afterwards loads and plays, finite.
    setVorluneState (*plugin, goodState());
    ASSERT_TRUE (soundsWithin (*plugin, 60.0)) << "a good state after the hostile one never sounded";
    EXPECT_NEAR (parameterValue (*plugin, "Volume"), 0.3f, 1e-6f);
    const auto played = renderPerformance (*plugin, { { 0, probeNote, 127 } }, block * 16, block);
    EXPECT_TRUE (std::all_of (played.begin(), played.end(), [] (float v)
                              { return std::isfinite (v); }));
}

/** Every state for each format, but a wrapper's own states only for its format. */
std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const auto& bundle : builtPluginBundles())
        for (const auto& hostile : hostileStates())
            if (hostile.onlyFormat == nullptr || juce::String (hostile.onlyFormat) == bundle.format)
                all.emplace_back (bundle, hostile);
    return all;
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHostileState, testing::ValuesIn (cases()),
                          [] (const testing::TestParamInfo<Case>& info)
                          { return std::string (std::get<0> (info.param).format) + "_" + std::get<1> (info.param).name; });
