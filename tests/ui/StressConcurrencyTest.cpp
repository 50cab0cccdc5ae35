// The main screen's three threads at once, as a musician and a MIDI keyboard drive them: the
// audio thread asks for blocks at audio pace, a MIDI thread posts note-ons, note-offs and
// controllers, and the message thread plays keys and zones, turns the three knobs and loads
// good and bad sample folders one after the other, all for a few seconds.
//
// Checks: no sanitizer report (the tsan and asan folders run this too), no deadlock (a watchdog
// ends the run when a thread stops making progress), every block finite, every MIDI note-on
// handed to the engine exactly once, and no block waiting for a folder load: while a load is
// provably in the middle of a file, blocks keep coming back.
//
// VORLUNE_STRESS_SECONDS sets the length of the run (default 3).

#include "MessageLoop.h"
#include "Rendering.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace testsupport;

namespace
{
using Clock = std::chrono::steady_clock;

double stressSeconds()
{
    if (const auto* text = std::getenv ("VORLUNE_STRESS_SECONDS"))
        if (const auto seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 3.0;
}

/** True when this process has the file open (a load is in the middle of reading it). */
bool isOpenHere (const std::string& path)
{
    bool found = false;
    if (auto* dir = ::opendir ("/proc/self/fd"))
    {
        char target[4096];
        while (auto* entry = ::readdir (dir))
        {
            const auto link = std::string ("/proc/self/fd/") + entry->d_name;
            const auto length = ::readlink (link.c_str(), target, sizeof (target) - 1);
            if (length > 0 && path.compare (0, std::string::npos, target, (size_t) length) == 0)
                found = true;
        }
        ::closedir (dir);
    }
    return found;
}

/** The look of the program, but alert boxes are only counted: the tests have no display. */
struct CountingAlerts : juce::LookAndFeel_V4
{
    juce::AlertWindow* createAlertWindow (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                                          const juce::String&, juce::MessageBoxIconType, int, juce::Component*) override
    {
        ++shown;
        return nullptr;
    }

    int shown = 0;
};

/** Ends the run with a message when any watched counter stops moving for too long. */
class Watchdog
{
public:
    struct Watched
    {
        const char* name;
        const std::atomic<juce::int64>* progress;
        const std::atomic<bool>* finished; // a thread that has ended is no longer watched
    };

    Watchdog (std::vector<Watched> toWatch, std::chrono::seconds stallLimit)
        : watched (std::move (toWatch))
        , limit (stallLimit)
        , thread ([this]
                  { watch(); })
    {
    }

    ~Watchdog()
    {
        stop = true;
        thread.join();
    }

private:
    void watch()
    {
        std::vector<juce::int64> last (watched.size(), -1);
        std::vector<Clock::time_point> since (watched.size(), Clock::now());

        while (!stop)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            for (size_t i = 0; i < watched.size(); ++i)
            {
                const auto now = watched[i].progress->load();
                if (now != last[i])
                {
                    last[i] = now;
                    since[i] = Clock::now();
                }
                else if (!watched[i].finished->load() && Clock::now() - since[i] > limit)
                {
                    std::cerr << "stress watchdog: the " << watched[i].name << " made no progress for " << limit.count()
                              << " s (stuck at " << now << "): a deadlock or an endless wait\n";
                    std::abort();
                }
            }
        }
    }

    std::vector<Watched> watched;
    std::chrono::seconds limit;
    std::atomic<bool> stop { false };
    std::thread thread;
};

juce::Slider& knob (MainComponent& screen, const juce::String& name)
{
    for (auto* child : screen.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->getName() == name)
            return *slider;
    throw std::logic_error ("no knob " + name.toStdString());
}
} // namespace

