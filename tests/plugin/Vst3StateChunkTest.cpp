// JUCE's VST3 state trailer: split as JUCE writes it, refused when its size cannot be true.

#include "Vst3StateChunk.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
const juce::MemoryBlock pluginBytes ("<plugin state>", 14);

/** A state as JUCE's VST3 wrapper writes it: the plugin's bytes, eight zero bytes, the private
    data, its size and the magic text. */
juce::MemoryBlock withTrailer (const juce::MemoryBlock& privateData, std::optional<juce::uint64> claimedSize = {})
{
    juce::MemoryOutputStream out;
    out.write (pluginBytes.getData(), pluginBytes.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) claimedSize.value_or (privateData.getSize()));
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

juce::MemoryBlock bypassData (bool bypassed)
{
    juce::ValueTree data ("JUCEPrivateData");
    data.setProperty ("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    data.writeToStream (out);
    return out.getMemoryBlock();
}

Vst3StateChunk::Parts split (const juce::MemoryBlock& state)
{
    return Vst3StateChunk::split (state.getData(), state.getSize());
}
} // namespace

TEST (Vst3StateChunk, SplitsWhatJuceWrites)
{
    for (const auto bypassed : { false, true })
    {
        const auto parts = split (withTrailer (bypassData (bypassed)));
        EXPECT_TRUE (parts.honest);
        EXPECT_EQ (parts.pluginBytes, pluginBytes.getSize());
        ASSERT_TRUE (parts.bypassed.has_value());
        EXPECT_EQ (*parts.bypassed, bypassed);
    }

    // Without private data, or without any trailer (an older JUCE): the flag is not there.
    auto parts = split (withTrailer ({}));
    EXPECT_TRUE (parts.honest);
    EXPECT_EQ (parts.pluginBytes, pluginBytes.getSize());
    EXPECT_FALSE (parts.bypassed.has_value());

    parts = split (pluginBytes);
    EXPECT_TRUE (parts.honest);
    EXPECT_EQ (parts.pluginBytes, pluginBytes.getSize());
}

// Private data other than the flag the wrapper writes is skipped, never parsed: a value tree
// claiming two billion children would otherwise be allocated for.
TEST (Vst3StateChunk, SkipsForeignPrivateData)
{
    juce::MemoryOutputStream hostile;
    hostile.writeString ("JUCEPrivateData");
    hostile.writeCompressedInt (0);
    hostile.writeCompressedInt (std::numeric_limits<int>::max());
    const auto parts = split (withTrailer (hostile.getMemoryBlock()));
    EXPECT_TRUE (parts.honest);
    EXPECT_EQ (parts.pluginBytes, pluginBytes.getSize());
    EXPECT_FALSE (parts.bypassed.has_value());
}

TEST (Vst3StateChunk, RefusesATrailerWhoseSizeCannotBeTrue)
{
    const auto data = bypassData (true);
    for (const juce::uint64 claimed : { (juce::uint64) std::numeric_limits<int>::max(), (juce::uint64) std::numeric_limits<juce::int64>::max(),
                                        (juce::uint64) 1000000, (juce::uint64) std::numeric_limits<juce::uint64>::max(),
                                        (juce::uint64) (data.getSize() + pluginBytes.getSize() + 1) })
        EXPECT_FALSE (split (withTrailer (data, claimed)).honest) << claimed;

    // The eight zero bytes that open the trailer are not zero: the size points elsewhere.
    EXPECT_FALSE (split (withTrailer (data, data.getSize() - 1)).honest);

    // The magic text and a size, but no room for the zero bytes before them.
    const juce::MemoryBlock cut ("\0\0\0\0\0\0\0\0JUCEPrivateData", 23);
    EXPECT_FALSE (split (cut).honest);
}
