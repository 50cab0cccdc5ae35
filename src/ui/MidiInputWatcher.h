#pragma once

#include "MidiInputDevices.h"

#include <functional>
#include <memory>
#include <vector>

/** Listens to every MIDI input the system lists: each is opened as it appears, at start-up or
    later (when the system announces a change), and let go of when it disappears. All of them
    deliver to one callback, so their messages meet there in the order they arrive. An input that
    cannot be opened is tried again only once it has gone from the list and come back.

    It also words what it listens to for the status line (statusText). Message thread only; the
    callback is called on the inputs' threads. */
class MidiInputWatcher
{
public:
    /** Opens every input listed now and watches for changes; onChange is told (on the message
        thread) whenever the inputs listened to, or the status, change later. */
    MidiInputWatcher (std::unique_ptr<MidiInputDevices> devicesToWatch, juce::MidiInputCallback& receiver, std::function<void()> onChange);

    /** Lets go of every input: no callback comes after. */
    ~MidiInputWatcher();

    /** Looks at the system's list now: opens what appeared, lets go of what disappeared. */
    void refresh();

    /** "MIDI: " and the one device listened to ("MIDI: Keystation 49"), or how many
        ("MIDI: 2 devices"); "MIDI: no device" when the system lists none, "MIDI: failed to open"
        when none of those listed could be opened. ALSA's "Midi Through" port, which every Linux
        system lists, is listened to but named only when nothing else is there: plugging in a
        keyboard then shows the keyboard. */
    juce::String getStatusText() const;

    /** The inputs listened to, by name, in the system's order. */
    juce::StringArray getListenedNames() const;

    /** True for ALSA's own loopback port ("Midi Through Port-0"), which is always listed. */
    static bool isThroughPort (const juce::String& name);

private:
    struct Listened
    {
        juce::MidiDeviceInfo device;
        std::unique_ptr<MidiInputDevices::OpenInput> input;
    };

    std::unique_ptr<MidiInputDevices> devices;
    juce::MidiInputCallback& receiver;
    std::function<void()> onChange;

    std::vector<Listened> listened; // in the system's order
    juce::StringArray failedToOpen; // identifiers of listed inputs that would not open
    int numListed = 0;

    JUCE_DECLARE_NON_COPYABLE (MidiInputWatcher)
};
