// The reverb against juce::dsp::Reverb, sample for sample: long random input (noise, bursts,
// exact silence, values small enough for the denormal guard to act on, large ones), spans of
// every length around the delays and the internal span, parameter changes while the previous
// glide still runs (freeze included), resets and new sample rates mid-stream.

#include "engine/effects/VorluneReverb.h"
#include "Rendering.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

namespace
{
struct ReverbCase
{
    double rate;
    int channels; // 0: mono and stereo spans in turn
    int seed;
};

std::ostream& operator<< (std::ostream& os, const ReverbCase& c)
{
    return os << c.rate << " Hz, " << (c.channels > 0 ? std::to_string (c.channels) : std::string ("1 or 2")) << " channels, seed " << c.seed;
}

juce::Reverb::Parameters randomParameters (juce::Random& random)
{
    juce::Reverb::Parameters p;
    p.roomSize = random.nextFloat();
    p.damping = random.nextFloat();
    p.wetLevel = random.nextFloat();
    p.dryLevel = random.nextFloat();
    p.width = random.nextFloat();
    const int freeze = random.nextInt (10);
    p.freezeMode = freeze == 0 ? 1.0f : (freeze == 1 ? 0.5f : random.nextFloat() * 0.49f);
    return p;
}

/** Fills frames of every channel with one of several kinds of signal. */
void fillInput (juce::AudioBuffer<float>& buffer, int numFrames, juce::Random& random)
{
    const int kind = random.nextInt (6);
    const float level = kind == 3 ? 1.0e-8f : (kind == 4 ? 20.0f : random.nextFloat());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < numFrames; ++i)
        {
            switch (kind)
            {
                case 0: // silence: exactly zero
                    samples[i] = 0.0f;
                    break;
                case 1: // a burst dying away, the same in both channels
                    samples[i] = level * std::exp (-0.01f * (float) i) * std::sin (0.05f * (float) i);
                    break;
                default: // noise
                    samples[i] = level * (random.nextFloat() * 2.0f - 1.0f);
                    break;
            }
        }
    }
}

class ReverbMatchesJuce : public testing::TestWithParam<ReverbCase>
{
};

// Span lengths around the internal span of 128, the shortest all-pass delays at the low rates
// and the common block sizes, plus random ones.
const int spanLengths[] = { 1, 2, 3, 4, 5, 7, 39, 40, 41, 111, 112, 113, 127, 128, 129, 224, 225, 226, 256, 441, 512, 1024, 4096 };
} // namespace

