#include "SystemMidiInputs.h"

namespace
{
/** A JUCE input, started; closing it (its destructor) waits for a message being delivered. */
class StartedInput : public MidiInputDevices::OpenInput
{
public:
    explicit StartedInput (std::unique_ptr<juce::MidiInput> inputToOwn)
        : input (std::move (inputToOwn))
    {
        input->start();
    }

private:
    std::unique_ptr<juce::MidiInput> input;
};
} // namespace

juce::Array<juce::MidiDeviceInfo> SystemMidiInputs::list()
{
    return juce::MidiInput::getAvailableDevices();
}

std::unique_ptr<MidiInputDevices::OpenInput> SystemMidiInputs::open (const juce::MidiDeviceInfo& device, juce::MidiInputCallback& callback)
{
    // By its identifier, not its name: two devices of one model share a name.
    auto input = juce::MidiInput::openDevice (device.identifier, &callback);
    if (input == nullptr)
        return nullptr;
    return std::make_unique<StartedInput> (std::move (input));
}

void SystemMidiInputs::watch (std::function<void()> changed)
{
    connection = juce::MidiDeviceListConnection::make (std::move (changed));
}
