/*
 * Adds short MIDI messages to the end of a juce::MidiBuffer, by writing into its data array or
 * through addEvent. The way is chosen once, by writing four test events both ways and comparing
 * the results.
 */
#include "MidiBufferAppender.h"

#include <cstring>

namespace
{
// entry holds 4 + 2 + 3 = 9 bytes, so numBytes must not exceed 3. A two-byte message adds 8 bytes.
void appendToStorage (juce::MidiBuffer& buffer, const juce::uint8* bytes, int numBytes, int samplePosition)
{
    // juce::MidiBuffer's entry: the frame (int32), the size (uint16), then the message's bytes.
    juce::uint8 entry[sizeof (juce::int32) + sizeof (juce::uint16) + 3];
    const auto frame = (juce::int32) samplePosition;
    const auto size = (juce::uint16) numBytes;
    std::memcpy (entry, &frame, sizeof (frame));
    std::memcpy (entry + sizeof (frame), &size, sizeof (size));
    std::memcpy (entry + sizeof (frame) + sizeof (size), bytes, (size_t) numBytes);
    buffer.data.addArray (static_cast<const juce::uint8*> (entry), (int) (sizeof (frame) + sizeof (size)) + numBytes);
}

bool storageLayoutMatchesAddEvent()
{
    // Events of each length, at rising frames and at a repeated one, written both ways.
    const juce::uint8 messages[][3] = { { 0x90, 60, 100 }, { 0xc3, 5, 0 }, { 0xb0, 7, 127 }, { 0xf8, 0, 0 } };
    const int lengths[] = { 3, 2, 3, 1 };
    const int frames[] = { 0, 17, 17, 40000 };

    juce::MidiBuffer expected, appended;
    for (int i = 0; i < 4; ++i)
    {
        expected.addEvent (messages[i], lengths[i], frames[i]);
        appendToStorage (appended, messages[i], lengths[i], frames[i]);
    }

    // The sizes are compared first, so that memcmp stays inside both arrays.
    if (expected.data.size() != appended.data.size() || std::memcmp (expected.data.begin(), appended.data.begin(), (size_t) expected.data.size()) != 0)
        return false;

    // The events are also read back through the buffer's iterator; the final count catches one
    // that went missing.
    int i = 0;
    for (const auto event : appended)
    {
        if (i >= 4 || event.samplePosition != frames[i] || event.numBytes != lengths[i] || std::memcmp (event.data, messages[i], (size_t) lengths[i]) != 0)
            return false;
        ++i;
    }
    return i == 4;
}
} // namespace

bool MidiBufferAppender::appendsDirectly()
{
    // A local static is initialised once, on the first call, even with several threads.
    static const bool layoutMatches = storageLayoutMatchesAddEvent();
    return layoutMatches;
}

void MidiBufferAppender::append (juce::MidiBuffer& buffer, const juce::uint8* bytes, int numBytes, int samplePosition)
{
    // Checked in debug builds only, so callers must keep to this range themselves.
    jassert (numBytes >= 1 && numBytes <= 3);

    if (appendsDirectly())
        appendToStorage (buffer, bytes, numBytes, samplePosition);
    else
        buffer.addEvent (bytes, numBytes, samplePosition);
}
