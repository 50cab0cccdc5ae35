#include "Lv2StateString.h"

#include <array>
#include <cstring>

namespace
{
/** The alphabet of juce::MemoryBlock::toBase64Encoding, in the order of the values it encodes. */
constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

/** A character's six bits, or -1 for a character outside the alphabet. */
const std::array<int, 256>& valueOfCharacter()
{
    static const auto table = []
    {
        std::array<int, 256> values {};
        values.fill (-1);
        for (int i = 0; i < 64; ++i)
            values[(unsigned char) alphabet[i]] = i;
        return values;
    }();
    return table;
}

/** A count no string in memory can hold the characters of; longer numbers are refused. */
constexpr int maximumDigits = 15;
} // namespace

bool Lv2StateString::decode (const char* text, size_t size, size_t maximumBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (text == nullptr)
        return false;

    // A NUL ends the string early (hosts hand it over with its terminator).
    if (const auto* terminator = static_cast<const char*> (std::memchr (text, 0, size)))
        size = (size_t) (terminator - text);

    size_t position = 0;
    juce::uint64 count = 0;
    while (position < size && text[position] >= '0' && text[position] <= '9')
    {
        if (position == maximumDigits)
            return false;
        count = count * 10 + (juce::uint64) (text[position] - '0');
        ++position;
    }
    if (position == 0 || position == size || text[position] != '.')
        return false;
    ++position;

    // toBase64Encoding writes exactly the characters the bytes need, six bits each.
    const auto characters = size - position;
    if ((count * 8 + 5) / 6 != (juce::uint64) characters)
        return false;

    const auto& values = valueOfCharacter();
    for (auto i = position; i < size; ++i)
        if (values[(unsigned char) text[i]] < 0)
            return false;

    const auto wanted = (size_t) juce::jmin (count, (juce::uint64) maximumBytes);
    bytes.setSize (wanted);
    auto* out = static_cast<juce::uint8*> (bytes.getData());

    // The bits run from the lowest of each byte upwards, as juce::MemoryBlock::setBitRange
    // stores them.
    juce::uint32 pending = 0;
    int pendingBits = 0;
    size_t written = 0;
    for (auto i = position; i < size && written < wanted; ++i)
    {
        pending |= (juce::uint32) values[(unsigned char) text[i]] << pendingBits;
        pendingBits += 6;
        if (pendingBits >= 8)
        {
            out[written++] = (juce::uint8) (pending & 0xff);
            pending >>= 8;
            pendingBits -= 8;
        }
    }
    return true;
}