TEST (StressConcurrency, AudioMidiAndMessageThreadsAtOnce)
{
    // A good folder: every note of the presets, plus one long file that keeps each load busy
    // for many blocks; bad ones: a missing path, a folder of non-WAV files, a plain file.
    TemporaryFolder good;
    writeNoteFolders (good.get(), { "D3", "E3", "F3", "G3", "A3", "A#3", "C4", "D4", "E4", "F4", "G4", "A4" }, 2, 2205);
    const auto longFile = good.write ("C#3/long_vel1.wav", toneWavFile (pcmFormat (1, 16), 8'000'000));
    const auto longPath = longFile.getFullPathName().toStdString();

    TemporaryFolder scratch;
    scratch.write ("empty/C4/notes.wav", { 'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v' });
    const auto plainFile = scratch.write ("plain.txt", { 'x' });
    const juce::File badFolders[] { scratch.get().getChildFile ("missing"), scratch.get().getChildFile ("empty"), plainFile };

    CountingAlerts alerts;
    juce::LookAndFeel::setDefaultLookAndFeel (&alerts);

    {
        MainComponent screen;
        screen.shutdownAudio(); // the test is the audio device
        screen.prepareToPlay (blockSize, sampleRate);
        pumpPending();

        const auto runFor = std::chrono::duration<double> (stressSeconds());
        const auto blockPeriod = std::chrono::duration<double> (blockSize / sampleRate);

        std::atomic<bool> stopMidi { false }, stopAudio { false };
        std::atomic<juce::int64> blocksRendered { 0 }, midiPosted { 0 }, messageRounds { 0 };
        std::atomic<juce::int64> loadGeneration { 0 }; // odd while the message thread has a load running
        std::atomic<int> nonFiniteBlocks { 0 }, rendersInsideLoad { 0 }, rendersDuringLoads { 0 };
        std::atomic<double> longestRender { 0.0 }, longestRenderDuringLoad { 0.0 };
        std::atomic<float> peakBetweenLoads { 0.0f };
        std::atomic<bool> longFileSeenOpen { false };

        const std::atomic<bool> messageThreadRuns { false };
        Watchdog watchdog ({ { "audio thread", &blocksRendered, &stopAudio },
                             { "MIDI thread", &midiPosted, &stopMidi },
                             { "message thread", &messageRounds, &messageThreadRuns } },
                           std::chrono::seconds (30));

        std::thread audio ([&]
                           {
                               juce::AudioBuffer<float> block (2, blockSize);
                               auto next = Clock::now();
                               while (!stopAudio)
                               {
                                   const auto generationBefore = loadGeneration.load();
                                   const bool openBefore = isOpenHere (longPath);

                                   block.setSize (2, blockSize, false, false, true);
                                   juce::AudioSourceChannelInfo info (block);
                                   const auto start = Clock::now();
                                   screen.getNextAudioBlock (info);
                                   const auto took = std::chrono::duration<double> (Clock::now() - start).count();

                                   const bool openAfter = isOpenHere (longPath);
                                   const auto generationAfter = loadGeneration.load();

                                   // Returned while the same load was reading the long file
                                   // before and after the call: this block did not wait for it.
                                   if (openBefore && openAfter && generationBefore == generationAfter)
                                       ++rendersInsideLoad;
                                   longFileSeenOpen = longFileSeenOpen || openBefore || openAfter;

                                   const bool duringLoad = (generationBefore % 2) == 1 || (generationAfter % 2) == 1;
                                   if (took > longestRender)
                                       longestRender = took;
                                   if (duringLoad)
                                   {
                                       ++rendersDuringLoads;
                                       if (took > longestRenderDuringLoad)
                                           longestRenderDuringLoad = took;
                                   }

                                   if (!duringLoad)
                                       peakBetweenLoads = juce::jmax (peakBetweenLoads.load(), block.getMagnitude (0, blockSize));

                                   for (int c = 0; c < block.getNumChannels(); ++c)
                                       for (int i = 0; i < block.getNumSamples(); ++i)
                                           if (!std::isfinite (block.getSample (c, i)))
                                           {
                                               ++nonFiniteBlocks;
                                               c = block.getNumChannels();
                                               break;
                                           }

                                   ++blocksRendered;
                                   next += std::chrono::duration_cast<Clock::duration> (blockPeriod);
                                   std::this_thread::sleep_until (next);
                               } });

        // Note-ons over the whole keyboard and all channels, note-offs, velocity-0 note-ons
        // (note-offs in disguise), controllers and pitch bends. Never more than 64 ahead of the
        // audio thread, so that the screen's cap on waiting messages never drops one.
        juce::int64 noteOnsPosted = 0;
        std::thread midi ([&]
                          {
                              juce::Random random (7);
                              juce::int64 postedAtBlock = 0, lastBlock = -1;
                              while (!stopMidi)
                              {
                                  if (blocksRendered != lastBlock)
                                  {
                                      lastBlock = blocksRendered;
                                      postedAtBlock = 0;
                                  }
                                  if (postedAtBlock >= 64)
                                  {
                                      std::this_thread::sleep_for (std::chrono::microseconds (200));
                                      continue;
                                  }

                                  const int channel = 1 + random.nextInt (16);
                                  const int note = random.nextInt (128);
                                  juce::MidiMessage message;
                                  switch (random.nextInt (6))
                                  {
                                      case 0:
                                      case 1:
                                          message = juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127)));
                                          ++noteOnsPosted;
                                          break;
                                      case 2: message = juce::MidiMessage::noteOff (channel, note); break;
                                      case 3: message = juce::MidiMessage::noteOn (channel, note, (juce::uint8) 0); break;
                                      case 4: message = juce::MidiMessage::controllerEvent (channel, random.nextInt (128), random.nextInt (128)); break;
                                      default: message = juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)); break;
                                  }
                                  screen.handleIncomingMidiMessage (nullptr, message);
                                  ++postedAtBlock;
                                  ++midiPosted;
                                  std::this_thread::sleep_for (std::chrono::microseconds (300 + random.nextInt (1500)));
                              } });

        // The message thread: keys, zones and knobs all the time, and a new load (good and bad
        // folders in turn) as soon as the previous one has finished.
        juce::Random random (11);
        int goodLoads = 0, badLoads = 0;
        auto& volume = knob (screen, "Volume");
        auto& reverb = knob (screen, "Reverb");
        auto& tone = knob (screen, "Tone");
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (runFor);
        const auto playBetweenLoads = std::chrono::milliseconds (150);
        auto lastLoadEnded = Clock::now() - playBetweenLoads;

        for (juce::int64 round = 0; Clock::now() < end; ++round)
        {
            if (!screen.isLoadingSamples() && loadGeneration % 2 == 1)
            {
                ++loadGeneration; // the previous load has been delivered: play on for a while
                lastLoadEnded = Clock::now();
            }

            if (!screen.isLoadingSamples() && Clock::now() - lastLoadEnded > playBetweenLoads)
            {
                ++loadGeneration;
                const bool loadGood = (goodLoads + badLoads) % 2 == 0;
                screen.loadSampleFolder (loadGood ? good.get() : badFolders[(size_t) badLoads % 3]);
                (loadGood ? goodLoads : badLoads)++;
            }

            screen.vorlunePadTriggered (50 + random.nextInt (22), 0.2f + 0.8f * random.nextFloat());
            const auto letter = (juce::juce_wchar) ('a' + random.nextInt (26));
            screen.keyPressed (juce::KeyPress ((int) letter, juce::ModifierKeys(), letter), nullptr);
            volume.setValue (random.nextDouble(), juce::sendNotificationSync);
            reverb.setValue (random.nextDouble(), juce::sendNotificationSync);
            tone.setValue (random.nextDouble(), juce::sendNotificationSync);

            // Every message waiting, then a millisecond's pause (spent waiting for more).
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            ++messageRounds;
        }

        // Wind down: MIDI stops first, then a few more blocks take what it left waiting.
        stopMidi = true;
        midi.join();
        const auto blocksAtMidiStop = blocksRendered.load();
        while (blocksRendered < blocksAtMidiStop + 3)
        {
            ++messageRounds;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        EXPECT_TRUE (pumpUntil ([&]
                                {
                                    ++messageRounds;
                                    return !screen.isLoadingSamples(); }));
        pumpPending();
        stopAudio = true;
        audio.join();

        const auto blockMs = 1000.0 * blockPeriod.count();
        std::cout << "stress: " << stressSeconds() << " s, " << blocksRendered << " blocks of " << blockSize << " frames ("
                  << blockMs << " ms each), " << midiPosted << " MIDI messages of which " << noteOnsPosted << " note-ons, "
                  << screen.getMidiNoteOnsSentToEngine() << " note-ons handed to the engine; " << goodLoads << " good and "
                  << badLoads << " bad loads, " << alerts.shown << " alerts; " << rendersDuringLoads << " blocks during loads, "
                  << rendersInsideLoad << " of them while a load was reading the long file; longest block "
                  << 1000.0 * longestRender << " ms, longest during a load " << 1000.0 * longestRenderDuringLoad << " ms; peak between loads "
                  << peakBetweenLoads.load() << "\n";

        EXPECT_EQ (nonFiniteBlocks.load(), 0);
        EXPECT_GT (peakBetweenLoads.load(), 0.01f) << "nothing was heard between the loads";
        EXPECT_EQ (screen.getMidiNoteOnsSentToEngine(), noteOnsPosted);
        EXPECT_EQ (alerts.shown, badLoads);

        // The structural proof that no block waited for a load: blocks came back while a load
        // was reading the long file, before and after the call. (A block that waited would
        // only return once the load, and its reading of that file, was over.)
        ASSERT_GE (goodLoads, 1);
        EXPECT_TRUE (longFileSeenOpen) << "no load was ever seen reading the long file";
        EXPECT_GE (rendersInsideLoad.load(), 1);
    }

    pumpPending();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
