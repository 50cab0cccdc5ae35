// The LV2 state string's decoding: every string JUCE writes comes back byte for byte; a string
// whose length lies is refused before anything is allocated.

#include "Lv2StateString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The fixed seed yields the same bytes on every run, so a failure can be repeated.
juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
{
    juce::MemoryBlock bytes (size);
    juce::Random random (seed);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) random.nextInt (256);
    return bytes;
}

/** Byte for byte (juce::MemoryBlock's == hands memcmp a null pointer for an empty block). */
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

// Passes the text without a terminating NUL; the default bound of 1 MiB is far above every size
// the round-trip test uses.
bool decode (const std::string& text, juce::MemoryBlock& bytes, size_t maximumBytes = 1 << 20)
{
    return Lv2StateString::decode (text.data(), text.size(), maximumBytes, bytes);
}

struct DamagedRow
{
    // Becomes the test's name suffix, so it must be unique and hold only letters and digits.
    const char* name;
    std::string text;
};

class Lv2StateStringDamaged : public testing::TestWithParam<DamagedRow>
{
};
} // namespace

TEST (Lv2StateString, DecodesWhatJuceEncodes)
{
    // A character carries six bits, so three bytes fill four characters exactly; the sizes cover
    // every remainder by three, as well as the empty block.
    for (const size_t size : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 63, 64, 65, 1000, 4097 })
    {
        const auto original = randomBytes (size, (juce::int64) size);
        const auto text = original.toBase64Encoding();

        juce::MemoryBlock decoded;
        ASSERT_TRUE (decode (text.toStdString(), decoded)) << size;
        EXPECT_TRUE (sameBytes (decoded, original)) << size;

        // As a host hands it back: with its terminating NUL counted.
        ASSERT_TRUE (Lv2StateString::decode (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, 1 << 20, decoded)) << size;
        // The same block is decoded into twice, so the second result must replace the first, not
        // extend it.
        EXPECT_TRUE (sameBytes (decoded, original)) << size;
    }
}

// Reaching the bound counts as success: 5000 bytes against a bound of 100 return true with the
// first 100. A caller can't take true to mean that the whole state was decoded.
TEST (Lv2StateString, DecodesOnlyTheStartOfAStateBeyondTheBound)
{
    const auto original = randomBytes (5000, 3);
    juce::MemoryBlock decoded;
    ASSERT_TRUE (decode (original.toBase64Encoding().toStdString(), decoded, 100));
    ASSERT_EQ (decoded.getSize(), 100u);
    EXPECT_EQ (std::memcmp (decoded.getData(), original.getData(), 100), 0);
}

TEST_P (Lv2StateStringDamaged, IsRefusedWithoutAllocating)
{
    // Starts with nine bytes in the block, so the size check below shows that a refusal also
    // clears what the caller passed in.
    juce::MemoryBlock decoded ("left over", 9);
    EXPECT_FALSE (decode (GetParam().text, decoded));
    EXPECT_EQ (decoded.getSize(), 0u);
}

// n bytes need (8n + 5) / 6 characters, rounded down. A length of 9 therefore needs 12 and
// EndsEarly has 11; a length of 3 needs 4 and CharactersBeyondTheLength has 5. The signed and
// spaced rows carry the right four characters for 3, so only the form of the length can get them
// refused.
INSTANTIATE_TEST_SUITE_P (
    Strings, Lv2StateStringDamaged,
    testing::Values (
        DamagedRow { "NegativeLength", "-1.AAAA" },
        DamagedRow { "NegativeLengthThatFits", "-3.AAAA" },
        DamagedRow { "OverflowingLength", "99999999999999999999.AAAA" },
        DamagedRow { "LengthBeyondTheCharacters", "2000000000." + std::string (64, 'A') },
        DamagedRow { "EndsEarly", "9.AAAAAAAAAAA" },
        DamagedRow { "CharactersBeyondTheLength", "3.AAAAA" },
        DamagedRow { "CharacterOutsideTheAlphabet", "3.AA=A" },
        DamagedRow { "SignedLength", "+3.AAAA" },
        DamagedRow { "SpaceBeforeTheLength", " 3.AAAA" },
        DamagedRow { "NoLength", ".AAAA" },
        DamagedRow { "NoDot", "3AAAA" },
        DamagedRow { "Empty", "" }),
    [] (const testing::TestParamInfo<DamagedRow>& info)
    { return std::string (info.param.name); });
