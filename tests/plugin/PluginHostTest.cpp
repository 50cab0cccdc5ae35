// The built LV2 and VST3 bundles, loaded from disk by JUCE's own plugin hosting as a DAW would
// load them: what they show a host, what they play, what a session keeps of them, and how they
// bear a host's blocks and rates.

#include "PluginHosting.h"
#include "engine/InstrumentConstants.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <string>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;
constexpr int hostBlock = 512;
constexpr int probeNote = 71; // sounds while a folder is waited for; no performance plays it

/** A small demo set: the notes the performances play and the probe, every layer, two takes. */
juce::File demoFolder()
{
    return demoSet ("host", { 50, 53, 57, 62, probeNote }, 2, 1.0);
}

/** Hits at odd frames, some in one block, at every layer, with more hits on a note than it has takes. */
std::vector<TimedNote> performance()
{
    return { { 0, 50, 100 }, { 3, 57, 30 }, { 700, 62, 64 }, { 701, 50, 127 }, { 1500, 53, 90 }, { 20000, 57, 45 }, { 20000, 57, 110 }, { 47999, 62, 1 }, { 48000, 50, 80 }, { 70123, 53, 100 } };
}

constexpr juce::int64 performanceFrames = 150000;

/** What the engine itself plays for the performance, as the plugin drives it: prepared, its own
    detune generator seeded as the plugin seeds it, the parameters' start values sent before the
    first block, each note-on at its frame. */
std::vector<float> engineRender (const std::vector<TimedNote>& notes, juce::int64 frames, int blockSize,
                                 const std::function<void (VorluneEngine&, juce::int64)>& beforeBlock = {})
{
    VorluneEngine engine;
    engine.prepare (rate, blockSize, 2);
    engine.useOwnDetuneGenerator (1);
    juce::String error;
    EXPECT_TRUE (engine.loadScale (demoFolder(), error)) << error;
    engine.setMasterVolume ((float) InstrumentConstants::defaultVolume);
    engine.setReverbAmount ((float) InstrumentConstants::defaultReverb);
    engine.setTone ((float) InstrumentConstants::defaultTone);

    std::vector<float> left, right;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (juce::int64 start = 0; start < frames; start += blockSize)
    {
        const auto length = (int) juce::jmin ((juce::int64) blockSize, frames - start);
        if (beforeBlock != nullptr)
            beforeBlock (engine, start);
        midi.clear();
        for (; next < notes.size() && notes[next].frame < start + length; ++next)
            midi.addEvent (juce::MidiMessage::noteOn (1, notes[next].note, (juce::uint8) notes[next].velocity), (int) (notes[next].frame - start));
        block.setSize (2, length, false, false, true);
        engine.render (block, midi, VorluneEngine::MidiTiming::sampleAccurate);
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + length);
        right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + length);
    }
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

class PluginHost : public testing::TestWithParam<PluginBundle>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> loadWithDemoSet (int blockSize = hostBlock)
    {
        auto plugin = loadPlugin (GetParam(), rate, blockSize);
        if (plugin != nullptr)
        {
            EXPECT_TRUE (loadSampleFolder (*plugin, demoFolder(), rate, blockSize, probeNote)) << "the demo set never sounded";
        }
        return plugin;
    }
};

std::string formatName (const testing::TestParamInfo<PluginBundle>& info)
{
    return info.param.format;
}
} // namespace

TEST_P (PluginHost, ShowsAHostAnInstrumentWithItsParameters)
{
    const auto plugin = loadPlugin (GetParam(), rate, hostBlock);
    ASSERT_NE (plugin, nullptr);

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Vorlune");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    const std::pair<const char*, float> controls[] { { "Volume", 0.85f }, { "Reverb", 0.25f }, { "Tone", 0.55f } };
    for (const auto& [name, start] : controls)
    {
        auto* parameter = findParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_NEAR (parameter->getValue(), start, 1e-6) << name;
        EXPECT_NEAR (parameter->getDefaultValue(), start, 1e-6) << name;
    }

    // Scale has a step per built-in scale id, fixed for good, and a last one for the session's
    // own scale: a host's value keeps naming the same scale whatever scales are added later.
    auto* scale = findParameter (*plugin, "Scale");
    ASSERT_NE (scale, nullptr);
    EXPECT_EQ (scale->getNumSteps(), 128);
    EXPECT_EQ (scale->getDefaultValue(), 0.0f);
    const std::pair<int, const char*> steps[] { { 0, "D Kurd" }, { 1, "Celtic" }, { 2, "Integral" }, { 3, "Hijaz" }, { 4, "Kurd 9 (D)" }, { 127, "From a scale file" } };
    for (const auto& [step, name] : steps)
        EXPECT_EQ (scale->getText ((float) step / 127.0f, 64), name) << step;

    const std::tuple<const char*, float, const char*> added[] { { "Transpose", 0.5f, "0" }, { "Tuning", 25.0f / 51.0f, "440" }, { "Fill missing notes", 0.0f, "Off" } };
    for (const auto& [name, start, text] : added)
    {
        auto* parameter = findParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_TRUE (parameter->isAutomatable()) << name;
        EXPECT_NEAR (parameter->getDefaultValue(), start, 1e-6) << name;
        EXPECT_TRUE (parameter->getText (parameter->getDefaultValue(), 64).startsWith (text)) << name << ": " << parameter->getText (parameter->getDefaultValue(), 64);
    }
}

