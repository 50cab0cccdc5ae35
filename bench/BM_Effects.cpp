// The effects after the voices, against the same effects as the framework's processors give
// them, side by side in one loop, each run of 16 blocks timed on the thread's CPU clock (load elsewhere on
// the machine moves both alike, so the ratios stay meaningful):
//
// - BM_EffectsSideBySide: the engine's effects chain (tone low-pass, reverb) against
//   juce::dsp::ProcessorDuplicator<IIR::Filter> + juce::dsp::Reverb with the same settings
//   (reverb amount 0.25, tone 0.55), on struck tones mixed like a busy player's voices. The
//   outputs are compared block by block: the benchmark stops if they ever differ by a bit.
//   Arguments: sample rate, channels.
// - BM_IdleBlockSideBySide: a block of an engine with no voice sounding against the idle block
//   as the engine rendered it before its effects learnt to rest: the cleared block, the 64 voice
//   tests, the framework's filter and reverb on the silence and the master gain. Argument 0:
//   the engine has never sounded (or a sample folder was loaded since), so its effects rest;
//   argument 1: a hit rang out ten seconds before, and the reverb's ring still runs (it never
//   reaches exact zero; see BM_TailToExactZero).
// - BM_TailToExactZero: not a speed: how long after the input ends the framework's tone filter
//   and reverb give exactly zero, at 44.1, 48 and 96 kHz with the instrument's default settings,
//   in the engine's 512-frame blocks. Counters: the filter's milliseconds, the reverb's seconds
//   (-1: not within the ten minutes simulated), and the smallest peak of the reverb's output over a
//   block during the last simulated minute.

#include "BenchDemoFolder.h"
#include "JuceEffectsPeer.h"
#include "engine/InstrumentConstants.h"
#include "engine/VorluneEngine.h"
#include "engine/VorluneVoice.h"
#include "engine/effects/EffectsChain.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

namespace
{
constexpr int blockSize = 512;

/** Blocks rendered between two readings of the clock, whose own cost (a system call in a
    virtual machine, about a microsecond) would otherwise swamp a resting engine's block. */
constexpr int blocksPerTiming = 16;
const auto reverbAmount = (float) InstrumentConstants::defaultReverb;
const auto tone = (float) InstrumentConstants::defaultTone;

double threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}

using JuceEffects = JuceEffectsPeer;

/** Four seconds of struck tones: a hit every 60 ms on one of nine pitches, each a few decaying
    partials, summed as the voices' mix is (the same in every channel). */
std::vector<float> struckTones (double rate)
{
    std::vector<float> mix ((size_t) (4.0 * rate), 0.0f);
    juce::Random random (7);
    const double pitches[] = { 146.8, 220.0, 233.1, 261.6, 293.7, 329.6, 349.2, 392.0, 440.0 };

    for (int start = 0; start < (int) mix.size(); start += (int) (0.06 * rate))
    {
        const double pitch = pitches[random.nextInt (9)];
        const float velocity = 0.2f + 0.6f * random.nextFloat();
        const int length = juce::jmin ((int) mix.size() - start, (int) (1.5 * rate));
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double partials = std::sin (juce::MathConstants<double>::twoPi * pitch * t) + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * pitch * t) * std::exp (-3.0 * t) + 0.25 * std::sin (juce::MathConstants<double>::twoPi * 2.9 * pitch * t) * std::exp (-6.0 * t);
            mix[(size_t) (start + i)] += (float) (0.15 * velocity * partials * std::exp (-2.5 * t));
        }
    }
    return mix;
}

void fillFrom (juce::AudioBuffer<float>& buffer, const std::vector<float>& source, int& position)
{
    if (position + blockSize > (int) source.size())
        position = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, source.data() + position, blockSize);
    position += blockSize;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

static void BM_EffectsSideBySide (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto channels = (int) state.range (1);

    EffectsChain ours;
    ours.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels }, InstrumentConstants::reverbParameters (reverbAmount), reverbAmount, tone);
    JuceEffects theirs (rate, channels, blockSize);

    const auto input = struckTones (rate);
    std::vector<juce::AudioBuffer<float>> a ((size_t) blocksPerTiming, juce::AudioBuffer<float> (channels, blockSize));
    auto b = a;
    int position = 0;
    double oursNs = 0.0, theirsNs = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < blocksPerTiming; ++i)
        {
            fillFrom (a[(size_t) i], input, position);
            b[(size_t) i].makeCopyOf (a[(size_t) i], true);
        }

        const double t0 = threadCpuNanoseconds();
        for (auto& block : a)
            ours.process (block, 0, blockSize);
        const double t1 = threadCpuNanoseconds();
        for (auto& block : b)
            theirs.process (block);
        const double t2 = threadCpuNanoseconds();

        oursNs += t1 - t0;
        theirsNs += t2 - t1;
        for (int i = 0; i < blocksPerTiming; ++i)
        {
            if (!sameBits (a[(size_t) i], b[(size_t) i]))
            {
                state.SkipWithError ("the outputs differ");
                return;
            }
        }
    }

    const double blocks = (double) state.iterations() * blocksPerTiming;
    state.counters["ours_ns_per_block"] = oursNs / blocks;
    state.counters["juce_ns_per_block"] = theirsNs / blocks;
    state.counters["ratio_ours_to_juce"] = oursNs / theirsNs;
}
BENCHMARK (BM_EffectsSideBySide)
    ->Args ({ 48000, 2 })
    ->Args ({ 44100, 2 })
    ->Args ({ 96000, 2 })
    ->Args ({ 48000, 1 })
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (2.0);

