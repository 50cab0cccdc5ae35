// The standalone listens to every MIDI input the system lists, also those plugged in later, and
// says on its status line what it listens to. Driven through the screen's MIDI seam by a system
// of the test's own; where the machine has ALSA's sequencer, also with real ports.

#include "AllocationCounting.h"
#include "FakeMidiSystem.h"
#include "MessageLoop.h"
#include "ScreenDriving.h"
#include "ui/SystemMidiInputs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace
{
/** One step of a player's session: a device plugged in (or one that refuses to open), a device
    unplugged, or only the system's announcement; then what the status line says and which
    devices are open. The first steps happen before the program starts. */
struct DeviceStep
{
    enum class Action
    {
        plugIn,
        plugInRefusing,
        unplug,
        announce,
        start, // the program starts, listing what is plugged in by then
    };

    Action action;
    juce::String name, identifier;
    const char* status = nullptr; // after the step, once the program runs; null: not checked
    std::vector<const char*> open = {};
};

struct DeviceRow
{
    const char* name;
    std::vector<DeviceStep> steps;
};

void PrintTo (const DeviceRow& row, std::ostream* os)
{
    *os << row.name;
}

using Action = DeviceStep::Action;
DeviceStep start (const char* status, std::vector<const char*> open)
{
    return { Action::start, {}, {}, status, std::move (open) };
}
DeviceStep plugIn (const char* name, const char* identifier, const char* status = nullptr, std::vector<const char*> open = {})
{
    return { Action::plugIn, name, identifier, status, std::move (open) };
}
DeviceStep plugInRefusing (const char* name, const char* identifier, const char* status = nullptr, std::vector<const char*> open = {})
{
    return { Action::plugInRefusing, name, identifier, status, std::move (open) };
}
DeviceStep unplug (const char* identifier, const char* status, std::vector<const char*> open)
{
    return { Action::unplug, {}, identifier, status, std::move (open) };
}

class MidiDevices : public testing::TestWithParam<DeviceRow>
{
};

const char* const keystation = "20-0";
const char* const nanoPad = "24-0";
const char* const through = "14-0";
const char* const broken = "28-0";
} // namespace

