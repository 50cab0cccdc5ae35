// The effects chain against the framework's filter and reverb, set up as the chain's own
// operations describe, span for span and sample for sample; and its silence: a silent span
// costs no processing once every history is exactly zero, and the first sound after it comes
// out exactly as if the chain had run all along.

#include "engine/effects/EffectsChain.h"
#include "Rendering.h"
#include "engine/InstrumentConstants.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

namespace
{
/** The chain written plainly with the framework's processors. */
class JuceEffects
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec, const juce::Reverb::Parameters& carriedOn, float reverbAmount, float tone)
    {
        sampleRate = spec.sampleRate;
        reverb.setParameters (carriedOn);
        reverb.prepare (spec);
        toneFilter.prepare (spec);
        filterChannels = (int) spec.numChannels;
        setReverbAmount (reverbAmount);
        setTone (tone);
    }

    void setReverbAmount (float amount) { reverb.setParameters (InstrumentConstants::reverbParameters (amount)); }

    void setTone (float tone)
    {
        *toneFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, InstrumentConstants::toneCutoffHz (tone, sampleRate), InstrumentConstants::toneQ);
    }

    void reset()
    {
        reverb.reset();
        toneFilter.reset();
    }

    void process (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) length);
        auto filtered = block.getSubsetChannelBlock (0, (size_t) juce::jmin ((int) block.getNumChannels(), filterChannels));
        toneFilter.process (juce::dsp::ProcessContextReplacing<float> (filtered));
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

private:
    juce::dsp::Reverb reverb;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> toneFilter;
    int filterChannels = 0;
    double sampleRate = 44100.0;
};

/** Sound (a decaying noise burst) or exact silence in the span of every channel. */
void fillSpan (juce::AudioBuffer<float>& buffer, int start, int length, bool sound, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, start + i, sound ? 0.5f * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-0.002f * (float) i) : 0.0f);
}

::testing::AssertionResult sameSpan (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual, int start, int length)
{
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            if (std::memcmp (expected.getReadPointer (c, i), actual.getReadPointer (c, i), sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << c << ", frame " << i << ": expected "
                                                     << expected.getSample (c, i) << ", got " << actual.getSample (c, i);
    return ::testing::AssertionSuccess();
}

struct ChainCase
{
    double rate;
    int preparedChannels, bufferChannels;
    int seed;
};

std::ostream& operator<< (std::ostream& os, const ChainCase& c)
{
    return os << c.rate << " Hz, prepared for " << c.preparedChannels << " channels, given " << c.bufferChannels << ", seed " << c.seed;
}

class EffectsChainMatchesJuce : public testing::TestWithParam<ChainCase>
{
};
} // namespace

TEST_P (EffectsChainMatchesJuce, SpanForSpanThroughSoundSilenceControlsAndResets)
{
    const auto& param = GetParam();
    juce::Random random (param.seed);

    const juce::dsp::ProcessSpec spec { param.rate, 512, (juce::uint32) param.preparedChannels };
    juce::Reverb::Parameters carriedOn; // the framework's defaults, as from a chain never prepared
    carriedOn.roomSize = 0.3f;

    JuceEffects reference;
    EffectsChain chain;
    reference.prepare (spec, carriedOn, 0.25f, 0.55f);
    chain.prepare (spec, carriedOn, 0.25f, 0.55f);

    const int numFrames = 8192;
    juce::AudioBuffer<float> expected (param.bufferChannels, numFrames), actual (param.bufferChannels, numFrames);
    const int blocks = (int) (3.0 * param.rate / numFrames) + 1;
    int silentSpans = 0;

    for (int b = 0; b < blocks; ++b)
    {
        // A block in spans, as the engine renders one between sample-accurate events.
        for (int start = 0; start < numFrames;)
        {
            const int length = juce::jmin (numFrames - start, random.nextInt (3) == 0 ? 1 + random.nextInt (8) : 1 + random.nextInt (1500));
            const int what = random.nextInt (20);
            const float control = random.nextFloat() * 2.0f - 0.5f; // beyond the knobs' range too
            if (what == 0)
            {
                reference.setReverbAmount (control);
                chain.setReverbAmount (control);
            }
            if (what == 1)
            {
                reference.setTone (control);
                chain.setTone (control);
            }
            if (what == 2)
            {
                reference.reset();
                chain.reset();
            }

            // Long stretches of silence, so that the filter comes to rest and, after a reset,
            // the whole chain.
            const bool sound = (b % 4) == 0 && random.nextInt (3) != 0;
            fillSpan (expected, start, length, sound, random);
            for (int c = 0; c < param.bufferChannels; ++c)
                actual.copyFrom (c, start, expected, c, start, length);

            reference.process (expected, start, length);
            chain.process (actual, start, length, !sound);
            silentSpans += sound ? 0 : 1;

            ASSERT_TRUE (sameSpan (expected, actual, start, length)) << "block " << b << ", span from " << start << " of " << length;
            start += length;
        }
    }

    EXPECT_GT (silentSpans, 20);
}

INSTANTIATE_TEST_SUITE_P (RatesAndChannels,
                          EffectsChainMatchesJuce,
                          testing::Values (ChainCase { 48000.0, 2, 2, 1 },
                                           ChainCase { 44100.0, 2, 2, 2 },
                                           ChainCase { 96000.0, 2, 2, 3 },
                                           ChainCase { 22050.0, 2, 2, 4 },
                                           ChainCase { 48000.0, 1, 1, 5 },
                                           ChainCase { 48000.0, 1, 2, 6 },  // one filter, a stereo reverb
                                           ChainCase { 48000.0, 2, 3, 7 },  // no reverb for three channels
                                           ChainCase { 192000.0, 4, 4, 8 }, // two pairs of filters, no reverb
                                           ChainCase { 8000.0, 2, 2, 9 }));

//==============================================================================
// Silence.

namespace
{
/** A prepared chain and its plain twin, fed the same spans. */
class RestingChain : public testing::Test
{
protected:
    void SetUp() override
    {
        const juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };
        reference.prepare (spec, {}, 0.25f, 0.55f);
        chain.prepare (spec, {}, 0.25f, 0.55f);
    }

    /** Feeds one span of sound or silence to both, checks that they agree and returns the
        frames the chain really processed for it. */
    std::uint64_t feed (bool sound, int length = 512)
    {
        juce::AudioBuffer<float> expected (2, length), actual (2, length);
        fillSpan (expected, 0, length, sound, random);
        actual.makeCopyOf (expected);

        const auto before = chain.getFramesProcessed();
        reference.process (expected, 0, length);
        chain.process (actual, 0, length, !sound);
        EXPECT_TRUE (sameSpan (expected, actual, 0, length));
        last = actual;
        return chain.getFramesProcessed() - before;
    }

    /** Every sample of the last span is +0. */
    bool lastIsPositiveZero() const
    {
        juce::AudioBuffer<float> zeros (last.getNumChannels(), last.getNumSamples());
        zeros.clear();
        return (testsupport::firstDifference (last, zeros) == -1);
    }

    JuceEffects reference;
    EffectsChain chain;
    juce::Random random { 12 };
    juce::AudioBuffer<float> last;
};
} // namespace