static void BM_IdleBlockSideBySide (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const bool afterAHit = state.range (0) != 0;

    VorluneEngine engine;
    engine.prepare (rate, blockSize, 2);
    engine.setMasterVolume ((float) InstrumentConstants::defaultVolume);
    engine.setTone (tone);

    juce::AudioBuffer<float> ours (2, blockSize), before (2, blockSize);
    juce::MidiBuffer noMidi;

    if (afterAHit)
    {
        juce::String error;
        if (!BenchDemoFolder::get().ok || !engine.loadScale (BenchDemoFolder::get().folder, error))
        {
            state.SkipWithError ("the demo folder did not load");
            return;
        }
        engine.triggerNote (BenchDemoFolder::get().notes.front(), 0.9f);
    }

    // Ten seconds: the hit and its envelope end, the filter's history snaps to zero, and
    // the parameter glides are long over.
    for (int i = 0; i < (int) (10.0 * rate / blockSize); ++i)
        engine.render (ours, noMidi);

    // The idle block as it was: every block cleared, 64 voices tested, the framework's filter
    // and reverb over the silence, then the master gain.
    std::array<VorluneVoice, InstrumentConstants::numVoices> voices;
    JuceEffects effects (rate, 2, blockSize);
    const float masterGain = (float) InstrumentConstants::defaultVolume;
    int sounding = 0;

    const auto processedBefore = engine.getEffectsFramesProcessed();
    double oursNs = 0.0, beforeNs = 0.0;

    for (auto _ : state)
    {
        const double t0 = threadCpuNanoseconds();
        for (int i = 0; i < blocksPerTiming; ++i)
            engine.render (ours, noMidi);
        const double t1 = threadCpuNanoseconds();
        for (int i = 0; i < blocksPerTiming; ++i)
        {
            before.clear();
            for (const auto& voice : voices)
                sounding += voice.isActive() ? 1 : 0;
            effects.process (before);
            before.applyGain (masterGain);
        }
        const double t2 = threadCpuNanoseconds();

        oursNs += t1 - t0;
        beforeNs += t2 - t1;
        benchmark::DoNotOptimize (ours.getReadPointer (0));
        benchmark::DoNotOptimize (before.getReadPointer (0));
        benchmark::DoNotOptimize (sounding);
    }

    const double blocks = (double) state.iterations() * blocksPerTiming;
    state.counters["ours_ns_per_block"] = oursNs / blocks;
    state.counters["before_ns_per_block"] = beforeNs / blocks;
    state.counters["ratio_ours_to_before"] = oursNs / beforeNs;
    state.counters["effects_frames_per_block"] = (double) (engine.getEffectsFramesProcessed() - processedBefore) / blocks;
}
BENCHMARK (BM_IdleBlockSideBySide)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

static void BM_TailToExactZero (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const double noteSeconds = 2.0, silenceSeconds = 600.0;

    for (auto _ : state)
    {
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
        juce::dsp::Reverb reverb;
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };
        toneFilter.prepare (spec);
        reverb.prepare (spec);
        reverb.setParameters (InstrumentConstants::reverbParameters (reverbAmount));
        *toneFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (rate, InstrumentConstants::toneCutoffHz (tone, rate), InstrumentConstants::toneQ);

        // A struck tone (with a little noise) for two seconds, then exact silence. With a zero
        // input, a stage's history is zero exactly when its output is zero from then on.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (3);
        const long noteBlocks = (long) (noteSeconds * rate / blockSize);
        const long blocks = noteBlocks + (long) (silenceSeconds * rate / blockSize);
        const long lastMinute = blocks - (long) (60.0 * rate / blockSize);
        long lastFilterSound = -1, lastReverbSound = -1;
        float smallestPeak = std::numeric_limits<float>::max();

        for (long block = 0; block < blocks; ++block)
        {
            buffer.clear();
            if (block < noteBlocks)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const double t = (double) (block * blockSize + i) / rate;
                    const auto value = (float) (0.5 * std::exp (-2.0 * t) * (std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) + 0.3 * (random.nextDouble() - 0.5)));
                    buffer.setSample (0, i, value);
                    buffer.setSample (1, i, value);
                }
            }

            juce::dsp::AudioBlock<float> audioBlock (buffer);
            toneFilter.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
            if (buffer.findMinMax (0, 0, blockSize) != juce::Range<float>() || buffer.findMinMax (1, 0, blockSize) != juce::Range<float>())
                lastFilterSound = block;

            reverb.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
            const float peak = juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
            if (peak != 0.0f)
                lastReverbSound = block;
            if (block >= lastMinute)
                smallestPeak = juce::jmin (smallestPeak, peak);
        }

        const double blockSeconds = blockSize / rate;
        state.counters["filter_ms_to_exact_zero"] = 1000.0 * (double) (lastFilterSound + 1 - noteBlocks) * blockSeconds;
        state.counters["reverb_s_to_exact_zero"] = lastReverbSound == blocks - 1 ? -1.0 : (double) (lastReverbSound + 1 - noteBlocks) * blockSeconds;
        state.counters["reverb_smallest_block_peak_last_minute"] = smallestPeak;
    }
}
BENCHMARK (BM_TailToExactZero)->Arg (44100)->Arg (48000)->Arg (96000)->Iterations (1)->Unit (benchmark::kSecond);
