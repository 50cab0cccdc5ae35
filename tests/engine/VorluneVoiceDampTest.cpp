// A damped hit: a hand laid on a ringing note. How its fade is measured (the click it makes, or
// does not make), and that the voice renders it exactly as the plain per-frame loop does.

#include "ReferenceEngine.h"
#include "Rendering.h"
#include "ScaleFolders.h"
#include "engine/InstrumentConstants.h"
#include "engine/VorluneVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;

/** A steel drum's note, roughly: the fundamental, the octave and the compound fifth, decaying
    over a few seconds, starting at a phase away from zero. */
SampleManager::SampleData drumNote (double fundamental, int frames)
{
    return makeSample (1, frames, rate, [fundamental] (int, int i)
                       {
                           const double t = i / rate;
                           const double w = juce::MathConstants<double>::twoPi * fundamental * t;
                           return (float) (std::exp (-1.2 * t) * (0.55 * std::sin (w + 0.4) + 0.3 * std::sin (2.0 * w + 1.1) + 0.12 * std::sin (3.0 * w + 2.0))); });
}

/** Renders a voice on the sample (no detune: the position steps by exactly one frame) for the
    given frames, damping it at dampAt when that is not negative. */
std::vector<float> renderHit (const SampleManager::SampleData& sample, int frames, int dampAt, int fadeFrames)
{
    VorluneVoice voice;
    voice.start (&sample, 50, 1.0f, rate, 0.0f);
    std::vector<float> out ((size_t) frames, 0.0f);
    constexpr int block = 256;
    for (int start = 0; start < frames; start += block)
    {
        const int length = juce::jmin (block, frames - start);
        if (dampAt >= start && dampAt < start + length)
        {
            voice.renderMono (out.data() + start, dampAt - start);
            voice.damp (fadeFrames);
            voice.renderMono (out.data() + dampAt, start + length - dampAt);
        }
        else
        {
            voice.renderMono (out.data() + start, length);
        }
    }
    return out;
}

/** The largest step between neighbouring frames in [from, to). */
float largestStep (const std::vector<float>& signal, int from, int to)
{
    float largest = 0.0f;
    for (int i = juce::jmax (1, from); i < to; ++i)
        largest = juce::jmax (largest, std::abs (signal[(size_t) i] - signal[(size_t) i - 1]));
    return largest;
}

/** Energy per frequency of a Hann-windowed stretch of 16384 frames centred on a frame. */
std::vector<double> powerSpectrum (const std::vector<float>& signal, int centre)
{
    constexpr int order = 14, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size);
        data[(size_t) i] = (float) (window * signal[(size_t) (centre - size / 2 + i)]);
    }
    fft.performRealOnlyForwardTransform (data.data(), true);

    std::vector<double> power (size / 2);
    for (int bin = 0; bin < size / 2; ++bin)
        power[(size_t) bin] = juce::square ((double) data[(size_t) bin * 2]) + juce::square ((double) data[(size_t) bin * 2 + 1]);
    return power;
}

/** The energy a signal has at and above a frequency, relative to the whole energy of another
    (the undamped note), in dB. */
double energyAboveDb (const std::vector<double>& power, const std::vector<double>& reference, double frequency)
{
    double above = 0.0, whole = 0.0;
    for (size_t bin = 0; bin < power.size(); ++bin)
    {
        whole += reference[bin];
        if ((double) bin * rate / (double) (2 * power.size()) >= frequency)
            above += power[bin];
    }
    return 10.0 * std::log10 (juce::jmax (above, 1.0e-30) / whole);
}

struct ClickRow
{
    const char* name;
    double fundamental;
    double fadeMilliseconds;
};

void PrintTo (const ClickRow& row, std::ostream* os)
{
    *os << row.name;
}

class DampClick : public testing::TestWithParam<ClickRow>
{
};
} // namespace