TEST_P (MidiDevices, TheScreenListensToEveryListedInputAndSaysWhatItHears)
{
    const auto system = std::make_shared<FakeMidiSystem>();
    std::unique_ptr<MainComponent> screen;
    juce::Label* status = nullptr;

    for (const auto& step : GetParam().steps)
    {
        SCOPED_TRACE (juce::String ((int) step.action) + " " + step.identifier);
        switch (step.action)
        {
            case Action::plugIn:
                system->plugIn (step.name, step.identifier);
                break;
            case Action::plugInRefusing:
                system->plugIn (step.name, step.identifier, false);
                break;
            case Action::unplug:
                system->unplug (step.identifier);
                break;
            case Action::announce:
            case Action::start:
                break;
        }

        if (step.action == Action::start)
        {
            screen = std::make_unique<MainComponent> (system->makeDevices());
            screen->shutdownAudio();
            for (auto* child : screen->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    status = label;
            ASSERT_NE (status, nullptr);
        }
        else if (screen != nullptr)
        {
            system->announce();
        }

        if (step.status != nullptr)
        {
            ASSERT_NE (screen, nullptr);
            EXPECT_EQ (status->getText(), juce::String (step.status));

            juce::StringArray expectedNames;
            for (const auto* identifier : { keystation, nanoPad, through, broken })
            {
                const bool expectedOpen = std::find_if (step.open.begin(), step.open.end(), [&] (const char* id)
                                                        { return juce::String (id) == identifier; }) != step.open.end();
                EXPECT_EQ (system->isOpen (identifier), expectedOpen) << identifier;
            }
            for (const auto& name : screen->getMidiInputs().getListenedNames())
                EXPECT_TRUE (status->getTooltip().contains (name)) << "the status line's tooltip names " << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Devices, MidiDevices,
    testing::Values (
        DeviceRow { "NoDevice", { start ("MIDI: no device", {}) } },
        DeviceRow { "OneKeyboard", { plugIn ("Keystation 49", keystation), start ("MIDI: Keystation 49", { keystation }) } },
        DeviceRow { "TwoKeyboards", { plugIn ("Keystation 49", keystation), plugIn ("nanoPAD2", nanoPad), start ("MIDI: 2 devices", { keystation, nanoPad }) } },
        // The port every Linux system lists first is listened to, as it always was ...
        DeviceRow { "OnlyTheThroughPort", { plugIn ("Midi Through Port-0", through), start ("MIDI: Midi Through Port-0", { through }) } },
        // ... but a keyboard beside it is what the status line names.
        DeviceRow { "TheThroughPortAndAKeyboard", { plugIn ("Midi Through Port-0", through), plugIn ("Keystation 49", keystation), start ("MIDI: Keystation 49", { through, keystation }) } },
        DeviceRow { "TheThroughPortAndTwoKeyboards",
                    { plugIn ("Midi Through Port-0", through), plugIn ("Keystation 49", keystation), plugIn ("nanoPAD2", nanoPad),
                      start ("MIDI: 2 devices", { through, keystation, nanoPad }) } },
        DeviceRow { "TheOnlyDeviceFailsToOpen", { plugInRefusing ("Broken", broken), start ("MIDI: failed to open", {}) } },
        DeviceRow { "OneOpensAndOneFails", { plugInRefusing ("Broken", broken), plugIn ("Keystation 49", keystation), start ("MIDI: Keystation 49", { keystation }) } },
        DeviceRow { "PluggedInAndOutWhileRunning",
                    { start ("MIDI: no device", {}),
                      plugIn ("Keystation 49", keystation, "MIDI: Keystation 49", { keystation }),
                      plugIn ("nanoPAD2", nanoPad, "MIDI: 2 devices", { keystation, nanoPad }),
                      unplug (keystation, "MIDI: nanoPAD2", { nanoPad }),
                      plugIn ("Midi Through Port-0", through, "MIDI: nanoPAD2", { nanoPad, through }),
                      unplug (nanoPad, "MIDI: Midi Through Port-0", { through }),
                      unplug (through, "MIDI: no device", {}) } },
        DeviceRow { "AFailingDeviceAppearsWhileRunning",
                    { plugIn ("Keystation 49", keystation), start ("MIDI: Keystation 49", { keystation }),
                      plugInRefusing ("Broken", broken, "MIDI: Keystation 49", { keystation }),
                      unplug (keystation, "MIDI: failed to open", {}) } }),
    [] (const testing::TestParamInfo<DeviceRow>& info)
    { return std::string (info.param.name); });

TEST (MidiDevicesWhileRunning, AnInputIsOpenedOnceAndAFailedOneTriedAgainOnlyWhenItComesBack)
{
    const auto system = std::make_shared<FakeMidiSystem>();
    system->plugIn ("Keystation 49", keystation);
    system->plugIn ("Broken", broken, false);
    MainComponent screen (system->makeDevices());
    screen.shutdownAudio();

    // Announcements that change nothing reopen nothing and retry nothing.
    for (int i = 0; i < 3; ++i)
        system->announce();
    EXPECT_EQ (system->timesOpened (keystation), 1);
    EXPECT_EQ (system->timesOpened (broken), 1);

    // Unplugged and plugged in again (ALSA gives it the same or a new port): opened anew.
    system->unplug (keystation);
    system->unplug (broken);
    system->announce();
    system->plugIn ("Keystation 49", keystation);
    system->plugIn ("Broken", broken, false);
    system->announce();
    EXPECT_EQ (system->timesOpened (keystation), 2);
    EXPECT_EQ (system->timesOpened (broken), 2);
    EXPECT_TRUE (system->isOpen (keystation));

    // No message from an input after it is let go of.
    system->unplug (keystation);
    system->announce();
    EXPECT_FALSE (system->send (keystation, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100)));
}

//==============================================================================
// Several devices at once: their messages merge in the order they arrive, and a device that
// floods the program cannot make the pending messages grow past their bounds.

class MidiDevicesPlaying : public ScreenFixture
{
protected:
    void SetUp() override
    {
        system->plugIn ("Keystation 49", keystation);
        system->plugIn ("nanoPAD2", nanoPad);
        system->plugIn ("Flooder", broken);
        screen = std::make_unique<MainComponent> (system->makeDevices());
        screen->shutdownAudio();
        screen->prepareToPlay (blockSize, sampleRate);
        pumpPending();

        reference.prepare (sampleRate, blockSize, 2);
        reference.setMasterVolume ((float) InstrumentConstants::defaultVolume);
        reference.setReverbAmount ((float) InstrumentConstants::defaultReverb);
        reference.setTone ((float) InstrumentConstants::defaultTone);
    }

    std::shared_ptr<FakeMidiSystem> system = std::make_shared<FakeMidiSystem>();
};

TEST_F (MidiDevicesPlaying, MessagesFromSeveralDevicesMergeInTheOrderTheyArrive)
{
    loadSamples();

    // Two devices, each on a thread of its own, take turns: keyboard, pad, keyboard, pad ...
    const std::vector<std::pair<const char*, juce::MidiMessage>> arrivals {
        { keystation, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100) },
        { nanoPad, juce::MidiMessage::noteOn (10, 57, (juce::uint8) 40) },
        { keystation, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127) },
        { nanoPad, juce::MidiMessage::noteOn (10, 50, (juce::uint8) 90) },
        { nanoPad, juce::MidiMessage::noteOn (10, 53, (juce::uint8) 20) },
        { keystation, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 64) },
    };
    std::atomic<size_t> turn { 0 };
    const auto device = [&] (const char* identifier)
    {
        return std::thread ([&, identifier]
                            {
                                while (turn < arrivals.size())
                                {
                                    const auto t = turn.load();
                                    if (t < arrivals.size() && juce::String (arrivals[t].first) == identifier)
                                    {
                                        EXPECT_TRUE (system->send (identifier, arrivals[t].second));
                                        ++turn;
                                    }
                                    else
                                    {
                                        std::this_thread::yield();
                                    }
                                } });
    };

    seedDetune();
    auto keyboardThread = device (keystation);
    auto padThread = device (nanoPad);
    keyboardThread.join();
    padThread.join();
    const auto played = renderScreen (*screen, 24);

    seedDetune();
    juce::MidiBuffer inOrder;
    for (const auto& arrival : arrivals)
        inOrder.addEvent (arrival.second, 0);
    expectSameSound (played, renderEngine (reference, 24, inOrder), true);
}

