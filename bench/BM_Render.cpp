// The engine's render against the render a JUCE developer would write first: juce::Synthesiser
// with 64 juce::SamplerVoices on the same samples, followed by the same low-pass, reverb and
// gain. Both run in the same loop, block by block, with all 64 voices kept sounding (one more
// hit per block), and each render is timed on the thread's CPU clock, so that load elsewhere on
// the machine moves both alike and the ratio stays meaningful. An engine without any sounding
// voice is timed in the same loop, giving the idle cost and, by difference, the voices' cost.
//
// Samples: 18 notes (every note of the four scales) × 3 velocity layers × 4 takes, stereo,
// 48 kHz, 3 s each, synthesised once per run into a temporary folder and loaded through the
// real loader.

#include "SampleManager.h"
#include "VorluneEngine.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <complex>
#include <ctime>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numVoices = 64;
constexpr double sampleSeconds = 3.0;
constexpr std::array<int, 18> demoNotes { 50, 51, 52, 53, 54, 55, 57, 58, 59, 60, 62, 63, 64, 65, 66, 67, 69, 71 };

juce::String noteFolderName (int note)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

/** One synthesised hit: a few decaying partials with a short onset, a little different in each
    channel and each take, louder in higher layers. Each partial is a rotating, shrinking
    complex number, so that a whole set is made in a moment. */
juce::AudioBuffer<float> synthesiseHit (int note, int layer, int take)
{
    const int frames = (int) (sampleSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, frames);
    juce::Random random (note * 100 + layer * 10 + take);
    const double frequency = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    const double amplitude = 0.25 * layer / 1.8;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    struct Partial
    {
        double ratio, weight, decayPerSecond;
    };
    constexpr Partial partials[] { { 1.0, 1.0, 1.5 }, { 2.0, 0.5, 3.0 }, { 2.76, 0.3, 5.0 } };

    for (int channel = 0; channel < 2; ++channel)
    {
        auto* out = buffer.getWritePointer (channel);
        juce::FloatVectorOperations::clear (out, frames);
        const double detune = 1.0 + 0.0005 * (random.nextDouble() - 0.5);

        for (const auto& partial : partials)
        {
            const double phase = random.nextDouble() * twoPi;
            const auto step = std::polar (std::exp (-partial.decayPerSecond / sampleRate), twoPi * frequency * partial.ratio * detune / sampleRate);
            auto z = std::polar (amplitude * partial.weight, phase);
            for (int i = 0; i < frames; ++i)
            {
                out[i] += (float) z.imag();
                z *= step;
            }
        }

        // A 1.25 ms onset.
        auto onset = 0.0;
        const double onsetStep = std::exp (-800.0 / sampleRate);
        auto remaining = 1.0;
        for (int i = 0; i < frames && remaining > 1.0e-9; ++i)
        {
            onset = 1.0 - remaining;
            out[i] *= (float) onset;
            remaining *= onsetStep;
        }
    }

    return buffer;
}

/** The sample folder for the run, written once and removed at exit. */
class DemoFolder
{
public:
    static const juce::File& get()
    {
        static DemoFolder instance;
        return instance.folder;
    }

    ~DemoFolder() { folder.deleteRecursively(); }

private:
    DemoFolder()
        : folder (juce::File::createTempFile ("vorlune-bench"))
    {
        folder.createDirectory();
        juce::WavAudioFormat wav;
        for (const int note : demoNotes)
            for (int layer = 1; layer <= 3; ++layer)
                for (int take = 1; take <= 4; ++take)
                {
                    const auto name = noteFolderName (note);
                    const auto file = folder.getChildFile (name + "/" + name + "_vel" + juce::String (layer) + "_rr" + juce::String (take) + ".wav");
                    file.getParentDirectory().createDirectory();
                    const auto data = synthesiseHit (note, layer, take);
                    auto stream = file.createOutputStream();
                    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
                    stream.release();
                    writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
                }
    }

    juce::File folder;
};

/** The same low-pass, reverb and gain as the engine, for the peer. */
struct EffectsChain
{
    juce::dsp::Reverb reverb;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
    float masterGain = 0.85f;

    void prepare()
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
        reverb.prepare (spec);
        toneFilter.prepare (spec);

        juce::Reverb::Parameters parameters;
        parameters.roomSize = 0.82f;
        parameters.damping = 0.38f;
        parameters.wetLevel = 0.45f * 0.25f;
        parameters.dryLevel = 1.0f - 0.15f * 0.25f;
        parameters.width = 1.0f;
        parameters.freezeMode = 0.0f;
        reverb.setParameters (parameters);
        *toneFilter.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 900.0f + 11100.0f * 0.55f, 0.707f);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        toneFilter.process (context);
        reverb.process (context);
        buffer.applyGain (masterGain);
    }
};