// The click of a damp, for several fade lengths and two notes low on the drum: the largest step
// between neighbouring frames against the undamped note's own, and the splatter, the energy the
// fade scatters well above the note's partials (from eight times the fundamental up), relative
// to the note's energy. The voice's half cosine is measured; a straight fade of the same length,
// applied to the undamped note, is measured beside it. A cut in one frame must show as a click,
// so that the measures are seen to tell; every fade of 20 ms or more must be clean.
TEST_P (DampClick, MeasuredAgainstTheUndampedNote)
{
    const auto& row = GetParam();
    const int dampAt = 36000; // 0.75 s in: well into the sustain
    const int frames = dampAt + 20000;
    const auto fadeFrames = juce::jmax (1, (int) std::lround (row.fadeMilliseconds * rate / 1000.0));
    const auto sample = drumNote (row.fundamental, frames + 10);

    const auto undamped = renderHit (sample, frames, -1, 0);
    const auto damped = renderHit (sample, frames, dampAt, fadeFrames);

    std::vector<float> straight (undamped);
    for (int i = dampAt; i < frames; ++i)
        straight[(size_t) i] *= (float) juce::jmax (0.0, 1.0 - (double) (i - dampAt + 1) / fadeFrames);

    // Until the damp nothing changes; from the fade's end on the voice adds nothing.
    for (int i = 0; i < dampAt; ++i)
        ASSERT_EQ (damped[(size_t) i], undamped[(size_t) i]) << "frame " << i;
    for (int i = dampAt + fadeFrames - 1; i < frames; ++i)
        ASSERT_EQ (damped[(size_t) i], 0.0f) << "frame " << i;

    // The note's own largest step, over a tenth of a second before the damp and the fade's
    // stretch, against the largest step from the damp on.
    const int stretchEnd = dampAt + fadeFrames + 100;
    const auto ownStep = largestStep (undamped, dampAt - 4800, stretchEnd);
    const auto stepRatio = largestStep (damped, dampAt, stretchEnd) / ownStep;
    const auto straightStepRatio = largestStep (straight, dampAt, stretchEnd) / ownStep;

    const auto reference = powerSpectrum (undamped, dampAt);
    const auto splatterDb = energyAboveDb (powerSpectrum (damped, dampAt), reference, 8.0 * row.fundamental);
    const auto straightSplatterDb = energyAboveDb (powerSpectrum (straight, dampAt), reference, 8.0 * row.fundamental);
    const auto floorDb = energyAboveDb (reference, reference, 8.0 * row.fundamental);

    std::cout << juce::String (row.fundamental, 1) << " Hz, fade " << juce::String (row.fadeMilliseconds, 2) << " ms: step "
              << juce::String (stepRatio, 3) << " of the note's own (straight fade " << juce::String (straightStepRatio, 3)
              << "), splatter " << juce::String (splatterDb, 1) << " dB (straight fade " << juce::String (straightSplatterDb, 1)
              << " dB, undamped " << juce::String (floorDb, 1) << " dB)\n";
    RecordProperty ("stepRatio", juce::String (stepRatio, 4).toStdString());
    RecordProperty ("splatterDb", juce::String (splatterDb, 1).toStdString());

    if (fadeFrames == 1)
    {
        EXPECT_GT (stepRatio, 1.5f) << "a cut in one frame must show as a click";
        EXPECT_GT (splatterDb, -75.0);
    }
    if (row.fadeMilliseconds >= 20.0)
    {
        EXPECT_LE (stepRatio, 1.0f);
        EXPECT_LT (splatterDb, -96.0) << "below the noise of 16 bits";
        EXPECT_LT (splatterDb, straightSplatterDb - 10.0) << "half a cosine is clearly cleaner than a straight fade";
    }
    if (fadeFrames == InstrumentConstants::dampFrames (rate))
    {
        EXPECT_LT (splatterDb, -106.0) << "the instrument's fade keeps 10 dB below the noise of 16 bits";
    }
}

