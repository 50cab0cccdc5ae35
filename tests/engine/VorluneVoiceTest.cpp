#include "engine/VorluneVoice.h"
#include "ReferenceEngine.h"
#include "Rendering.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/InstrumentConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double deviceRate = 48000.0;

/** The voice's envelope as juce::ADSR computes it, for expected values. */
juce::ADSR makeJuceEnvelope (double rate)
{
    juce::ADSR adsr;
    adsr.setSampleRate (rate);
    adsr.setParameters (InstrumentConstants::envelopeParameters());
    return adsr;
}

/** Renders numFrames frames of a voice into a cleared mono block, as the engine does. */
juce::AudioBuffer<float> renderVoice (VorluneVoice& voice, int numFrames)
{
    juce::AudioBuffer<float> out (1, numFrames);
    out.clear();
    voice.renderMono (out.getWritePointer (0), numFrames);
    return out;
}
} // namespace

//==============================================================================
// Runs of repeated additions: every planned value must be the one the chain of rounded
// additions gives, for positions (double) and levels (float), rising and falling.

template <typename Float>
void checkPlannedRunsAgainstTheChain (int minExponent, int maxExponent)
{
    juce::Random random (42);
    int longRuns = 0, ties = 0;

    for (int trial = 0; trial < 20000; ++trial)
    {
        const int exponent = minExponent + random.nextInt (maxExponent - minExponent + 1);
        Float x = (Float) std::ldexp (1.0 + random.nextDouble(), exponent);
        if (trial % 10 == 1)
            x = (Float) std::ldexp (1.0, exponent); // at the bottom of a binade
        if (trial % 10 == 2)
            x = std::nextafter ((Float) std::ldexp (1.0, exponent), Float (0)); // at the top

        int xExponent = 0;
        std::frexp (x, &xExponent);
        const Float ulp = std::ldexp (Float (1), xExponent - std::numeric_limits<Float>::digits);

        Float step = (Float) std::ldexp (0.5 + random.nextDouble(), exponent - 1 - random.nextInt (30));
        const bool tie = trial % 7 == 3;
        if (tie)
            step = ((Float) random.nextInt (1 << 20) + Float (0.5)) * ulp;
        if (random.nextBool())
            step = -step;

        const auto run = ExactAdditionRun::plan (x, step, 300);
        if (tie)
        {
            EXPECT_EQ (run.steps, 0) << x << " + " << step;
            ++ties;
        }

        Float chained = x;
        for (int j = 1; j <= run.steps; ++j)
        {
            chained = chained + step;
            const Float planned = std::ldexp ((Float) (run.start + j * run.stride), run.ulpExponent);
            ASSERT_EQ (chained, planned) << "x " << x << " step " << step << " j " << j;
        }

        if (run.steps >= 100)
            ++longRuns;
    }

    EXPECT_GT (longRuns, 2000); // the runs are not trivially short
    EXPECT_GT (ties, 1000);
}

TEST (ExactAdditionRun, PositionsFollowTheChainOfDoubleAdditions)
{
    checkPlannedRunsAgainstTheChain<double> (-12, 31);
}

TEST (ExactAdditionRun, LevelsFollowTheChainOfFloatAdditions)
{
    checkPlannedRunsAgainstTheChain<float> (-24, 2);
}

TEST (ExactAdditionRun, NoRunFromZeroSubnormalsOrNonNumbers)
{
    for (const double x : { 0.0, -1.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity() })
        EXPECT_EQ (ExactAdditionRun::plan (x, 1.0, 100).steps, 0) << x;

    EXPECT_EQ (ExactAdditionRun::plan (10.0, std::numeric_limits<double>::quiet_NaN(), 100).steps, 0);
    EXPECT_EQ (ExactAdditionRun::plan (10.0, 1.0e300, 100).steps, 0);
    EXPECT_EQ (ExactAdditionRun::plan (10.0, 0.001, 0).steps, 0);
}

