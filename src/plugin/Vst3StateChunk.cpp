#include "Vst3StateChunk.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace
{
constexpr char magic[] = "JUCEPrivateData";
constexpr size_t magicBytes = sizeof (magic) - 1;

/** The private data as the wrapper writes it for the bypass flag. */
juce::MemoryBlock privateDataFor (bool bypassed)
{
    juce::ValueTree privateData (magic);
    privateData.setProperty ("Bypass", juce::var (bypassed), nullptr);
    juce::MemoryOutputStream out;
    privateData.writeToStream (out);
    return out.getMemoryBlock();
}

juce::uint64 readUint64 (const char* at)
{
    juce::uint64 value = 0;
    std::memcpy (&value, at, sizeof (value));
    return juce::ByteOrder::swapIfBigEndian (value);
}
} // namespace

Vst3StateChunk::Parts Vst3StateChunk::split (const void* data, size_t size)
{
    Parts parts;
    const auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr)
        size = 0;

    // Without the magic text at its end, the whole state is the plugin's (as written by a JUCE
    // older than the trailer).
    constexpr auto fixedTrailer = sizeof (juce::uint64) + sizeof (juce::uint64) + magicBytes;
    if (size < fixedTrailer - sizeof (juce::uint64) || std::memcmp (bytes + size - magicBytes, magic, magicBytes) != 0)
    {
        parts.honest = true;
        parts.pluginBytes = size;
        return parts;
    }

    // The private data's size must fit between the plugin's bytes and the size field, after
    // the eight zero bytes that open the trailer.
    if (size < fixedTrailer)
        return parts;
    const auto privateBytes = readUint64 (bytes + size - magicBytes - sizeof (juce::uint64));
    if (privateBytes > size - fixedTrailer)
        return parts;

    const auto pluginBytes = size - fixedTrailer - (size_t) privateBytes;
    if (readUint64 (bytes + pluginBytes) != 0)
        return parts;

    parts.honest = true;
    parts.pluginBytes = pluginBytes;

    const auto* privateData = bytes + pluginBytes + sizeof (juce::uint64);
    for (const auto bypassed : { false, true })
    {
        static const juce::MemoryBlock forms[] = { privateDataFor (false), privateDataFor (true) };
        const auto& form = forms[bypassed ? 1 : 0];
        if (form.getSize() == privateBytes && std::memcmp (form.getData(), privateData, form.getSize()) == 0)
            parts.bypassed = bypassed;
    }
    return parts;
}