TEST_P (PluginHost, PlaysTheDemoSetSampleForSampleAsTheEngineAtAnyHostBlockSize)
{
    const auto expected = engineRender (performance(), performanceFrames, hostBlock);

    for (const int blockSize : { 32, 512, 1024 })
    {
        const auto plugin = loadWithDemoSet (blockSize);
        ASSERT_NE (plugin, nullptr);
        const auto played = renderPerformance (*plugin, performance(), performanceFrames, blockSize);

        juce::String difference;
        EXPECT_TRUE (sameSamples (played, expected, difference)) << "host blocks of " << blockSize << ": " << difference;
    }
}

// A host's All Sound Off (a transport stopped, say) at a frame inside a block: the sound until
// then is the engine's, every note fades out, and from the fade's end everything is exactly
// silent, the reverb included; the same at any host block size.
TEST_P (PluginHost, AllSoundOffSilencesEverythingFromTheEndOfItsFadeAtAnyHostBlockSize)
{
    constexpr juce::int64 eventFrame = 30000 + 17, frames = 60000;
    const std::vector<TimedNote> notes { { 0, 50, 100 }, { 3, 57, 120 }, { 20000, 62, 90 } };
    std::vector<TimedMessage> messages;
    for (const auto& note : notes)
        messages.push_back ({ note.frame, juce::MidiMessage::noteOn (1, note.note, (juce::uint8) note.velocity) });
    messages.push_back ({ eventFrame, juce::MidiMessage::allSoundOff (7) });

    const auto silentFrom = eventFrame + InstrumentConstants::dampFrames (rate);
    const auto untilTheEvent = engineRender (notes, eventFrame, hostBlock); // the notes alone, up to the event

    std::vector<std::vector<float>> played;
    for (const int blockSize : { 32, 512 })
    {
        const auto plugin = loadWithDemoSet (blockSize);
        ASSERT_NE (plugin, nullptr);
        played.push_back (renderMessages (*plugin, messages, frames, blockSize));
        const auto& sound = played.back();

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = sound.data() + channel * frames;
            const auto* expected = untilTheEvent.data() + channel * eventFrame;
            for (juce::int64 i = 0; i < eventFrame; ++i)
                ASSERT_EQ (samples[i], expected[i]) << "blocks of " << blockSize << ", channel " << channel << ", frame " << i;
            EXPECT_NE (samples[silentFrom - 1], 0.0f) << "the room rings until the fade's end";
            for (auto i = silentFrom; i < frames; ++i)
                ASSERT_EQ (samples[i], 0.0f) << "blocks of " << blockSize << ", channel " << channel << ", frame " << i;
        }
    }

    juce::String difference;
    EXPECT_TRUE (sameSamples (played[0], played[1], difference)) << difference;
}