INSTANTIATE_TEST_SUITE_P (
    VorluneVoice, DampClick,
    testing::Values (ClickRow { "A2cutInOneFrame", 110.0, 1000.0 / rate },
                     ClickRow { "A2fade2ms", 110.0, 2.0 },
                     ClickRow { "A2fade5ms", 110.0, 5.0 },
                     ClickRow { "A2fade10ms", 110.0, 10.0 },
                     ClickRow { "A2fade20ms", 110.0, 20.0 },
                     ClickRow { "A2fade30ms", 110.0, 30.0 },
                     ClickRow { "A2fade40ms", 110.0, 40.0 },
                     ClickRow { "A2fade60ms", 110.0, 60.0 },
                     ClickRow { "D3cutInOneFrame", 146.83, 1000.0 / rate },
                     ClickRow { "D3fade5ms", 146.83, 5.0 },
                     ClickRow { "D3fade10ms", 146.83, 10.0 },
                     ClickRow { "D3fade20ms", 146.83, 20.0 },
                     ClickRow { "D3fade30ms", 146.83, 30.0 },
                     ClickRow { "D3fade60ms", 146.83, 60.0 }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (VorluneVoice, TheChosenFadeLiesWithinAHandsTimeAndFallsSixtyDecibelsBeforeItsEnd)
{
    const auto frames = InstrumentConstants::dampFrames (rate);
    EXPECT_GE (frames, (int) (0.02 * rate));
    EXPECT_LE (frames, (int) (0.06 * rate));
    EXPECT_EQ (frames, (int) std::lround (InstrumentConstants::dampSeconds * rate));

    // Falling all the way, never rising; 60 dB down before the last 2 % of the fade.
    float previous = 1.0f;
    for (int j = 1; j <= frames; ++j)
    {
        const auto level = VorluneVoice::dampLevel (j, frames);
        ASSERT_LE (level, previous) << j;
        previous = level;
    }
    EXPECT_LT (VorluneVoice::dampLevel (frames - frames / 50, frames), 0.001f);
    EXPECT_EQ (VorluneVoice::dampLevel (frames, frames), 0.0f);
    EXPECT_EQ (VorluneVoice::dampLevel (1, 1), 0.0f);

    for (const double deviceRate : { 8000.0, 44100.0, 96000.0, 384000.0 })
        EXPECT_EQ (InstrumentConstants::dampFrames (deviceRate), (int) std::lround (InstrumentConstants::dampSeconds * deviceRate)) << deviceRate;
    EXPECT_EQ (InstrumentConstants::dampFrames (0.0), 1);
    EXPECT_EQ (InstrumentConstants::dampFrames (std::nan ("")), 1);
}

//==============================================================================
// Against the plain per-frame loop: a damp at any moment of a hit, over any blocks.

struct DampGoldenCase
{
    const char* name;
    int numChannels;
    int length;
    double sampleRate;
    double deviceRate;
    int blockSize;
    int dampAtFrame;
    int fadeFrames;
    int restartAtFrame; // -1: no restart
};

void PrintTo (const DampGoldenCase& row, std::ostream* os)
{
    *os << row.name;
}

class DampMatchesThePlainLoop : public testing::TestWithParam<DampGoldenCase>
{
};

TEST_P (DampMatchesThePlainLoop, SampleForSample)
{
    const auto& row = GetParam();
    juce::Random values (row.length);
    const auto sample = makeSample (row.numChannels, row.length, row.sampleRate, [&] (int, int)
                                    { return values.nextFloat() * 2.0f - 1.0f; });

    VorluneVoice voice;
    ReferenceVoice reference;
    const auto startBoth = [&] (juce::int64 seed)
    {
        seedDetune (seed);
        voice.start (&sample, 60, 0.8f, row.deviceRate, 0.06f);
        seedDetune (seed);
        reference.start (&sample, 0.8f, row.deviceRate, 0.06f, 1.0, 60);
    };
    startBoth (7);

    bool damped = false, restarted = false;
    int frame = 0;
    for (; (reference.isActive() || !damped) && frame < 1000000;)
    {
        // Blocks end where the damp or the restart falls, as the engine's parts do.
        int n = row.blockSize;
        for (const int event : { row.dampAtFrame, row.restartAtFrame })
            if (event > frame && event < frame + n)
                n = event - frame;

        if (!damped && frame == row.dampAtFrame)
        {
            voice.damp (row.fadeFrames);
            reference.damp (row.fadeFrames);
            damped = true;
        }
        if (!restarted && row.restartAtFrame >= 0 && frame == row.restartAtFrame)
        {
            startBoth (9);
            restarted = true;
        }

        juce::AudioBuffer<float> expected (1, n), actual (1, n);
        expected.clear();
        actual.clear();
        reference.render (expected, 0, n);
        voice.renderMono (actual.getWritePointer (0), n);
        ASSERT_EQ (firstDifference (actual, expected), -1) << "block at frame " << frame;
        ASSERT_EQ (voice.isActive(), reference.isActive()) << "after the block at frame " << frame;
        frame += n;
    }

    EXPECT_FALSE (voice.isActive());
    if (row.restartAtFrame < 0)
    {
        EXPECT_LE (frame, row.dampAtFrame + row.fadeFrames + row.blockSize) << "the voice is free once its fade is done";
    }
}

INSTANTIATE_TEST_SUITE_P (
    VorluneVoice, DampMatchesThePlainLoop,
    testing::Values (
        DampGoldenCase { "inTheSustain", 2, 300000, 44100.0, 48000.0, 512, 30000, 1440, -1 },
        DampGoldenCase { "inTheAttack", 1, 20000, 48000.0, 48000.0, 64, 20, 1440, -1 },
        DampGoldenCase { "inTheDecay", 2, 20000, 48000.0, 44100.0, 333, 500, 1323, -1 },
        DampGoldenCase { "atTheFirstFrame", 1, 20000, 48000.0, 48000.0, 7, 0, 1440, -1 },
        DampGoldenCase { "whileTheSampleEndsDuringTheFade", 2, 3000, 48000.0, 48000.0, 256, 2500, 1440, -1 },
        DampGoldenCase { "inTheReleaseAfterTheSamplesEnd", 1, 3000, 48000.0, 48000.0, 512, 30000, 1440, -1 },
        DampGoldenCase { "threeChannels", 3, 30000, 44100.0, 48000.0, 129, 12000, 1440, -1 },
        DampGoldenCase { "oneFrameFade", 1, 20000, 48000.0, 48000.0, 512, 5000, 1, -1 },
        DampGoldenCase { "restartedWhileFading", 2, 20000, 48000.0, 48000.0, 100, 5000, 1440, 5500 },
        DampGoldenCase { "lowRate", 2, 8000, 44100.0, 8000.0, 64, 4000, 240, -1 }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (VorluneVoice, ADampOnAFreeOrFadingVoiceChangesNothing)
{
    const auto sample = makeSample (1, 48000, rate, [] (int, int)
                                    { return 0.5f; });

    VorluneVoice free;
    free.damp (100);
    EXPECT_FALSE (free.isDamped());
    EXPECT_FALSE (free.isActive());

    // A second damp keeps the first fade: the voice is free 100 frames after the first.
    VorluneVoice fading;
    fading.start (&sample, 60, 1.0f, rate, 0.0f);
    std::vector<float> out (4096, 0.0f);
    fading.renderMono (out.data(), 2000);
    fading.damp (100);
    fading.renderMono (out.data(), 50);
    fading.damp (1000);
    fading.renderMono (out.data() + 50, 49);
    EXPECT_TRUE (fading.isActive());
    fading.renderMono (out.data() + 99, 1);
    EXPECT_FALSE (fading.isActive());

    // A new hit on the voice is not damped.
    fading.start (&sample, 60, 1.0f, rate, 0.0f);
    EXPECT_FALSE (fading.isDamped());
    fading.renderMono (out.data(), 4096);
    EXPECT_TRUE (fading.isActive());
}
