#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

/** The MIDI inputs a system offers, as the standalone sees them: a list, a way to open one, and
    word of when the list may have changed. The program asks ALSA's sequencer through JUCE
    (SystemMidiInputs); tests drive a system of their own through the same seam. Message thread
    only, but for what an open input delivers. */
class MidiInputDevices
{
public:
    /** An input opened and started: it hands every message it receives to its callback, on a
        thread of its own, until it is destroyed; after its destructor no call comes. */
    class OpenInput
    {
    public:
        virtual ~OpenInput() = default;
    };

    virtual ~MidiInputDevices() = default;

    /** Every input listed now, in the system's order. */
    virtual juce::Array<juce::MidiDeviceInfo> list() = 0;

    /** Opens and starts the input, its messages going to the callback; null when it cannot be
        opened. */
    virtual std::unique_ptr<OpenInput> open (const juce::MidiDeviceInfo& device, juce::MidiInputCallback& callback) = 0;

    /** From now on, calls changed on the message thread whenever the list may have changed
        (replacing any earlier one), until this object is destroyed. */
    virtual void watch (std::function<void()> changed) = 0;
};
