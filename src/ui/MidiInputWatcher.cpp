#include "MidiInputWatcher.h"

#include <algorithm>

MidiInputWatcher::MidiInputWatcher (std::unique_ptr<MidiInputDevices> devicesToWatch, juce::MidiInputCallback& receiverToUse,
                                    std::function<void()> onChangeToUse)
    : devices (std::move (devicesToWatch))
    , receiver (receiverToUse)
{
    // The owner reads what the first look found once this is built: it is told of changes only.
    refresh();
    onChange = std::move (onChangeToUse);
    devices->watch ([this]
                    { refresh(); });
}

MidiInputWatcher::~MidiInputWatcher()
{
    // Every input closes before the system goes, and with it the word of changes.
    listened.clear();
    devices.reset();
}

void MidiInputWatcher::refresh()
{
    const auto available = devices->list();
    const auto isListed = [&available] (const juce::String& identifier)
    {
        return std::any_of (available.begin(), available.end(), [&] (const auto& device)
                            { return device.identifier == identifier; });
    };

    const auto statusBefore = getStatusText();
    const auto namesBefore = getListenedNames();

    // What went away is let go of (closing an input waits for a message it is delivering), and
    // an input that failed may be tried again once it comes back.
    listened.erase (std::remove_if (listened.begin(), listened.end(), [&] (const Listened& l)
                                    { return !isListed (l.device.identifier); }),
                    listened.end());
    failedToOpen.strings.removeIf ([&] (const juce::String& identifier)
                                   { return !isListed (identifier); });

    // What is new is opened, and everything kept in the system's order.
    std::vector<Listened> inOrder;
    for (const auto& device : available)
    {
        const auto found = std::find_if (listened.begin(), listened.end(), [&] (const Listened& l)
                                         { return l.device.identifier == device.identifier; });
        if (found != listened.end())
        {
            inOrder.push_back (std::move (*found));
            continue;
        }
        if (failedToOpen.contains (device.identifier))
            continue;

        if (auto input = devices->open (device, receiver))
            inOrder.push_back ({ device, std::move (input) });
        else
            failedToOpen.add (device.identifier);
    }
    listened = std::move (inOrder);
    numListed = available.size();

    if (onChange != nullptr && (getStatusText() != statusBefore || getListenedNames() != namesBefore))
        onChange();
}

bool MidiInputWatcher::isThroughPort (const juce::String& name)
{
    return name.startsWith ("Midi Through");
}

juce::StringArray MidiInputWatcher::getListenedNames() const
{
    juce::StringArray names;
    for (const auto& l : listened)
        names.add (l.device.name);
    return names;
}

juce::String MidiInputWatcher::getStatusText() const
{
    if (numListed == 0)
        return "MIDI: no device";
    if (listened.empty())
        return "MIDI: failed to open";

    auto named = getListenedNames();
    named.strings.removeIf ([] (const juce::String& name)
                            { return isThroughPort (name); });
    if (named.isEmpty())
        named = getListenedNames();

    return named.size() == 1 ? "MIDI: " + named[0] : "MIDI: " + juce::String (named.size()) + " devices";
}
