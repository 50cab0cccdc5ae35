// What a host asks of a plugin's audio side: any block size (one frame, or more than it
// announced), any rate, prepare and release again and again, bypass, parameters automated
// while it plays, several instances at once on their own threads, an instance closed while
// its folder still loads.

#include "PluginHosting.h"
#include "engine/InstrumentConstants.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace testsupport;

namespace
{
constexpr int probeNote = 71;

juce::File smallSet()
{
    return demoSet ("small", { 50, 57, 62, probeNote }, 1, 0.5);
}

/** A larger set, so that a load is still running when the test acts. */
juce::File largerSet()
{
    return demoSet ("larger", { 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69 }, 2, 2.0);
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float v)
                        { return std::isfinite (v); });
}

bool anySound (const std::vector<float>& samples)
{
    return std::any_of (samples.begin(), samples.end(), [] (float v)
                        { return v != 0.0f; });
}

std::string formatName (const testing::TestParamInfo<PluginBundle>& info)
{
    return info.param.format;
}

/** Renders blocks of ever-changing sizes, from one frame to four times what was announced. */
std::vector<float> renderOddBlocks (juce::AudioPluginInstance& plugin, int announced, int numBlocks, bool bypassSome)
{
    const int sizes[] { 1, 7, announced, 4 * announced, 333, 2, announced - 1 };
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, 4 * announced);
    juce::MidiBuffer midi;
    for (int i = 0; i < numBlocks; ++i)
    {
        const auto size = juce::jmax (1, sizes[i % 7]);
        buffer.setSize (2, size, false, false, true);
        buffer.clear();
        midi.clear();
        if (i % 5 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i % 2 == 0 ? 50 : 62, (juce::uint8) (30 + i % 90)), size - 1);
        if (bypassSome && i % 9 == 4)
            plugin.processBlockBypassed (buffer, midi);
        else
            plugin.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + size);
        out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + size);
    }
    return out;
}

class PluginRates : public testing::TestWithParam<std::tuple<PluginBundle, double, int>>
{
};

class PluginRealtime : public testing::TestWithParam<PluginBundle>
{
};
} // namespace

TEST_P (PluginRates, PlaysAnyBlockSizeAfterRepeatedPrepareAndRelease)
{
    const auto& [bundle, rate, announced] = GetParam();
    auto plugin = loadPlugin (bundle, rate, announced);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (loadSampleFolder (*plugin, smallSet(), rate, announced, probeNote));

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        const auto played = renderOddBlocks (*plugin, announced, 120, cycle == 1);
        EXPECT_TRUE (allFinite (played)) << "cycle " << cycle;
        EXPECT_TRUE (anySound (played)) << "cycle " << cycle;
        plugin->releaseResources();
        plugin->releaseResources(); // a host may release twice
        plugin->prepareToPlay (rate, announced);
        if (juce::String (bundle.format) == "LV2")
        {
            ASSERT_TRUE (waitForSamples (*plugin, rate, announced, probeNote)); // a new instance loads again
        }
    }
}

// A parameter a host automates changes the sound exactly as the engine's own control does.
TEST_P (PluginRealtime, AutomatedParametersChangeTheSoundAsTheEngineControlsDo)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    const std::vector<TimedNote> notes { { 0, 50, 120 }, { 5000, 57, 60 }, { 12000, 62, 100 }, { 30000, 50, 40 } };
    constexpr juce::int64 frames = 240 * block;
    constexpr juce::int64 changeAt = 40 * block;

    struct Control
    {
        const char* name;
        float value;
        void (VorluneEngine::*setter) (float);
    };

    for (const auto& control : { Control { "Volume", 0.3f, &VorluneEngine::setMasterVolume },
                                 Control { "Reverb", 0.9f, &VorluneEngine::setReverbAmount },
                                 Control { "Tone", 0.05f, &VorluneEngine::setTone } })
    {
        auto plugin = loadPlugin (GetParam(), rate, block);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (loadSampleFolder (*plugin, smallSet(), rate, block, probeNote));
        auto* parameter = findParameter (*plugin, control.name);
        ASSERT_NE (parameter, nullptr);

        const auto played = renderPerformance (*plugin, notes, frames, block, [&] (juce::int64 start)
                                               {
                                                   if (start == changeAt)
                                                       parameter->setValueNotifyingHost (control.value); });

        VorluneEngine engine;
        engine.prepare (rate, block, 2);
        engine.useOwnDetuneGenerator (1);
        juce::String error;
        ASSERT_TRUE (engine.loadScale (smallSet(), error)) << error;
        engine.setMasterVolume ((float) InstrumentConstants::defaultVolume);
        engine.setReverbAmount ((float) InstrumentConstants::defaultReverb);
        engine.setTone ((float) InstrumentConstants::defaultTone);

        std::vector<float> left, right;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        size_t next = 0;
        for (juce::int64 start = 0; start < frames; start += block)
        {
            // The plugin's parameters keep the knobs' steps of 0.001: the engine gets the value
            // the parameter holds.
            if (start == changeAt)
            {
                const juce::NormalisableRange<float> knobRange (0.0f, 1.0f, 0.001f);
                (engine.*control.setter) (knobRange.snapToLegalValue (knobRange.convertFrom0to1 (control.value)));
            }
            midi.clear();
            for (; next < notes.size() && notes[next].frame < start + block; ++next)
                midi.addEvent (juce::MidiMessage::noteOn (1, notes[next].note, (juce::uint8) notes[next].velocity), (int) (notes[next].frame - start));
            engine.render (buffer, midi, VorluneEngine::MidiTiming::sampleAccurate);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
        }
        left.insert (left.end(), right.begin(), right.end());

        juce::String difference;
        EXPECT_TRUE (sameSamples (played, left, difference)) << control.name << ": " << difference;
    }
}