//==============================================================================
// The envelope is a copy of juce::ADSR's arithmetic: every level must be juce::ADSR's level.

struct EnvelopeScript
{
    const char* name;
    juce::ADSR::Parameters parameters;
    int framesBeforeRelease;
    int restartAfterReleaseFrames; // -1: no restart
};

void PrintTo (const EnvelopeScript& script, std::ostream* os)
{
    *os << script.name;
}

class EnvelopeMatchesJuce : public testing::TestWithParam<EnvelopeScript>
{
};

TEST_P (EnvelopeMatchesJuce, LevelForLevelAtEveryRate)
{
    const auto& script = GetParam();

    for (const double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        juce::ADSR expected;
        VorluneVoice::Envelope actual;

        const auto startBoth = [&]
        {
            expected.setSampleRate (rate);
            expected.setParameters (script.parameters);
            expected.noteOn();
            actual.setSampleRate (rate);
            actual.setParameters (script.parameters);
            actual.noteOn();
        };

        const auto stepBoth = [&] (int frames)
        {
            for (int i = 0; i < frames; ++i)
            {
                ASSERT_EQ (actual.getNextSample(), expected.getNextSample()) << "frame " << i;
                ASSERT_EQ (actual.isActive(), expected.isActive()) << "frame " << i;
            }
        };

        startBoth();
        stepBoth (script.framesBeforeRelease);
        expected.noteOff();
        actual.noteOff();

        if (script.restartAfterReleaseFrames >= 0)
        {
            stepBoth (script.restartAfterReleaseFrames);
            startBoth();
            stepBoth (script.framesBeforeRelease);
            expected.noteOff();
            actual.noteOff();
        }

        for (int i = 0; i < 400000 && expected.isActive(); ++i)
            stepBoth (1);

        EXPECT_FALSE (actual.isActive());
    }
}