TEST_P (ReverbMatchesJuce, SampleForSampleThroughParameterChangesResetsAndNewRates)
{
    const auto& param = GetParam();
    juce::Random random (param.seed);

    juce::dsp::Reverb reference;
    VorluneReverb reverb;

    const auto prepareBoth = [&] (double rate)
    {
        reference.prepare ({ rate, 512, 2 });
        reverb.setSampleRate (rate);
    };

    // The first parameters arrive before the rate, as the engine hands them on.
    const auto first = randomParameters (random);
    reference.setParameters (first);
    reverb.setParameters (first);
    prepareBoth (param.rate);

    juce::AudioBuffer<float> expected (2, 4096), actual (2, 4096);
    const int totalFrames = (int) (param.rate * 3.0);
    int changes = 0, resets = 0, newRates = 0;

    for (int frame = 0; frame < totalFrames;)
    {
        const int event = random.nextInt (40);
        if (event < 6)
        {
            const auto p = randomParameters (random);
            reference.setParameters (p);
            reverb.setParameters (p);
            ++changes;
        }
        else if (event == 6)
        {
            reference.reset();
            reverb.reset();
            ++resets;
        }
        else if (event == 7)
        {
            const double rates[] = { param.rate, param.rate, 22050.0, 30011.0, 44100.0, 47999.0, 96000.0, 192000.0 };
            prepareBoth (rates[random.nextInt (8)]);
            ++newRates;
        }

        // A case with no channel count of its own alternates mono and stereo spans.
        const int channels = param.channels > 0 ? param.channels : 1 + random.nextInt (2);
        const int length = random.nextInt (3) == 0 ? 1 + random.nextInt (700) : spanLengths[random.nextInt ((int) std::size (spanLengths))];
        fillInput (expected, length, random);
        for (int c = 0; c < channels; ++c)
            actual.copyFrom (c, 0, expected, c, 0, length);

        auto block = juce::dsp::AudioBlock<float> (expected).getSubsetChannelBlock (0, (size_t) channels).getSubBlock (0, (size_t) length);
        reference.process (juce::dsp::ProcessContextReplacing<float> (block));
        reverb.process (actual.getArrayOfWritePointers(), channels, 0, length);

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < length; ++i)
            {
                if (std::memcmp (expected.getReadPointer (c, i), actual.getReadPointer (c, i), sizeof (float)) != 0)
                {
                    FAIL() << "channel " << c << ", frame " << frame + i << " (span of " << length << "): JUCE gives "
                           << expected.getSample (c, i) << ", this reverb " << actual.getSample (c, i);
                }
            }
        }

        frame += length;
    }

    // The session went through what it was meant to.
    EXPECT_GT (changes, 10);
    EXPECT_GT (resets, 1);
    EXPECT_GT (newRates, 0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndChannels,
                          ReverbMatchesJuce,
                          testing::Values (ReverbCase { 44100.0, 2, 1 },
                                           ReverbCase { 48000.0, 2, 2 },
                                           ReverbCase { 48000.0, 1, 3 },
                                           ReverbCase { 22050.0, 2, 4 },
                                           ReverbCase { 22050.0, 1, 5 },
                                           ReverbCase { 96000.0, 2, 6 },
                                           ReverbCase { 192000.0, 2, 7 },
                                           ReverbCase { 192000.0, 1, 8 },
                                           ReverbCase { 30011.0, 2, 9 },
                                           ReverbCase { 88200.0, 1, 10 },
                                           ReverbCase { 8000.0, 2, 11 },
                                           ReverbCase { 48000.0, 0, 12 },
                                           ReverbCase { 44100.0, 0, 13 }));

TEST (VorluneReverb, LeavesBlocksOfOtherChannelCountsAsTheyAre)
{
    VorluneReverb reverb;
    reverb.setSampleRate (48000.0);

    juce::Random random (3);
    for (const int channels : { 0, 3, 4 })
    {
        juce::AudioBuffer<float> buffer (juce::jmax (1, channels), 256);
        fillInput (buffer, 256, random);
        const juce::AudioBuffer<float> before (buffer);
        reverb.process (buffer.getArrayOfWritePointers(), channels, 0, 256);
        EXPECT_TRUE ((testsupport::firstDifference (buffer, before) == -1)) << channels;
    }
}

TEST (VorluneReverb, IsAtRestOnlyWhileItsLinesHoldNothingButZerosAndNothingGlides)
{
    VorluneReverb reverb;
    reverb.setSampleRate (48000.0);
    EXPECT_TRUE (reverb.isAtRest());

    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();

    // A parameter change glides for 10 ms; zeros reverberated meanwhile leave the lines empty.
    juce::Reverb::Parameters changed;
    changed.roomSize = 0.9f;
    changed.wetLevel = 0.7f;
    reverb.setParameters (changed);
    EXPECT_FALSE (reverb.isAtRest());
    reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), 480);
    EXPECT_TRUE (reverb.isAtRest());

    // Anything but zero rings on.
    buffer.setSample (1, 17, 1.0e-9f);
    reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), 480);
    EXPECT_FALSE (reverb.isAtRest());

    reverb.reset();
    EXPECT_TRUE (reverb.isAtRest());

    // A wet or dry gain that turns zeros into -0 (in a mix of three -0 terms) is not at rest.
    juce::Reverb::Parameters negative;
    negative.wetLevel = -0.5f;
    negative.dryLevel = -0.5f;
    negative.width = 0.5f;
    reverb.setParameters (negative);
    reverb.setSampleRate (48000.0); // ends the glide at once
    EXPECT_FALSE (reverb.isAtRest());
}