// Instances of both formats play at once, each on an audio thread of its own, while the host's
// message thread restores their states; one of them is closed while its folder loads.
TEST (PluginInstances, SeveralPlayAtOnceAndOneClosesWhileLoading)
{
    constexpr double rate = 44100.0;
    constexpr int block = 128;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (const auto& bundle : builtPluginBundles())
        for (int copy = 0; copy < 2; ++copy)
        {
            plugins.push_back (loadPlugin (bundle, rate, block));
            ASSERT_NE (plugins.back(), nullptr);
            ASSERT_TRUE (loadSampleFolder (*plugins.back(), smallSet(), rate, block, probeNote));
        }

    // Each audio thread counts the renders that sounded; a restore reloads the folder, and
    // hits are dropped until it is back, so what counts is sound after the last restore.
    std::atomic<bool> stop { false };
    std::vector<std::thread> audioThreads;
    std::vector<std::atomic<int>> sounding (plugins.size());
    for (size_t i = 0; i < plugins.size(); ++i)
        audioThreads.emplace_back ([&, i]
                                   {
                                       while (!stop)
                                       {
                                           const auto played = renderPerformance (*plugins[i], { { 3, i % 2 == 0 ? 50 : 62, 100 } }, block * 16, block);
                                           if (anySound (played) && allFinite (played))
                                               ++sounding[i];
                                       } });

    // Meanwhile, states come and go on the message thread (here, the test's).
    for (int round = 0; round < 3; ++round)
    {
        for (size_t i = 0; i < plugins.size(); i += 2)
        {
            // LV2 keeps saving and restoring a state apart from running the plugin (JUCE's LV2
            // host reads the control ports the audio thread writes), so an LV2 host waits for
            // the block in progress, as Ardour and jalv do; a VST3 host may do it at any moment.
            juce::CriticalSection nothingToWaitFor;
            const juce::ScopedLock apartFromBlocks (isLv2 (*plugins[i]) ? plugins[i]->getCallbackLock() : nothingToWaitFor);
            auto document = parseVorluneState (getVorluneState (*plugins[i]));
            ASSERT_NE (document, nullptr);
            setVorluneState (*plugins[i], writeVorluneState (*document));
        }
        juce::Thread::sleep (100);
    }

    // Every instance plays again once its reload is done. Two more sounding renders, because
    // the first may have begun before the snapshot; the second began after it. A sanitizer
    // build on a busy machine can take seconds over a load, so the wait is generous; a healthy
    // run ends it at once.
    std::vector<int> soundingAtLastRestore (plugins.size());
    for (size_t i = 0; i < plugins.size(); ++i)
        soundingAtLastRestore[i] = sounding[i];
    const auto allSoundAgain = [&]
    {
        for (size_t i = 0; i < plugins.size(); ++i)
            if (sounding[i] < soundingAtLastRestore[i] + 2)
                return false;
        return true;
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (!allSoundAgain() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);

    stop = true;
    for (auto& thread : audioThreads)
        thread.join();
    for (size_t i = 0; i < plugins.size(); ++i)
        EXPECT_GE (sounding[i].load(), soundingAtLastRestore[i] + 2) << "instance " << i;

    // Closed while a larger folder loads: the load stops, nothing is left behind.
    for (const auto& bundle : builtPluginBundles())
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            auto plugin = loadPlugin (bundle, rate, block);
            ASSERT_NE (plugin, nullptr);
            auto document = parseVorluneState (getVorluneState (*plugin));
            ASSERT_NE (document, nullptr);
            document->setAttribute ("sampleFolder", largerSet().getFullPathName());
            setVorluneState (*plugin, writeVorluneState (*document));
            juce::Thread::sleep (attempt * 20);
            plugin.reset();
        }
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginRealtime, testing::ValuesIn (builtPluginBundles()), formatName);
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, PluginRates,
                          testing::Combine (testing::ValuesIn (builtPluginBundles()),
                                            testing::Values (22050.0, 44100.0, 96000.0, 192000.0),
                                            testing::Values (1, 64, 512)),
                          [] (const auto& info)
                          {
                              return std::string (std::get<0> (info.param).format) + "_" + std::to_string ((int) std::get<1> (info.param)) + "Hz_" + std::to_string (std::get<2> (info.param)) + "frames";
                          });
