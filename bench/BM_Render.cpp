// The engine's render against the render a JUCE developer would write first: juce::Synthesiser
// with 64 juce::SamplerVoices on the same samples, followed by the same low-pass, reverb and
// gain. Both run in the same loop, block by block, with all 64 voices kept sounding (one more
// hit per block), and each render is timed on the thread's CPU clock, so that load elsewhere on
// the machine moves both alike and the ratio stays meaningful. An engine without any sounding
// voice is timed in the same loop, giving the idle cost and, by difference, the voices' cost.
//
// Samples: the demo sample set, 18 notes (every note of the four scales) × 3 velocity layers ×
// 4 takes, stereo 24-bit 48 kHz, 3 s each, written once per run into a temporary folder and
// loaded through the real loader. The peer gets one juce::SamplerSound per note (a
// juce::Synthesiser starts every sound that applies to a note, so one per note is what a JUCE
// developer would give it): the middle layer's first take.
//
// Our engine keeps the set's samples as packed 24-bit integers. A second engine of ours plays
// the same set written as float files, which are kept as floats, as every sample was before
// samples were kept at their recorded precision: the same hits (and detune) in the same loop
// give the cost of the 24-bit storage against the float storage.
//
// Counters: ns per block for both and their ratio, the same as % of the block's duration
// (512 frames at 48 kHz), the idle engine's ns per block (no voice sounding: the effects and
// 64 voice tests), and the voices' ns per voice-frame ((full − idle) / (64 × 512));
// float_storage_ns_per_block and ratio_ours_to_float_storage for the float-stored engine.
//
// The engine's last guard (FiniteOutput::isFinite over every rendered block, part of the render
// timed above) is also timed alone in the same loop, on the block just rendered, repeated
// guardRepeats times so that the clock's own cost drowns: guard_pct_of_ours is its share of the
// 64-voice block.

#include "DemoSampleSet.h"
#include "engine/FiniteOutput.h"
#include "engine/VorluneEngine.h"
#include "engine/VorluneVoice.h"

#include "BenchDemoFolder.h"
#include "JuceEffectsPeer.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numVoices = 64;
constexpr int guardRepeats = 64;
using DemoFolder = BenchDemoFolder;

/** The peer: juce::Synthesiser with 64 juce::SamplerVoices, one juce::SamplerSound per note
    (its middle layer's first take), then the effects. */
class PeerEngine
{
public:
    PeerEngine()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        for (const int note : DemoFolder::get().notes)
        {
            const auto name = DemoSampleSet::noteFolderName (note);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
                DemoFolder::get().folder.getChildFile (name + "/" + DemoSampleSet::sampleFileName (note, 2, 1))));
            juce::BigInteger notes;
            notes.setBit (note);
            synth.addSound (new juce::SamplerSound (name, *reader, notes, note, 0.001, 1.8, 10.0));
        }

        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new juce::SamplerVoice());

        synth.setCurrentPlaybackSampleRate (sampleRate);
    }

    void hit (int note, float velocity, int channel) { synth.noteOn (channel, note, velocity); }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
        effects.process (buffer);
        buffer.applyGain (masterGain);
    }

    int countSoundingVoices() const
    {
        int sounding = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            sounding += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return sounding;
    }

private:
    juce::Synthesiser synth;
    JuceEffectsPeer effects { sampleRate, 2, blockSize };
    const float masterGain = (float) InstrumentConstants::defaultVolume;
};

bool prepareEngine (VorluneEngine& engine, const DemoFolder& demo, juce::String& error)
{
    engine.prepare (sampleRate, blockSize, 2);
    engine.setMasterVolume (0.85f);
    engine.setTone (0.55f);
    engine.useOwnDetuneGenerator (1); // both engines of ours detune their hits alike
    return engine.loadScale (demo.folder, error);
}

double threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}

/** One hit per block, cycling over notes, layers and MIDI channels: with hits lasting seconds,
    every voice of both engines stays busy. */
struct HitPattern
{
    int count = 0;

    template <typename Hit>
    void next (Hit&& hit)
    {
        const auto& notes = DemoFolder::get().notes;
        const int note = notes[(size_t) (count * 7) % notes.size()];
        const float velocity = 0.2f + 0.35f * (float) (count % 3);
        hit (note, velocity, 1 + count % 16);
        ++count;
    }
};
} // namespace

