#pragma once

// Header-only: it needs the screen's MIDI seam, which only the screen's own tests link.

#include "ui/MidiInputDevices.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

/** A MIDI system the tests drive through the screen's seam, as ALSA's sequencer would be
    driven by devices plugged in and out. */
namespace testsupport
{
/** Devices that come and go, some of them refusing to open; each open input delivers what the
    test sends from it, on the sending thread, and none after it is closed (closing waits for a
    message being delivered, as JUCE's inputs do). The screen owns the seam (makeDevices); the
    test keeps the system. */
class FakeMidiSystem : public std::enable_shared_from_this<FakeMidiSystem>
{
public:
    /** Lists a device (opening it fails when opens is false), without announcing it. */
    void plugIn (const juce::String& name, const juce::String& identifier, bool opens = true)
    {
        const std::scoped_lock sl (lock);
        devices.add ({ name, identifier });
        if (!opens)
            refusing.insert (identifier);
    }

    void unplug (const juce::String& identifier)
    {
        const std::scoped_lock sl (lock);
        devices.removeIf ([&] (const juce::MidiDeviceInfo& d)
                          { return d.identifier == identifier; });
    }

    /** The system's word that its list changed, on the message thread. */
    void announce()
    {
        std::function<void()> toCall;
        {
            const std::scoped_lock sl (lock);
            toCall = changed;
        }
        if (toCall != nullptr)
            toCall();
    }

    /** Sends a message from a device; false when the device is not open. Any thread. */
    bool send (const juce::String& identifier, const juce::MidiMessage& message)
    {
        const std::scoped_lock sl (deliveryLock);
        juce::MidiInputCallback* callback = nullptr;
        {
            const std::scoped_lock sl2 (lock);
            const auto found = openInputs.find (identifier);
            if (found == openInputs.end())
                return false;
            callback = found->second;
        }
        callback->handleIncomingMidiMessage (nullptr, message);
        return true;
    }

    bool isOpen (const juce::String& identifier) const
    {
        const std::scoped_lock sl (lock);
        return openInputs.count (identifier) > 0;
    }

    /** How often the device was opened so far. */
    int timesOpened (const juce::String& identifier) const
    {
        const std::scoped_lock sl (lock);
        const auto found = opened.find (identifier);
        return found == opened.end() ? 0 : found->second;
    }

    std::unique_ptr<MidiInputDevices> makeDevices() { return std::make_unique<Devices> (shared_from_this()); }

private:
    class Input : public MidiInputDevices::OpenInput
    {
    public:
        Input (std::shared_ptr<FakeMidiSystem> systemToUse, juce::String identifierToUse)
            : system (std::move (systemToUse))
            , identifier (std::move (identifierToUse))
        {
        }

        ~Input() override
        {
            const std::scoped_lock delivering (system->deliveryLock);
            const std::scoped_lock sl (system->lock);
            system->openInputs.erase (identifier);
        }

    private:
        std::shared_ptr<FakeMidiSystem> system;
        juce::String identifier;
    };

    class Devices : public MidiInputDevices
    {
    public:
        explicit Devices (std::shared_ptr<FakeMidiSystem> systemToUse)
            : system (std::move (systemToUse))
        {
        }

        ~Devices() override
        {
            const std::scoped_lock sl (system->lock);
            system->changed = nullptr;
        }

        juce::Array<juce::MidiDeviceInfo> list() override
        {
            const std::scoped_lock sl (system->lock);
            return system->devices;
        }

        std::unique_ptr<OpenInput> open (const juce::MidiDeviceInfo& device, juce::MidiInputCallback& callback) override
        {
            const std::scoped_lock sl (system->lock);
            ++system->opened[device.identifier];
            if (system->refusing.count (device.identifier) > 0)
                return nullptr;
            system->openInputs[device.identifier] = &callback;
            return std::make_unique<Input> (system, device.identifier);
        }

        void watch (std::function<void()> changedToCall) override
        {
            const std::scoped_lock sl (system->lock);
            system->changed = std::move (changedToCall);
        }

    private:
        std::shared_ptr<FakeMidiSystem> system;
    };

    mutable std::mutex lock; // the lists
    std::mutex deliveryLock; // held while a message is delivered, and while an input closes
    juce::Array<juce::MidiDeviceInfo> devices;
    std::set<juce::String> refusing;
    std::map<juce::String, juce::MidiInputCallback*> openInputs;
    std::map<juce::String, int> opened;
    std::function<void()> changed;
};
} // namespace testsupport
