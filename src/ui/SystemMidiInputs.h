#pragma once

#include "MidiInputDevices.h"

/** The system's MIDI inputs through JUCE: on Linux every readable port of ALSA's sequencer
    (hardware, virtual ports, other programs' outputs). Changes come from the sequencer's own
    announcements, which JUCE passes on to the message thread, so nothing is polled. Message
    thread only. */
class SystemMidiInputs : public MidiInputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> list() override;
    std::unique_ptr<OpenInput> open (const juce::MidiDeviceInfo& device, juce::MidiInputCallback& callback) override;
    void watch (std::function<void()> changed) override;

private:
    juce::MidiDeviceListConnection connection;
};
