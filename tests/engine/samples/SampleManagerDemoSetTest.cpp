// The demo sample set: its files load through the sample library as a complete scale folder,
// and its tones behave like struck steel (pitched at the note, decaying, louder and brighter
// for harder layers, takes slightly different).

#include "DemoSampleSet.h"
#include "TemporaryFolder.h"
#include "engine/samples/SampleManager.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;

namespace
{
// Keeps the set cheap to write and load: three notes with three takes per layer, a quarter of a
// second each. The sample rate and number of layers stay at the defaults of Options. The loading
// test counts on those being 48000 Hz and three layers, so a change here or to the defaults
// changes its expected numbers.
DemoSampleSet::Options smallSet()
{
    DemoSampleSet::Options options;
    options.notes = { 50, 54, 71 };
    options.takesPerLayer = 3;
    options.seconds = 0.25;
    return options;
}

// Averages over the channels as well as the frames, so two equal channels give the same level as
// one. The range must lie inside the buffer and must not be empty, as the sum is divided by its
// size.
double rms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
            sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    return std::sqrt (sum / (length * buffer.getNumChannels()));
}

/** Power at one frequency (Goertzel) over the first channel. */
double powerAt (const juce::AudioBuffer<float>& buffer, double frequency, double rate)
{
    const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / rate);
    // The last two states of the recurrence; one pass over the buffer needs no other storage.
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto s0 = buffer.getSample (0, i) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Combines the two states into a squared magnitude, so the phase of the tone drops out. It is
    // not divided by the length: compare only results from buffers of equal length.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

/** Share of the signal's energy above the lowest octaves: the mean square of the first
    difference over the mean square of the signal. */
double brightness (const juce::AudioBuffer<float>& buffer)
{
    // Both sums scale alike with the level, so a louder tone does not count as brighter for that
    // alone. A sine of w radians per sample gives about 4 sin²(w/2), nearly four times as much an
    // octave higher at low frequencies. A silent buffer would divide zero by zero.
    double signal = 0.0, difference = 0.0;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
    {
        const double x = buffer.getSample (0, i), d = x - buffer.getSample (0, i - 1);
        signal += x * x;
        difference += d * d;
    }
    return difference / signal;
}

TEST (DemoSampleSetTest, NamesFoldersTheWayTheLoaderReadsThem)
{
    EXPECT_EQ (DemoSampleSet::noteFolderName (50), "D3");
    EXPECT_EQ (DemoSampleSet::noteFolderName (54), "F#3");
    EXPECT_EQ (DemoSampleSet::noteFolderName (60), "C4");
    EXPECT_EQ (DemoSampleSet::noteFolderName (71), "B4");
    EXPECT_EQ (DemoSampleSet::sampleFileName (51, 2, 3), "D#3_vel2_rr3.wav");

    // The round trip covers the whole MIDI range, including the notes below octave 0 (C4 is 60, so
    // C0 is 12).
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (SampleManager::parseMidiNoteFromFolderName (DemoSampleSet::noteFolderName (note)), note);
}

TEST (DemoSampleSetTest, LoadsAsACompleteScaleFolder)
{
    TemporaryFolder folder;
    const auto options = smallSet();
    juce::String error;
    ASSERT_TRUE (DemoSampleSet::write (folder.get(), options, error)) << error;

    SampleManager manager;
    SampleManager::LoadReport report;
    ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report)) << error;
    // Three notes, three layers and three takes make 27 files. Skipped files get an entry too and
    // do not fail the load, so each key is also looked up below.
    EXPECT_EQ (report.entries.size(), 3u * 3u * 3u);

    for (const auto note : options.notes)
    {
        for (int layer = 1; layer <= 3; ++layer)
        {
            EXPECT_EQ (manager.getRoundRobinCount (note, layer), 3);
            for (int take = 1; take <= 3; ++take)
            {
                const auto* sample = manager.getSample ({ note, layer, take });
                ASSERT_NE (sample, nullptr);
                EXPECT_EQ (sample->buffer.getNumChannels(), 2);
                // 0.25 seconds at 48000 Hz.
                EXPECT_EQ (sample->buffer.getNumSamples(), 12000);
                EXPECT_EQ (sample->sampleRate, 48000.0);
            }
        }
    }
}

