#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Adds events to a juce::MidiBuffer in time order in constant time each.

    juce::MidiBuffer::addEvent looks for the place of every new event from the buffer's start,
    so filling one block with n events costs n^2/2 steps: a MIDI file with a hundred thousand
    events at one tick kept the renderer busy for minutes. Events that come in time order
    belong at the end, so they are appended to the buffer's storage directly, in the layout
    addEvent itself writes (frame, size, bytes). That layout belongs to JUCE: it is checked
    once against addEvent, and should it ever differ, every event goes through addEvent
    instead, slower but right. */
class MidiBufferAppender
{
public:
    /** Appends a channel message (1 to 3 bytes) at samplePosition, which must not be earlier
        than the buffer's last event. */
    static void append (juce::MidiBuffer& buffer, const juce::uint8* bytes, int numBytes, int samplePosition);

    /** Whether appending writes the storage directly (the layout check passed). */
    static bool appendsDirectly();
};