TEST_F (RestingChain, ProcessesSilenceOnlyWhileTheReverbGlidesAfterPrepare)
{
    // The reverb's gains glide for 10 ms (480 frames) after prepare: those spans are processed.
    EXPECT_EQ (feed (false, 400), 400u);
    EXPECT_TRUE (lastIsPositiveZero());
    EXPECT_EQ (feed (false, 100), 100u);

    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ (feed (false), 0u);
        EXPECT_TRUE (lastIsPositiveZero());
    }
}

TEST_F (RestingChain, SoundAfterRestComesOutAsIfTheChainHadRunThroughout)
{
    for (int i = 0; i < 20; ++i)
        feed (false);

    // Every frame with sound is processed, and sameSpan compares each with the plain chain.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (feed (true), 512u);

    // The filter's history snaps to zero soon after; the reverb's ring never quite reaches
    // exact zero, so it keeps being processed (and matching) through the silence.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ (feed (false), 512u);
    EXPECT_FALSE (lastIsPositiveZero());

    // A reset (as a new sample folder brings) clears the ring: silence is free again.
    reference.reset();
    chain.reset();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (feed (false), 0u);
    EXPECT_TRUE (lastIsPositiveZero());
    EXPECT_EQ (feed (true, 100), 100u);
    EXPECT_EQ (feed (false, 1), 1u);
}

TEST_F (RestingChain, AControlChangeDuringSilenceGlidesAsItWouldHave)
{
    for (int i = 0; i < 5; ++i)
        feed (false);

    // The new gains glide over the next 480 frames, silent or not; then silence rests again.
    reference.setReverbAmount (0.9f);
    chain.setReverbAmount (0.9f);
    EXPECT_EQ (feed (false, 300), 300u);
    EXPECT_EQ (feed (false, 180), 180u);
    EXPECT_EQ (feed (false), 0u);

    // A new tone changes no history: silence stays free.
    reference.setTone (0.1f);
    chain.setTone (0.1f);
    EXPECT_EQ (feed (false), 0u);

    // Sound right after a glide that ran through silence.
    reference.setReverbAmount (0.1f);
    chain.setReverbAmount (0.1f);
    EXPECT_EQ (feed (false, 200), 200u);
    EXPECT_EQ (feed (true, 1000), 1000u);
}