#ifdef VORLUNE_RENDER_PROGRAM
TEST_P (PluginHost, PlaysAMidiFileSampleForSampleAsTheOfflineRendererWithTheSameSeed)
{
    // 120 beats a minute at 480 ticks a beat: a tick is 50 frames at 48 kHz.
    constexpr int framesPerTick = 50;
    // Notes off the block grid: each must start at its own frame in both.
    const std::vector<TimedNote> notes { { 50, 50, 100 }, { 350, 57, 30 }, { 350, 62, 127 }, { 16650, 53, 64 }, { 51200, 50, 90 } };

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& n : notes)
        track.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), (double) (n.frame / framesPerTick));
    juce::MidiFile song;
    song.setTicksPerQuarterNote (480);
    song.addTrack (track);

    const juce::TemporaryFile midiFile (".mid"), wavFile (".wav");
    {
        juce::FileOutputStream out (midiFile.getFile());
        ASSERT_TRUE (out.openedOk() && song.writeTo (out));
    }

    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { VORLUNE_RENDER_PROGRAM, demoFolder().getFullPathName(), midiFile.getFile().getFullPathName(),
                                                   wavFile.getFile().getFullPathName(), "--seed", "1", "--block", "512", "--force" }));
    const auto output = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << output;
    // JUCE reports a program that died of a signal with exit code 0 too: it must have written.
    ASSERT_TRUE (wavFile.getFile().existsAsFile()) << output;

    // The file holds 24-bit samples: the plugin's floats go through the same conversion.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> rendered (wav.createReaderFor (wavFile.getFile().createInputStream().release(), true));
    ASSERT_NE (rendered, nullptr);
    const auto frames = (int) rendered->lengthInSamples;
    juce::AudioBuffer<float> expected (2, frames);
    rendered->read (&expected, 0, frames, 0, true, true);

    const auto plugin = loadWithDemoSet();
    ASSERT_NE (plugin, nullptr);
    const auto played = renderPerformance (*plugin, notes, frames, hostBlock);
    juce::AudioBuffer<float> playedBuffer (2, frames);
    playedBuffer.copyFrom (0, 0, played.data(), frames);
    playedBuffer.copyFrom (1, 0, played.data() + frames, frames);

    juce::MemoryBlock written;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (written, false), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (playedBuffer, 0, frames));
    }
    std::unique_ptr<juce::AudioFormatReader> reread (wav.createReaderFor (new juce::MemoryInputStream (written, false), true));
    ASSERT_NE (reread, nullptr);
    juce::AudioBuffer<float> playedAs24Bit (2, frames);
    reread->read (&playedAs24Bit, 0, frames, 0, true, true);

    std::vector<float> a, b;
    for (int channel = 0; channel < 2; ++channel)
    {
        a.insert (a.end(), playedAs24Bit.getReadPointer (channel), playedAs24Bit.getReadPointer (channel) + frames);
        b.insert (b.end(), expected.getReadPointer (channel), expected.getReadPointer (channel) + frames);
    }
    juce::String difference;
    EXPECT_TRUE (sameSamples (a, b, difference)) << difference;
    EXPECT_GT (frames, 51200) << "the rendering holds every note";
}
#endif

namespace
{
/** A "VmRSS:" (held now) or "VmHWM:" (the most held since the last reset) line of
    /proc/self/status, in bytes. */
double processMemory (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0)
            return std::stod (line.substr (field.size())) * 1024.0;
    return -1.0;
}
} // namespace

// Two instances of one folder in one host: the second takes the samples the first loaded. The
// memory the process holds grows by one set, and while the second instance loads it never holds
// a second copy (its peak is reset before).
TEST_P (PluginHost, TwoInstancesOfOneFolderHoldItsSamplesOnce)
{
    const auto folder = demoSet ("shared", { 50, 53, 57, 62, probeNote }, 3, 2.0); // 13 MB of samples
    const auto first = loadPlugin (GetParam(), rate, hostBlock);
    const auto second = loadPlugin (GetParam(), rate, hostBlock);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    malloc_trim (0);
    const auto before = processMemory ("VmRSS:");
    ASSERT_TRUE (loadSampleFolder (*first, folder, rate, hostBlock, probeNote));
    malloc_trim (0);
    const auto withOne = processMemory ("VmRSS:");

    ASSERT_TRUE (std::ofstream ("/proc/self/clear_refs") << "5"); // the peak starts again from now
    ASSERT_TRUE (loadSampleFolder (*second, folder, rate, hostBlock, probeNote));
    malloc_trim (0);
    const auto withTwo = processMemory ("VmRSS:");
    const auto peak = processMemory ("VmHWM:");

    const auto oneSet = withOne - before;
    EXPECT_GT (oneSet, 10.0e6) << "the first instance's samples";
    EXPECT_LT (withTwo - withOne, 0.25 * oneSet) << "the second instance added " << (withTwo - withOne) << " bytes to " << oneSet;
    EXPECT_LT (peak - withOne, 0.25 * oneSet) << "while the second instance loaded, the process held " << (peak - withOne) << " bytes more";

    // Both play the folder.
    const auto playedByFirst = renderPerformance (*first, performance(), 48000, hostBlock);
    const auto playedBySecond = renderPerformance (*second, performance(), 48000, hostBlock);
    EXPECT_GT (*std::max_element (playedByFirst.begin(), playedByFirst.end()), 0.01f);
    EXPECT_GT (*std::max_element (playedBySecond.begin(), playedBySecond.end()), 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, testing::ValuesIn (builtPluginBundles()), formatName);
