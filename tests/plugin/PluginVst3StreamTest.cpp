// The VST3 plugin reading its state from a host's stream that does not tell the truth: one
// that claims a size other than what it holds (some hosts report junk there), hands the bytes
// over a few at a time, or says it read more than it was asked for. The state must arrive
// whole, and no claimed size may decide what is allocated.

#include "PluginHosting.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int probeNote = 64;

// The test calls this twice, once to write the path into the state and once to expect it back, so
// both calls must name the same folder.
juce::File folder()
{
    return demoSet ("streams", { probeNote }, 1, 0.3);
}

/** A stream over the bytes that claims a size of its own, hands over at most piece bytes per
    read, and reports extra bytes read beyond those it copied. */
class UntruthfulStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    UntruthfulStream (juce::MemoryBlock bytesIn, Steinberg::int64 claimedSizeIn, int pieceIn, int overstatementIn)
        : bytes (std::move (bytesIn))
        , claimedSize (claimedSizeIn)
        , piece (pieceIn)
        , overstatement (overstatementIn)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        // Both bases derive from FUnknown, so a plain cast to FUnknown would be ambiguous. The
        // request for it is answered with the IBStream side, and each cast gives the pointer that
        // belongs to the interface asked for.
        if (iidEqual (iid, Steinberg::IBStream_iid) || iidEqual (iid, Steinberg::FUnknown_iid))
            *object = static_cast<Steinberg::IBStream*> (this);
        else if (iidEqual (iid, Steinberg::ISizeableStream_iid))
            *object = static_cast<Steinberg::ISizeableStream*> (this);
        else
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        // An interface handed out through queryInterface carries a reference that the caller later
        // gives back with release.
        addRef();
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    // The count starts at 1 and reaching 0 deletes nothing, so a plugin that releases once too
    // often cannot free a stack object.
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; } // lives on the test's stack

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        // Takes the smallest of the request, the piece and what is left. With piece 7, a request
        // for 100 and 3 bytes left it gives 3. A negative request becomes 0, and since seek keeps
        // the position within the bytes, what is left cannot be negative.
        const auto count = (Steinberg::int32) juce::jmin ((Steinberg::int64) juce::jmax (0, juce::jmin (numBytes, piece)),
                                                          (Steinberg::int64) bytes.getSize() - position);
        if (count > 0)
            std::memcpy (buffer, static_cast<const char*> (bytes.getData()) + position, (size_t) count);
        position += count;
        // The overstatement is added only when bytes were copied: piece 5 with 1000 extra reports
        // 1005. At the end the report is 0, so a reader that loops until nothing comes still
        // finishes.
        if (numBytesRead != nullptr)
            *numBytesRead = count > 0 ? count + overstatement : 0;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        if (mode == kIBSeekSet)
            position = pos;
        else if (mode == kIBSeekCur)
            position += pos;
        else
            position = (Steinberg::int64) bytes.getSize() + pos;
        // Positions before the start or past the end are pulled back to the nearest edge, which
        // keeps the pointer arithmetic in read within the bytes.
        position = juce::jlimit ((Steinberg::int64) 0, (Steinberg::int64) bytes.getSize(), position);
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        *pos = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        // The claim is independent of what read hands over, so a plugin that trusts it for a
        // buffer size or an end of data is caught out.
        size = claimedSize;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

private:
    juce::MemoryBlock bytes;
    Steinberg::int64 claimedSize;
    int piece, overstatement;
    Steinberg::int64 position = 0;
    std::atomic<int> references { 1 };
};

struct StreamRow
{
    const char* name;
    Steinberg::int64 claimedSize; // -1: the true size
    int piece;
    int overstatement;
    bool arrives; // else refused as damaged: what the stream gives is not the state
};

class PluginVst3Stream : public testing::TestWithParam<StreamRow>
{
};
} // namespace

// Builds a state by hand, has the plugin read it through the stream, then asks the plugin for its
// state again. What comes back shows whether the folder and the volume got through.
TEST_P (PluginVst3Stream, DeliversTheWholeStateWhateverTheStreamSays)
{
    const auto& row = GetParam();
    auto plugin = loadPlugin ({ "VST3", VORLUNE_VST3_BUNDLE }, rate, block);
    ASSERT_NE (plugin, nullptr);
    auto* component = static_cast<Steinberg::Vst::IComponent*> (getVst3Component (*plugin));
    ASSERT_NE (component, nullptr);

    juce::XmlElement document ("VorluneState");
    document.setAttribute ("stateVersion", 1);
    document.setAttribute ("sampleFolder", folder().getFullPathName());
    // The volume goes in as a PARAM element with an id and a value under Parameters, the same
    // shape the checks at the end look for.
    document.createNewChildElement ("Parameters")->createNewChildElement ("PARAM")->setAttribute ("id", "volume");
    document.getChildByName ("Parameters")->getChildElement (0)->setAttribute ("value", 0.3);
    const auto state = writeVorluneState (document);

    // A claim of -1 is replaced by the real byte count here, as the rows cannot know how long the
    // folder's path makes the state.
    UntruthfulStream stream (state, row.claimedSize < 0 ? (Steinberg::int64) state.getSize() : row.claimedSize, row.piece, row.overstatement);
    // Success is expected for the refused rows too: a refusal shows in the state the plugin holds
    // afterwards, not in this result.
    EXPECT_EQ (component->setState (&stream), Steinberg::kResultTrue);

    const auto saved = parseVorluneState (getVorluneState (*plugin));
    ASSERT_NE (saved, nullptr);
    if (!row.arrives)
    {
        EXPECT_EQ (saved->getStringAttribute ("sampleFolder"), "");
        return;
    }
    EXPECT_EQ (saved->getStringAttribute ("sampleFolder"), folder().getFullPathName());
    const auto* volume = saved->getChildByName ("Parameters") != nullptr ? saved->getChildByName ("Parameters")->getChildByAttribute ("id", "volume") : nullptr;
    ASSERT_NE (volume, nullptr);
    // The value may pass through a float parameter on its way, and 0.3 has no exact binary form,
    // so it is compared within a tolerance.
    EXPECT_NEAR (volume->getDoubleAttribute ("value"), 0.3, 1e-6);
}

// A piece of 1 << 20 is far more than the state holds, so one read can deliver it whole, while 5,
// 7 and 13 force many reads. A claim of 0 must still deliver the state, but a claim of 10 cuts it
// short and it is refused.
INSTANTIATE_TEST_SUITE_P (
    Streams, PluginVst3Stream,
    testing::Values (
        StreamRow { "Truthful", -1, 1 << 20, 0, true },
        StreamRow { "InPiecesOfSeven", -1, 7, 0, true },
        StreamRow { "ClaimsAHundredMegabytesInPieces", 100 * 1024 * 1024 - 1, 13, 0, true },
        StreamRow { "ClaimsInt64Max", std::numeric_limits<Steinberg::int64>::max(), 1 << 20, 0, true },
        StreamRow { "ClaimsNothing", 0, 1 << 20, 0, true },
        StreamRow { "ClaimsLessThanItHolds", 10, 1 << 20, 0, false },
        StreamRow { "OverstatesWhatItRead", -1, 5, 1000, false }),
    [] (const testing::TestParamInfo<StreamRow>& info)
    { return std::string (info.param.name); });