/** The peer: juce::Synthesiser with 64 juce::SamplerVoices, one juce::SamplerSound per note
    (its middle layer's first take), then the effects. */
class PeerEngine
{
public:
    PeerEngine()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        for (const int note : demoNotes)
        {
            const auto name = noteFolderName (note);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (DemoFolder::get().getChildFile (name + "/" + name + "_vel2_rr1.wav")));
            juce::BigInteger notes;
            notes.setBit (note);
            synth.addSound (new juce::SamplerSound (name, *reader, notes, note, 0.001, 1.8, 10.0));
        }

        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new juce::SamplerVoice());

        synth.setCurrentPlaybackSampleRate (sampleRate);
        effects.prepare();
    }

    void hit (int note, float velocity, int channel) { synth.noteOn (channel, note, velocity); }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
        effects.process (buffer);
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
    EffectsChain effects;
};

bool prepareEngine (VorluneEngine& engine, juce::String& error)
{
    engine.prepare (sampleRate, blockSize, 2);
    engine.setMasterVolume (0.85f);
    engine.setTone (0.55f);
    return engine.loadScale (DemoFolder::get(), error);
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
        const int note = demoNotes[(size_t) (count * 7) % demoNotes.size()];
        const float velocity = 0.2f + 0.35f * (float) (count % 3);
        hit (note, velocity, 1 + count % 16);
        ++count;
    }
};
} // namespace

static void BM_RenderSideBySide (benchmark::State& state)
{
    VorluneEngine engine, idleEngine;
    juce::String error;
    if (!prepareEngine (engine, error) || !prepareEngine (idleEngine, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    PeerEngine peer;

    juce::AudioBuffer<float> ours (2, blockSize), theirs (2, blockSize), idle (2, blockSize);
    juce::MidiBuffer noMidi;
    HitPattern hits;

    // Fill every voice, then play on until the mix of phases is steady.
    for (int i = 0; i < numVoices; ++i)
        hits.next ([&] (int note, float velocity, int channel)
                   { engine.triggerNote (note, velocity); peer.hit (note, velocity, channel); });
    for (int block = 0; block < 300; ++block)
    {
        hits.next ([&] (int note, float velocity, int channel)
                   { engine.triggerNote (note, velocity); peer.hit (note, velocity, channel); });
        engine.render (ours, noMidi);
        peer.render (theirs, noMidi);
    }

    double oursNs = 0.0, peerNs = 0.0, idleNs = 0.0;
    int peerSounding = numVoices;

    for (auto _ : state)
    {
        hits.next ([&] (int note, float velocity, int channel)
                   { engine.triggerNote (note, velocity); peer.hit (note, velocity, channel); });

        const double t0 = threadCpuNanoseconds();
        engine.render (ours, noMidi);
        const double t1 = threadCpuNanoseconds();
        peer.render (theirs, noMidi);
        const double t2 = threadCpuNanoseconds();
        idleEngine.render (idle, noMidi);
        const double t3 = threadCpuNanoseconds();

        oursNs += t1 - t0;
        peerNs += t2 - t1;
        idleNs += t3 - t2;
        peerSounding = juce::jmin (peerSounding, peer.countSoundingVoices());
        benchmark::DoNotOptimize (ours.getReadPointer (0));
        benchmark::DoNotOptimize (theirs.getReadPointer (0));
    }

    const double blocks = (double) state.iterations();
    const double blockNs = 1.0e9 * blockSize / sampleRate;
    const double voiceFrames = (double) numVoices * blockSize;
    state.counters["ours_ns_per_block"] = oursNs / blocks;
    state.counters["peer_ns_per_block"] = peerNs / blocks;
    state.counters["ratio_ours_to_peer"] = oursNs / peerNs;
    state.counters["ours_pct_of_block"] = 100.0 * oursNs / blocks / blockNs;
    state.counters["peer_pct_of_block"] = 100.0 * peerNs / blocks / blockNs;
    state.counters["idle_ns_per_block"] = idleNs / blocks;
    state.counters["ours_voices_ns_per_voice_frame"] = (oursNs - idleNs) / blocks / voiceFrames;
    state.counters["peer_voices_ns_per_voice_frame"] = (peerNs - idleNs) / blocks / voiceFrames;
    state.counters["peer_min_sounding_voices"] = peerSounding;
}
BENCHMARK (BM_RenderSideBySide)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