TEST_F (MidiDevicesPlaying, AFloodingDeviceKeepsThePendingMessagesWithinTheirBounds)
{
    loadSamples();

    // The flood: note-ons of a note without samples (each is counted, none sounds), sent as
    // fast as one thread can, while blocks are asked for at the pace of a busy machine.
    std::atomic<bool> flooding { true };
    std::atomic<juce::int64> sent { 0 };
    std::atomic<int> allocations { -1 };
    std::thread flooder ([&]
                         {
                             const auto message = juce::MidiMessage::noteOn (1, 100, (juce::uint8) 100);
                             const juce::String device (broken);
                             AllocationCounter counter;
                             while (flooding)
                                 if (system->send (device, message))
                                     ++sent;
                             allocations = counter.stop(); });

    juce::int64 largestBlock = 0;
    for (int block = 0; block < 40; ++block)
    {
        const auto before = screen->getMidiNoteOnsSentToEngine();
        renderScreen (*screen, 1);
        largestBlock = juce::jmax (largestBlock, screen->getMidiNoteOnsSentToEngine() - before);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    flooding = false;
    flooder.join();

    EXPECT_LE (largestBlock, MainComponent::maxPendingMidiEvents);
    EXPECT_GT (sent.load(), (juce::int64) MainComponent::maxPendingMidiEvents) << "the device did flood";
    if (countsAllocations())
    {
        EXPECT_EQ (allocations.load(), 0) << "the pending messages never grew";
    }

    // Once the flood is over, the other devices are heard again.
    renderScreen (*screen, 1);
    seedDetune();
    ASSERT_TRUE (system->send (keystation, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100)));
    const auto played = renderScreen (*screen, 24);
    seedDetune();
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 0);
    renderEngine (reference, 41); // the same blocks as the screen rendered, before the note
    expectSameSound (played, renderEngine (reference, 24, note), true);
    EXPECT_EQ (screen->getMidiInputs().getStatusText(), "MIDI: 3 devices");
}

//==============================================================================
// With ALSA's sequencer: ports made by this test (virtual ports of its own client, as another
// program's or a snd-virmidi device's are) come and go, and the watcher follows them.

namespace
{
/** A virtual MIDI output port, which the system lists as an input. */
std::unique_ptr<juce::MidiOutput> virtualPort (const juce::String& name)
{
    return juce::MidiOutput::createNewDevice (name);
}

/** Gathers what the inputs deliver. */
struct Gathered : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::scoped_lock sl (lock);
        notes.push_back (message.getNoteNumber());
    }

    std::vector<int> get()
    {
        const std::scoped_lock sl (lock);
        return notes;
    }

    std::mutex lock;
    std::vector<int> notes;
};
} // namespace

TEST (MidiDevicesAlsa, RealPortsThatComeAndGoAreOpenedAndLetGo)
{
    if (::access ("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq; load snd-seq, and snd-virmidi for virtual devices): "
                        "the devices are tested through the screen's seam instead";

    Gathered gathered;
    MidiInputWatcher watcher (std::make_unique<SystemMidiInputs>(), gathered, {});
    const auto listens = [&] (const juce::String& name)
    { return watcher.getListenedNames().contains (name); };

    auto first = virtualPort ("Vorlune test keyboard");
    ASSERT_NE (first, nullptr) << "the sequencer would not make a port";
    ASSERT_TRUE (pumpUntil ([&]
                            { return listens ("Vorlune test keyboard"); }))
        << "a port that appeared was not opened";

    auto second = virtualPort ("Vorlune test pad");
    ASSERT_TRUE (pumpUntil ([&]
                            { return listens ("Vorlune test pad"); }));

    // Both deliver to the one callback, each in its own order.
    first->sendMessageNow (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100));
    second->sendMessageNow (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100));
    first->sendMessageNow (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    ASSERT_TRUE (pumpUntil ([&]
                            { return gathered.get().size() >= 3; }));
    const auto notes = gathered.get();
    EXPECT_EQ (std::count (notes.begin(), notes.end(), 57), 1);
    EXPECT_LT (std::find (notes.begin(), notes.end(), 50), std::find (notes.begin(), notes.end(), 62));

    // An unplugged port is let go of.
    first.reset();
    ASSERT_TRUE (pumpUntil ([&]
                            { return !listens ("Vorlune test keyboard"); }))
        << "a port that went away is still listened to";
    EXPECT_TRUE (listens ("Vorlune test pad"));
}