INSTANTIATE_TEST_SUITE_P (
    VorluneVoice, EnvelopeMatchesJuce,
    testing::Values (EnvelopeScript { "releasedInSustain", { 0.001f, 0.02f, 0.9f, 1.8f }, 5000, -1 },
                     EnvelopeScript { "releasedInAttack", { 0.001f, 0.02f, 0.9f, 1.8f }, 3, -1 },
                     EnvelopeScript { "releasedInDecay", { 0.001f, 0.02f, 0.9f, 1.8f }, 200, -1 },
                     EnvelopeScript { "releasedAtOnce", { 0.001f, 0.02f, 0.9f, 1.8f }, 0, -1 },
                     EnvelopeScript { "restartedWhileReleasing", { 0.001f, 0.02f, 0.9f, 1.8f }, 3000, 700 },
                     EnvelopeScript { "noAttack", { 0.0f, 0.02f, 0.9f, 1.8f }, 100, 10 },
                     EnvelopeScript { "noAttackNoDecay", { 0.0f, 0.0f, 0.7f, 0.5f }, 100, 10 },
                     EnvelopeScript { "noRelease", { 0.001f, 0.02f, 0.9f, 0.0f }, 100, -1 }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
// Hand-computed renders of short cases.

TEST (VorluneVoice, MonoSampleAtTheDeviceRateGivesSampleTimesEnvelope)
{
    constexpr int length = 3000;
    const auto sample = makeSample (1, length, deviceRate, [] (int, int i)
                                    { return std::sin (0.01f * (float) i) * 0.8f; });

    VorluneVoice voice;
    voice.start (&sample, 62, 1.0f, deviceRate, 0.0f); // width 0: the increment is exactly 1
    const auto out = renderVoice (voice, length + 10);

    auto adsr = makeJuceEnvelope (deviceRate);
    adsr.noteOn();
    for (int i = 0; i < length; ++i)
    {
        if (i == length - 1) // the read index reaches the last frame: released before this frame
            adsr.noteOff();
        const float expected = (adsr.getNextSample() * 1.0f) * sample.buffer.getSample (0, i);
        ASSERT_EQ (out.getSample (0, i), expected) << "frame " << i;
    }

    // The envelope's shape at 48 kHz: steps of 1/48 up to 1.0 within the 1 ms attack, then
    // steps of 0.1 / 960 down to 0.9.
    auto shape = makeJuceEnvelope (deviceRate);
    shape.noteOn();
    EXPECT_EQ (shape.getNextSample(), (float) (1.0f / (0.001f * deviceRate)));
    int attackFrames = 1;
    while (shape.getNextSample() < 1.0f)
        ++attackFrames;
    EXPECT_NEAR (attackFrames, 48, 1);
    EXPECT_EQ (shape.getNextSample(), 1.0f - (float) ((1.0f - 0.9f) / (0.02f * deviceRate)));
    for (int i = 0; i < 2000; ++i)
        shape.getNextSample();
    EXPECT_EQ (shape.getNextSample(), 0.9f);
    EXPECT_TRUE (voice.isActive()); // releasing for 1.8 s
}

struct ChannelCase
{
    std::vector<float> frameValues; // one value per channel, the same at every frame
    float expectedMono;
};

class StereoAveraging : public testing::TestWithParam<ChannelCase>
{
};

TEST_P (StereoAveraging, TheVoiceAddsTheChannelAverageTimesEnvelopeAndGain)
{
    const auto& row = GetParam();
    const auto sample = makeSample ((int) row.frameValues.size(), 4000, deviceRate,
                                    [&] (int c, int)
                                    { return row.frameValues[(size_t) c]; });
    constexpr float velocity = 0.7f;

    VorluneVoice voice;
    voice.start (&sample, 60, velocity, deviceRate, 0.0f);
    const auto out = renderVoice (voice, 2000);

    auto adsr = makeJuceEnvelope (deviceRate);
    adsr.noteOn();
    for (int i = 0; i < 2000; ++i)
    {
        const float expected = (adsr.getNextSample() * velocity) * row.expectedMono;
        ASSERT_EQ (out.getSample (0, i), expected) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (VorluneVoice, StereoAveraging,
                          testing::Values (ChannelCase { { 0.5f, -0.5f }, 0.0f },
                                           ChannelCase { { 0.5f, 0.3f }, 0.4f },
                                           ChannelCase { { 0.25f }, 0.25f },
                                           ChannelCase { { 0.3f, 0.6f, 0.9f }, ((0.3f + 0.6f) + 0.9f) / 3.0f },
                                           ChannelCase { {}, 0.0f }));

TEST (VorluneVoice, OneFrameSampleOnASilentVoiceIsReleasedAtLevelZeroAndFreesAfterOneFrame)
{
    const auto sample = makeSample (1, 1, deviceRate, [] (int, int)
                                    { return 0.75f; });

    VorluneVoice voice;
    voice.start (&sample, 60, 1.0f, deviceRate, 0.0f);
    EXPECT_TRUE (voice.isActive());

    std::vector<float> out (8, 5.0f); // other voices' sound
    voice.renderMono (out.data(), 8);
    EXPECT_FALSE (voice.isActive());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out[(size_t) i], 5.0f) << i; // frame 0 added exactly 0
}

TEST (VorluneVoice, OneFrameSampleOnASoundingVoiceFadesItsFrameOutOverTheRelease)
{
    const auto longSample = makeSample (1, 48000, deviceRate, [] (int, int)
                                        { return 0.2f; });
    const auto oneFrame = makeSample (1, 1, deviceRate, [] (int, int)
                                      { return 0.5f; });

    VorluneVoice voice;
    voice.start (&longSample, 60, 1.0f, deviceRate, 0.0f);
    renderVoice (voice, 4800); // well into the sustain at 0.9

    voice.start (&oneFrame, 60, 0.8f, deviceRate, 0.0f);
    const auto out = renderVoice (voice, 90000);
    EXPECT_FALSE (voice.isActive());

    // Released at the first frame from 0.9: the level falls by 0.9 / (1.8 × rate) per frame.
    const float releaseRate = (float) (0.9f / (1.8f * deviceRate));
    EXPECT_EQ (out.getSample (0, 0), ((0.9f - releaseRate) * 0.8f) * 0.5f);

    // The voice is free after the frames juce::ADSR's release takes from 0.9: about 1.8 s (a
    // little less, since the float steps are rounded).
    auto adsr = makeJuceEnvelope (deviceRate);
    adsr.noteOn();
    for (int i = 0; i < 4800; ++i)
        adsr.getNextSample();
    adsr.noteOff();
    int releaseFrames = 0;
    while (adsr.getNextSample() > 0.0f)
        ++releaseFrames;

    int soundingFrames = 0;
    while (soundingFrames < out.getNumSamples() && out.getSample (0, soundingFrames) > 0.0f)
        ++soundingFrames;
    EXPECT_EQ (soundingFrames, releaseFrames);
    EXPECT_NEAR (soundingFrames, 1.8 * deviceRate, 0.002 * 1.8 * deviceRate);
}

TEST (VorluneVoice, RestartWhileSoundingRisesFromTheCurrentLevelWithoutADrop)
{
    const auto sample = makeSample (1, 48000, deviceRate, [] (int, int)
                                    { return 1.0f; });

    VorluneVoice voice;
    voice.start (&sample, 60, 1.0f, deviceRate, 0.0f);
    renderVoice (voice, 4800);

    voice.start (&sample, 60, 1.0f, deviceRate, 0.0f);
    const auto out = renderVoice (voice, 2000);

    const float attackRate = (float) (1.0f / (0.001f * deviceRate));
    EXPECT_EQ (out.getSample (0, 0), 0.9f + attackRate);
    EXPECT_EQ (out.getSample (0, 4), 1.0f); // 0.9 plus five steps of 1/48 passes 1.0
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_GE (out.getSample (0, i), 0.9f) << "frame " << i;
}

TEST (VorluneVoice, ReleaseEndingMidBlockWritesNothingAfterItsEnd)
{
    const auto sample = makeSample (1, 100, deviceRate, [] (int, int)
                                    { return 1.0f; });
    constexpr float marker = 7.0f;

    VorluneVoice voice;
    voice.start (&sample, 60, 1.0f, deviceRate, 0.0f);

    // Where juce::ADSR says the release ends: frame 99 releases, and the level reaches 0 later.
    auto adsr = makeJuceEnvelope (deviceRate);
    adsr.noteOn();
    int lastSounding = 0;
    for (int i = 0; adsr.isActive(); ++i)
    {
        if (i == 99)
            adsr.noteOff();
        adsr.getNextSample();
        lastSounding = i;
    }

    constexpr int blockSize = 1000;
    ASSERT_NE ((lastSounding + 1) % blockSize, 0) << "the release must end inside a block";

    std::vector<float> out ((size_t) blockSize);
    int blockStart = 0;
    for (; voice.isActive(); blockStart += blockSize)
    {
        std::fill (out.begin(), out.end(), marker);
        voice.renderMono (out.data(), blockSize);
    }

    const int endInBlock = lastSounding - (blockStart - blockSize); // the last frame written
    ASSERT_GE (endInBlock, 0);
    ASSERT_LT (endInBlock, blockSize - 1);
    EXPECT_EQ (out[(size_t) endInBlock], marker + 0.0f); // the release's last level is 0
    for (int i = endInBlock + 1; i < blockSize; ++i)
        ASSERT_EQ (out[(size_t) i], marker) << "frame " << i;
    EXPECT_NE (out[(size_t) endInBlock - 1], marker); // still sounding just before
}

TEST (VorluneVoice, FreeStoppedAndEmptyVoicesAddNothing)
{
    const auto sample = makeSample (2, 4000, deviceRate, [] (int, int)
                                    { return 0.5f; });
    const auto empty = makeSample (2, 0, deviceRate, [] (int, int)
                                   { return 0.0f; });

    VorluneVoice fresh;
    EXPECT_FALSE (fresh.isActive());
    EXPECT_TRUE (isSilent (renderVoice (fresh, 256)));

    VorluneVoice stopped;
    stopped.start (&sample, 60, 1.0f, deviceRate, 0.06f);
    renderVoice (stopped, 256);
    stopped.stop();
    EXPECT_FALSE (stopped.isActive());
    EXPECT_TRUE (isSilent (renderVoice (stopped, 256)));

    // A sample without frames: the hit is silent and the voice free at once, whether it was
    // free or sounding before.
    VorluneVoice emptyHit;
    emptyHit.start (&empty, 60, 1.0f, deviceRate, 0.06f);
    EXPECT_FALSE (emptyHit.isActive());
    emptyHit.start (&sample, 60, 1.0f, deviceRate, 0.06f);
    renderVoice (emptyHit, 256);
    emptyHit.start (&empty, 60, 1.0f, deviceRate, 0.06f);
    EXPECT_FALSE (emptyHit.isActive());
    EXPECT_TRUE (isSilent (renderVoice (emptyHit, 256)));
}

TEST (VorluneVoice, DetuneStaysWithinThreeCentsAndTheGainNeverVaries)
{
    // A constant sample recorded at 44.1 kHz: the release starts when the position reaches the
    // last frame, after (length - 1) / increment frames, so the hit's length shows the increment.
    constexpr int length = 60000;
    const auto sample = makeSample (1, length, 44100.0, [] (int, int)
                                    { return 1.0f; });
    const double ratio = 44100.0 / deviceRate;
    const double lowest = ratio * std::pow (2.0, -0.03 / 12.0);
    const double highest = ratio * std::pow (2.0, 0.03 / 12.0);
    const double shortest = (length - 1) / highest;
    const double longest = (length - 1) / lowest;
    constexpr float velocity = 0.6f;

    double minFrames = 1.0e9, maxFrames = 0.0;
    for (int seed = 1; seed <= 40; ++seed)
    {
        seedDetune (seed);
        VorluneVoice voice;
        voice.start (&sample, 60, velocity, deviceRate, 0.06f);
        const auto out = renderVoice (voice, (int) longest + 100);

        int releaseFrame = 2000; // past the attack and decay
        while (out.getSample (0, releaseFrame) == 0.9f * velocity)
            ++releaseFrame;

        EXPECT_GE (releaseFrame, std::floor (shortest)) << "seed " << seed;
        EXPECT_LE (releaseFrame, std::ceil (longest)) << "seed " << seed;
        minFrames = juce::jmin (minFrames, (double) releaseFrame);
        maxFrames = juce::jmax (maxFrames, (double) releaseFrame);
    }

    // Forty draws spread over most of the span.
    EXPECT_GT (maxFrames - minFrames, 0.7 * (longest - shortest));
}

//==============================================================================
// Against the plain per-frame loop: the same floats, whatever the run-wise rendering does.

struct GoldenCase
{
    const char* name;
    int numChannels;
    int length;
    double sampleRate;
    double deviceRate;
    float width;
    float velocity;
    bool silentTail;             // the last frame is 0
    std::vector<int> blockSizes; // used in turn
    int restartAtFrame;          // -1: no restart
    double pitchRatio = 1.0;     // a tuning or a filled note's repitch on top of the detune
};

void PrintTo (const GoldenCase& row, std::ostream* os)
{
    *os << row.name;
}

class MatchesThePlainLoop : public testing::TestWithParam<GoldenCase>
{
protected:
    void playsAsThePlainLoop (const GoldenCase& row, SampleBuffer::Encoding encoding);
};

// Each row plays a sample kept in each encoding: floats, and the integers of 16-bit and 24-bit
// files (their lowest and highest values among them), which the voice turns into floats as it
// reads them, in runs of vectors as much as frame by frame.
TEST_P (MatchesThePlainLoop, SampleForSampleIntoClearedAndFilledBlocks)
{
    for (const auto encoding : { SampleBuffer::Encoding::float32, SampleBuffer::Encoding::int16, SampleBuffer::Encoding::int24 })
    {
        SCOPED_TRACE ("encoding " + std::to_string ((int) encoding));
        playsAsThePlainLoop (GetParam(), encoding);
        if (HasFatalFailure())
            return;
    }

    // 24-bit values read as on a processor without SSSE3.
    SCOPED_TRACE ("24-bit values without the byte shuffle");
    VorluneVoice::useByteShuffle (false);
    playsAsThePlainLoop (GetParam(), SampleBuffer::Encoding::int24);
    VorluneVoice::useByteShuffle (true);
}

void MatchesThePlainLoop::playsAsThePlainLoop (const GoldenCase& row, SampleBuffer::Encoding encoding)
{
    juce::Random values (row.length);
    const auto sample = makeSample (
        row.numChannels, row.length, row.sampleRate, [&] (int, int i)
        {
                                        if (row.silentTail && i == row.length - 1)
                                            return 0.0f;
                                        if (i % 97 == 5)
                                            return -1.0f; // full scale, both ways
                                        if (i % 89 == 7)
                                            return 1.0f;
                                        return values.nextFloat() * 2.0f - 1.0f; },
        encoding);
    const auto second = makeSample (
        2, 5000, 44100.0, [] (int c, int i)
        { return c == 0 ? 0.25f : (float) (i % 7) * 0.01f; },
        encoding);

    // Into a cleared block, as the first voice of the engine's mix, and into a block that holds
    // other voices' sound already; each against the plain loop doing the same.
    VorluneVoice intoCleared, intoFilled;
    ReferenceVoice reference, referenceIntoFilled;
    const auto startAll = [&] (const SampleManager::SampleData* s, juce::int64 seed)
    {
        for (auto* voice : { &intoCleared, &intoFilled })
        {
            seedDetune (seed);
            voice->start (s, 60, row.velocity, row.deviceRate, row.width, juce::Random::getSystemRandom(), row.pitchRatio);
        }
        for (auto* voice : { &reference, &referenceIntoFilled })
        {
            seedDetune (seed);
            voice->start (s, row.velocity, row.deviceRate, row.width, row.pitchRatio);
        }
    };

    startAll (&sample, 17);
    juce::Random prefill (3);
    int frame = 0;
    bool restarted = false;

    for (size_t block = 0; reference.isActive() && frame < 1000000; ++block)
    {
        if (!restarted && row.restartAtFrame >= 0 && frame >= row.restartAtFrame)
        {
            startAll (&second, 99);
            restarted = true;
        }

        const int n = row.blockSizes[block % row.blockSizes.size()];
        juce::AudioBuffer<float> expected (1, n), actual (1, n);
        expected.clear();
        actual.clear();
        reference.render (expected, 0, n);
        intoCleared.renderMono (actual.getWritePointer (0), n);
        ASSERT_EQ (firstDifference (actual, expected), -1) << "cleared block at frame " << frame;

        juce::AudioBuffer<float> expectedFilled (1, n), actualFilled (1, n);
        for (int i = 0; i < n; ++i)
            expectedFilled.setSample (0, i, prefill.nextFloat() - 0.5f);
        actualFilled.makeCopyOf (expectedFilled);
        referenceIntoFilled.render (expectedFilled, 0, n);
        intoFilled.renderMono (actualFilled.getWritePointer (0), n);
        ASSERT_EQ (firstDifference (actualFilled, expectedFilled), -1) << "filled block at frame " << frame;

        ASSERT_EQ (intoCleared.isActive(), reference.isActive());
        ASSERT_EQ (intoFilled.isActive(), reference.isActive());
        frame += n;
    }

    EXPECT_FALSE (reference.isActive()) << "the hit should have ended";
}

INSTANTIATE_TEST_SUITE_P (
    VorluneVoice, MatchesThePlainLoop,
    testing::Values (
        GoldenCase { "monoAtDeviceRate", 1, 20000, 48000.0, 48000.0, 0.0f, 1.0f, false, { 512 }, -1 },
        GoldenCase { "stereoSlower", 2, 300000, 44100.0, 48000.0, 0.06f, 0.8f, false, { 512 }, -1 },
        GoldenCase { "stereoFaster", 2, 150000, 48000.0, 44100.0, 0.06f, 0.5f, true, { 7, 64, 333 }, -1 },
        GoldenCase { "monoFourTimes", 1, 90000, 96000.0, 22050.0, 0.06f, 1.0f, false, { 4096 }, -1 },
        GoldenCase { "stereoEighth", 2, 5000, 22050.0, 192000.0, 0.06f, 0.3f, true, { 1000 }, -1 },
        GoldenCase { "threeChannels", 3, 30000, 44100.0, 48000.0, 0.06f, 0.9f, false, { 129 }, 12000 },
        GoldenCase { "noChannels", 0, 3000, 44100.0, 48000.0, 0.06f, 0.9f, false, { 512 }, -1 },
        GoldenCase { "tieBinadeHigh", 1, 20000, 48000.0 * (1.0 + std::ldexp (1.0, -40)), 48000.0, 0.0f, 1.0f, false, { 512 }, -1 },
        GoldenCase { "tieBinadeLow", 2, 2000, 48000.0 * (1.0 + 3.0 * std::ldexp (1.0, -45)), 48000.0, 0.0f, 1.0f, false, { 256 }, -1 },
        // Entering the binade of 256 at an odd number of ulps, where the step is a tie.
        GoldenCase { "tieBinadeOddEntry", 1, 2000, 24576.0 + std::ldexp (1.0, -30), 32768.0, 0.0f, 1.0f, false, { 512 }, -1 },
        // Positions that land exactly on whole frames, stepping faster and slower than one.
        GoldenCase { "fiveQuarterSteps", 2, 9000, 60000.0, 48000.0, 0.0f, 1.0f, false, { 512 }, -1 },
        GoldenCase { "threeQuarterSteps", 1, 9000, 36000.0, 48000.0, 0.0f, 1.0f, false, { 100 }, -1 },
        GoldenCase { "oneFrame", 1, 1, 48000.0, 48000.0, 0.06f, 1.0f, false, { 16 }, -1 },
        GoldenCase { "twoFrames", 2, 2, 48000.0, 48000.0, 0.06f, 1.0f, false, { 1 }, -1 },
        GoldenCase { "restartWhileReleasing", 2, 3000, 48000.0, 48000.0, 0.06f, 1.0f, false, { 512 }, 20000 },
        GoldenCase { "restartInAttack", 1, 3000, 48000.0, 48000.0, 0.06f, 1.0f, false, { 1, 3 }, 20 },
        GoldenCase { "lowDeviceRate", 2, 8000, 44100.0, 8000.0, 0.06f, 1.0f, false, { 256 }, -1 },
        GoldenCase { "zeroVelocity", 1, 3000, 48000.0, 48000.0, 0.06f, 0.0f, false, { 512 }, -1 },
        GoldenCase { "negativeVelocitySilentTail", 1, 3000, 48000.0, 48000.0, 0.06f, -0.5f, true, { 512 }, -1 },
        // Tuned and repitched: the read index repeats or skips a frame every few dozen frames,
        // and down to every four or five near a quarter frame away from one frame per frame.
        GoldenCase { "monoTunedTo432", 1, 40000, 48000.0, 48000.0, 0.06f, 0.9f, false, { 512, 37 }, -1, 432.0 / 440.0 },
        GoldenCase { "stereoTunedTo466", 2, 40000, 48000.0, 48000.0, 0.06f, 0.7f, true, { 512 }, -1, 466.0 / 440.0 },
        GoldenCase { "stereo44100TunedTo415", 2, 40000, 44100.0, 48000.0, 0.06f, 0.7f, false, { 256, 3 }, -1, 415.0 / 440.0 },
        GoldenCase { "stereoTwoSemitonesDown", 2, 30000, 48000.0, 48000.0, 0.06f, 1.0f, false, { 512 }, 9000, 0.8908987181403393 },
        GoldenCase { "monoNearAQuarterSlower", 1, 20000, 48000.0, 48000.0, 0.0f, 1.0f, false, { 512 }, -1, 0.76 },
        GoldenCase { "stereoNearAQuarterFaster", 2, 20000, 48000.0, 48000.0, 0.0f, 1.0f, false, { 100 }, -1, 1.24 },
        GoldenCase { "stereoExactlyAQuarterSlower", 2, 20000, 48000.0, 48000.0, 0.0f, 1.0f, false, { 512 }, -1, 0.75 }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
// A file of more than two channels is stored mixed to one channel, so that a voice's work per
// frame does not grow with the channel count. A voice playing the stored mix must give exactly
// what the plain loop gives playing every channel of the file, as the voice once did.

struct ManyChannelCase
{
    const char* name;
    WavFormat format;
    int numFrames;
};

void PrintTo (const ManyChannelCase& row, std::ostream* os)
{
    *os << row.name;
}

class ManyChannelFile : public testing::TestWithParam<ManyChannelCase>
{
};

TEST_P (ManyChannelFile, PlaysItsStoredMixAsThePlainLoopPlaysEveryChannel)
{
    const auto& row = GetParam();
    TemporaryFolder folder;
    const auto file = folder / "C4/hit.wav";
    juce::Random values (row.format.numChannels);
    ASSERT_TRUE (writeWav (file, row.format, row.numFrames, [&] (int, int)
                           { return values.nextDouble() * 1.8 - 0.9; }));

    SampleManager manager;
    juce::String error;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error)) << error;
    const auto* stored = manager.getSample ({ 60, 1, 1 });
    ASSERT_NE (stored, nullptr);
    ASSERT_EQ (stored->buffer.getNumChannels(), 1);

    // Every channel of the file, as the reader gives them.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> channels ((int) reader->numChannels, row.numFrames);
    reader->read (&channels, 0, row.numFrames, 0, true, true);
    SampleManager::SampleData everyChannel;
    everyChannel.buffer = SampleBuffer::fromFloats (channels);
    everyChannel.sampleRate = reader->sampleRate;
    ASSERT_EQ (everyChannel.buffer.getNumChannels(), (int) row.format.numChannels);

    for (const auto velocity : { 1.0f, 0.37f })
    {
        seedDetune (5);
        VorluneVoice voice;
        voice.start (stored, 60, velocity, deviceRate, 0.06f);
        seedDetune (5);
        ReferenceVoice reference;
        reference.start (&everyChannel, velocity, deviceRate, 0.06f);

        for (int frame = 0; reference.isActive() && frame < 1000000; frame += 480)
        {
            juce::AudioBuffer<float> expected (1, 480);
            expected.clear();
            reference.render (expected, 0, 480);
            const auto actual = renderVoice (voice, 480);
            ASSERT_EQ (firstDifference (actual, expected), -1) << "frame " << frame;
            ASSERT_EQ (voice.isActive(), reference.isActive());
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    VorluneVoice, ManyChannelFile,
    testing::Values (ManyChannelCase { "three8Bit", pcmFormat (3, 8, 44100), 3000 },
                     ManyChannelCase { "four16Bit", pcmFormat (4, 16, 48000), 2500 },
                     ManyChannelCase { "five24Bit", pcmFormat (5, 24, 96000), 4000 },
                     ManyChannelCase { "six32Bit", pcmFormat (6, 32, 22050), 1500 },
                     ManyChannelCase { "sevenFloat", floatFormat (7, 44100), 2000 },
                     ManyChannelCase { "eight16Bit", pcmFormat (8, 16, 44100), 3000 },
                     ManyChannelCase { "manyMore8Bit", pcmFormat (1000, 8, 44100), 300 }),
    [] (const auto& info)
    { return std::string (info.param.name); });