static void BM_RenderSideBySide (benchmark::State& state)
{
    if (!DemoFolder::get().ok)
    {
        state.SkipWithError (DemoFolder::get().error.toRawUTF8());
        return;
    }

    VorluneEngine engine, floatEngine, idleEngine;
    juce::String error;
    if (!prepareEngine (engine, DemoFolder::get(), error) || !prepareEngine (floatEngine, DemoFolder::getAsFloat(), error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    idleEngine.prepare (sampleRate, blockSize, 2); // no samples: no voice ever sounds
    idleEngine.setMasterVolume (0.85f);
    idleEngine.setTone (0.55f);
    PeerEngine peer;

    juce::AudioBuffer<float> ours (2, blockSize), asFloat (2, blockSize), theirs (2, blockSize), idle (2, blockSize);
    juce::MidiBuffer noMidi;
    HitPattern hits;

    // Fill every voice, then play on until the mix of phases is steady.
    for (int i = 0; i < numVoices; ++i)
        hits.next ([&] (int note, float velocity, int channel)
                   { engine.triggerNote (note, velocity); floatEngine.triggerNote (note, velocity); peer.hit (note, velocity, channel); });
    for (int block = 0; block < 300; ++block)
    {
        hits.next ([&] (int note, float velocity, int channel)
                   { engine.triggerNote (note, velocity); floatEngine.triggerNote (note, velocity); peer.hit (note, velocity, channel); });
        engine.render (ours, noMidi);
        floatEngine.render (asFloat, noMidi);
        peer.render (theirs, noMidi);
    }

    double oursNs = 0.0, floatNs = 0.0, peerNs = 0.0, idleNs = 0.0, guardNs = 0.0;
    int peerSounding = numVoices;

    for (auto _ : state)
    {
        hits.next ([&] (int note, float velocity, int channel)
                   { engine.triggerNote (note, velocity); floatEngine.triggerNote (note, velocity); peer.hit (note, velocity, channel); });

        const double t0 = threadCpuNanoseconds();
        engine.render (ours, noMidi);
        const double t1 = threadCpuNanoseconds();
        floatEngine.render (asFloat, noMidi);
        const double t2 = threadCpuNanoseconds();
        peer.render (theirs, noMidi);
        const double t3 = threadCpuNanoseconds();
        idleEngine.render (idle, noMidi);
        const double t4 = threadCpuNanoseconds();
        bool finite = true;
        for (int i = 0; i < guardRepeats; ++i)
        {
            finite = FiniteOutput::isFinite (ours, blockSize) && finite;
            benchmark::ClobberMemory();
        }
        const double t5 = threadCpuNanoseconds();
        benchmark::DoNotOptimize (finite);

        oursNs += t1 - t0;
        floatNs += t2 - t1;
        peerNs += t3 - t2;
        idleNs += t4 - t3;
        guardNs += (t5 - t4) / guardRepeats;
        peerSounding = juce::jmin (peerSounding, peer.countSoundingVoices());
        benchmark::DoNotOptimize (ours.getReadPointer (0));
        benchmark::DoNotOptimize (asFloat.getReadPointer (0));
        benchmark::DoNotOptimize (theirs.getReadPointer (0));
    }

    const double blocks = (double) state.iterations();
    const double blockNs = 1.0e9 * blockSize / sampleRate;
    const double voiceFrames = (double) numVoices * blockSize;
    state.counters["ours_ns_per_block"] = oursNs / blocks;
    state.counters["peer_ns_per_block"] = peerNs / blocks;
    state.counters["ratio_ours_to_peer"] = oursNs / peerNs;
    state.counters["float_storage_ns_per_block"] = floatNs / blocks;
    state.counters["ratio_ours_to_float_storage"] = oursNs / floatNs;
    state.counters["ours_pct_of_block"] = 100.0 * oursNs / blocks / blockNs;
    state.counters["peer_pct_of_block"] = 100.0 * peerNs / blocks / blockNs;
    state.counters["idle_ns_per_block"] = idleNs / blocks;
    state.counters["ours_voices_ns_per_voice_frame"] = (oursNs - idleNs) / blocks / voiceFrames;
    state.counters["peer_voices_ns_per_voice_frame"] = (peerNs - idleNs) / blocks / voiceFrames;
    state.counters["peer_min_sounding_voices"] = peerSounding;
    state.counters["guard_ns_per_block"] = guardNs / blocks;
    state.counters["guard_pct_of_ours"] = 100.0 * guardNs / oursNs;
}
BENCHMARK (BM_RenderSideBySide)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

//==============================================================================
// A voice on a sample of many channels: a file of 5,760 8-bit channels (the widest frame the
// reader decodes), 2048 frames at 48 kHz. Before, the sample was stored with every channel and the voice
// mixed them all at every frame it played; now the loader stores the mix, once, and the voice
// reads one channel. Arg 0: the sample as the loader stores it now; arg 1: every channel, as it
// was stored before (the voice's arithmetic for it is unchanged). Counter: ns per voice-frame,
// a voice restarted every block, so that it always plays the start of the sample.
namespace
{
struct WideSample
{
    static constexpr int numChannels = 5760;
    static constexpr int numFrames = 2048;

    juce::File folder;
    SampleManager manager;
    SampleManager::SampleData everyChannel;
    const SampleManager::SampleData* stored = nullptr;
    juce::String error;

    WideSample()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vorlune-bench-wide", "");
        const auto file = folder.getChildFile ("C4/wide.wav");
        file.getParentDirectory().createDirectory();

        {
            juce::FileOutputStream out (file);
            const auto dataBytes = numChannels * numFrames; // 8-bit: one byte per value
            out.write ("RIFF", 4);
            out.writeInt (36 + dataBytes);
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            out.writeShort (1);
            out.writeShort ((short) numChannels);
            out.writeInt (48000);
            out.writeInt (48000 * numChannels);
            out.writeShort ((short) numChannels);
            out.writeShort (8);
            out.write ("data", 4);
            out.writeInt (dataBytes);
            juce::Random random (7);
            std::vector<juce::uint8> frame ((size_t) numChannels);
            for (int i = 0; i < numFrames; ++i)
            {
                for (auto& value : frame)
                    value = (juce::uint8) random.nextInt (256);
                out.write (frame.data(), frame.size());
            }
        }

        if (!manager.loadScaleFolder (folder, error))
            return;
        stored = manager.getSample ({ 60, 1, 1 });

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> channels (numChannels, numFrames);
        reader->read (&channels, 0, numFrames, 0, true, true);
        everyChannel.buffer = SampleBuffer::fromFloats (channels);
        everyChannel.sampleRate = reader->sampleRate;
    }

    ~WideSample() { folder.deleteRecursively(); }

    static WideSample& get()
    {
        static WideSample sample;
        return sample;
    }
};
} // namespace

static void BM_VoiceOnManyChannels (benchmark::State& state)
{
    auto& wide = WideSample::get();
    if (wide.stored == nullptr)
    {
        state.SkipWithError (wide.error.toRawUTF8());
        return;
    }

    const auto* sample = state.range (0) == 0 ? wide.stored : &wide.everyChannel;
    VorluneVoice voice;
    std::vector<float> mix ((size_t) blockSize);
    juce::Random detune (3);
    double ns = 0.0;

    for (auto _ : state)
    {
        voice.start (sample, 60, 0.8f, sampleRate, 0.0f, detune);
        std::fill (mix.begin(), mix.end(), 0.0f);

        const double t0 = threadCpuNanoseconds();
        voice.renderMono (mix.data(), blockSize);
        ns += threadCpuNanoseconds() - t0;
        benchmark::DoNotOptimize (mix.data());
    }

    state.counters["channels_stored"] = sample->buffer.getNumChannels();
    state.counters["ns_per_voice_frame"] = ns / (double) state.iterations() / blockSize;
}
BENCHMARK (BM_VoiceOnManyChannels)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

//==============================================================================
// Tuning: the 64-voice block of an engine tuned to A = 432 Hz against the same engine at
// A = 440 Hz (the default, where nothing is repitched), side by side in one loop with the same
// hits and every voice sounding. Away from 440 every voice reads its sample at a step further
// from a whole frame, so its runs of consecutive frames are shorter.
//
// Counters: ns per block for both, and the ratio 432 / 440.
static void BM_RenderTunedAgainstDefault (benchmark::State& state)
{
    if (!DemoFolder::get().ok)
    {
        state.SkipWithError (DemoFolder::get().error.toRawUTF8());
        return;
    }

    VorluneEngine at440, at432;
    juce::String error;
    if (!prepareEngine (at440, DemoFolder::get(), error) || !prepareEngine (at432, DemoFolder::get(), error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    at432.setTuning (432.0f);

    juce::AudioBuffer<float> block440 (2, blockSize), block432 (2, blockSize);
    juce::MidiBuffer noMidi;
    HitPattern hits;
    const auto hitBoth = [&] (int note, float velocity, int)
    {
        at440.triggerNote (note, velocity);
        at432.triggerNote (note, velocity);
    };

    for (int i = 0; i < numVoices; ++i)
        hits.next (hitBoth);
    for (int block = 0; block < 300; ++block)
    {
        hits.next (hitBoth);
        at440.render (block440, noMidi);
        at432.render (block432, noMidi);
    }

    double ns440 = 0.0, ns432 = 0.0;
    bool firstFirst = true;
    for (auto _ : state)
    {
        hits.next (hitBoth);

        // Which engine renders first alternates, so that neither always finds the caches warm.
        const auto timed = [] (VorluneEngine& engine, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
        {
            const double t0 = threadCpuNanoseconds();
            engine.render (buffer, midi);
            return threadCpuNanoseconds() - t0;
        };
        if (firstFirst)
        {
            ns440 += timed (at440, block440, noMidi);
            ns432 += timed (at432, block432, noMidi);
        }
        else
        {
            ns432 += timed (at432, block432, noMidi);
            ns440 += timed (at440, block440, noMidi);
        }
        firstFirst = !firstFirst;
        benchmark::DoNotOptimize (block440.getReadPointer (0));
        benchmark::DoNotOptimize (block432.getReadPointer (0));
    }

    const double blocks = (double) state.iterations();
    state.counters["a440_ns_per_block"] = ns440 / blocks;
    state.counters["a432_ns_per_block"] = ns432 / blocks;
    state.counters["ratio_432_to_440"] = ns432 / ns440;
}
BENCHMARK (BM_RenderTunedAgainstDefault)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

//==============================================================================
// Damping: a damped voice leaves the run-wise paths for the plain per-frame loop while it fades
// (30 ms). Worst case: all 64 voices damped at once (All Sound Off, or the space bar over a full
// drum). Two engines play the same hits side by side, 64 at a time every third block; one damps
// them all in the block they start, so that its voices spend the next 1440 frames fading, while
// the other lets them ring. Counters: ns per block of each and their ratio, and the damped
// engine's cost as % of a block's duration.
static void BM_RenderDampedSideBySide (benchmark::State& state)
{
    if (!DemoFolder::get().ok)
    {
        state.SkipWithError (DemoFolder::get().error.toRawUTF8());
        return;
    }

    VorluneEngine damped, ringing;
    juce::String error;
    if (!prepareEngine (damped, DemoFolder::get(), error) || !prepareEngine (ringing, DemoFolder::get(), error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    juce::AudioBuffer<float> dampedBlock (2, blockSize), ringingBlock (2, blockSize);
    juce::MidiBuffer noMidi;
    HitPattern hits;
    double dampedNs = 0.0, ringingNs = 0.0;
    int block = 0;

    for (auto _ : state)
    {
        if (block++ % 3 == 0)
        {
            for (int i = 0; i < numVoices; ++i)
                hits.next ([&] (int note, float velocity, int)
                           { damped.triggerNote (note, velocity); ringing.triggerNote (note, velocity); });
            damped.dampAll();
        }

        const double t0 = threadCpuNanoseconds();
        damped.render (dampedBlock, noMidi);
        const double t1 = threadCpuNanoseconds();
        ringing.render (ringingBlock, noMidi);
        const double t2 = threadCpuNanoseconds();

        dampedNs += t1 - t0;
        ringingNs += t2 - t1;
        benchmark::DoNotOptimize (dampedBlock.getReadPointer (0));
        benchmark::DoNotOptimize (ringingBlock.getReadPointer (0));
    }

    const double blocks = (double) state.iterations();
    const double blockNs = 1.0e9 * blockSize / sampleRate;
    state.counters["damped_ns_per_block"] = dampedNs / blocks;
    state.counters["ringing_ns_per_block"] = ringingNs / blocks;
    state.counters["ratio_damped_to_ringing"] = dampedNs / ringingNs;
    state.counters["damped_pct_of_block"] = 100.0 * dampedNs / blocks / blockNs;
}
BENCHMARK (BM_RenderDampedSideBySide)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