TEST (DemoSampleSetTest, SoundsLikeAStruckSteelTone)
{
    auto options = smallSet();
    // A longer tone gives the decay time to show and lets powerAt separate close frequencies
    // better: about 1 Hz apart instead of 4.
    options.seconds = 1.0;
    const auto rate = options.sampleRate;

    for (const auto note : { 50, 62, 71 })
    {
        // Equal temperament from A4 (note 69) at 440 Hz: note 50 is 19 semitones lower, about
        // 146.8 Hz.
        const auto fundamental = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        // Reset for each note, so the softest layer only has to be above zero and each later one
        // is compared with the layer before it.
        double lastLoudness = 0.0, lastBrightness = 0.0;

        for (int layer = 1; layer <= 3; ++layer)
        {
            const auto tone = DemoSampleSet::synthesise (note, layer, 1, options);
            const auto frames = tone.getNumSamples();

            EXPECT_LT (tone.getMagnitude (0, frames), 1.0f);
            EXPECT_EQ (std::abs (tone.getSample (0, 0)), 0.0f) << "starts from silence";

            // Pitched at the note: the fundamental stands far above a frequency between partials.
            EXPECT_GT (powerAt (tone, fundamental, rate), 100.0 * powerAt (tone, fundamental * 1.5, rate)) << note;
            // The octave and the twelfth sound too.
            EXPECT_GT (powerAt (tone, fundamental * 2.0, rate), 10.0 * powerAt (tone, fundamental * 2.5, rate)) << note;

            // Decays: the last tenth is far quieter than the first.
            EXPECT_GT (rms (tone, 0, frames / 10), 3.0 * rms (tone, frames - frames / 10, frames / 10));

            const auto loudness = rms (tone, 0, frames);
            const auto bright = brightness (tone);
            // Each layer must be over 1.3 times as loud as the last, which puts layer 3 at more
            // than 1.69 times layer 1.
            EXPECT_GT (loudness, lastLoudness * 1.3) << "layer " << layer;
            EXPECT_GT (bright, lastBrightness) << "layer " << layer;
            lastLoudness = loudness;
            lastBrightness = bright;
        }
    }
}

TEST (DemoSampleSetTest, TakesDifferSlightlyAndRepeatExactly)
{
    const auto options = smallSet();
    const auto first = DemoSampleSet::synthesise (62, 2, 1, options);
    const auto second = DemoSampleSet::synthesise (62, 2, 2, options);
    // Made after another take on purpose: the same arguments must give the same tone whatever was
    // synthesised in between.
    const auto again = DemoSampleSet::synthesise (62, 2, 1, options);

    double difference = 0.0, level = 0.0;
    bool identical = true;
    for (int i = 0; i < first.getNumSamples(); ++i)
    {
        difference += std::abs (first.getSample (0, i) - second.getSample (0, i));
        level += std::abs (first.getSample (0, i));
        identical = identical && first.getSample (0, i) == again.getSample (0, i) && first.getSample (1, i) == again.getSample (1, i);
    }

    EXPECT_TRUE (identical);
    // Relative to the level, so the threshold holds however loud the tone is: the takes must
    // differ by more than 1% of the mean absolute value.
    EXPECT_GT (difference, 0.01 * level);
    // Different, but still the same stroke: if the first take has an RMS of 0.2, the second must
    // lie between 0.15 and 0.25.
    EXPECT_NEAR (rms (first, 0, first.getNumSamples()), rms (second, 0, second.getNumSamples()), 0.25 * rms (first, 0, first.getNumSamples()));
}
} // namespace
