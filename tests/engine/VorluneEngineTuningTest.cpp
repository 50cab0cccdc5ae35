// The engine's tuning and its filling of missing notes, measured: hits are rendered and the note
// finder the host tests use reads their pitch back.

#include "NoteFinder.h"
#include "Rendering.h"
#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;

namespace
{
constexpr double d3Hz = 146.83;

// A lower rate than the instrument's usual one puts the finder's FFT bins closer together
// (1.35 Hz at 22050 Hz), so that its reading is good to a few hundredths of a per cent.
constexpr double rate = 22050.0;
constexpr double secondsBetweenHits = 1.3;

/** A folder whose only note is D3: a decaying sine at 146.83 Hz, one second long and silent at
    its end, in every velocity layer. */
class SineD3 : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto sine = makeSample (1, 48000, 48000.0, [] (int, int i)
                                      { return i == 47999 ? 0.0f : 0.5f * std::exp (-3.0f * (float) i / 48000.0f) * (float) std::sin (juce::MathConstants<double>::twoPi * d3Hz * i / 48000.0); });
        for (int layer = 1; layer <= 3; ++layer)
            writeSample (folder / ("D3/d3_vel" + juce::String (layer) + ".wav"), sine);
    }

    /** The pitch of each hit of the notes, one after the other, at a tuning. */
    std::vector<double> play (const std::vector<int>& notes, float tuning, bool fill, std::vector<bool>* sounded = nullptr) const
    {
        VorluneEngine engine;
        engine.prepare (rate, 512, 2);
        engine.setReverbAmount (0.0f);
        engine.setTone (1.0f);
        juce::String error;
        EXPECT_TRUE (engine.loadScale (folder.get(), error)) << error;
        engine.useOwnDetuneGenerator (7);
        engine.setTuning (tuning);
        engine.setFillMissingNotes (fill);

        const int hitFrames = (int) (secondsBetweenHits * rate);
        juce::AudioBuffer<float> recording (2, hitFrames * (int) notes.size());
        std::vector<double> pitches;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            engine.triggerNote (notes[i], 0.9f);
            juce::AudioBuffer<float> hit (2, hitFrames);
            for (int done = 0; done < hitFrames; done += 512)
            {
                juce::AudioBuffer<float> block (hit.getArrayOfWritePointers(), 2, done, juce::jmin (512, hitFrames - done));
                juce::MidiBuffer midi;
                engine.render (block, midi);
            }
            const auto found = findHits (hit, rate);
            if (sounded != nullptr)
                sounded->push_back (!found.empty());
            pitches.push_back (found.empty() ? 0.0 : found.front().frequency);
        }
        return pitches;
    }

    TemporaryFolder folder;
};

double mean (const std::vector<double>& values)
{
    double sum = 0.0;
    for (const auto v : values)
        sum += v;
    return sum / (double) values.size();
}
} // namespace

TEST_F (SineD3, ATuningOf432PlaysD3At432Over440OfItsPitch)
{
    // Every hit is detuned by up to 3 cents at random: twelve of them average that out, and
    // with the same seed each hit at 432 is the same hit at 440, repitched.
    const std::vector<int> d3 (12, 50);
    const auto at440 = play (d3, 440.0f, false);
    const auto at432 = play (d3, 432.0f, false);

    EXPECT_NEAR (mean (at440), d3Hz, d3Hz * 0.001);
    EXPECT_NEAR (mean (at432), d3Hz * 432.0 / 440.0, d3Hz * 432.0 / 440.0 * 0.001);
    for (size_t i = 0; i < d3.size(); ++i)
        EXPECT_NEAR (at432[i] / at440[i], 432.0 / 440.0, 0.0005) << "hit " << i;

    // The ends of the range.
    EXPECT_NEAR (mean (play (d3, 415.0f, false)), d3Hz * 415.0 / 440.0, d3Hz * 0.001);
    EXPECT_NEAR (mean (play (d3, 466.0f, false)), d3Hz * 466.0 / 440.0, d3Hz * 0.0011);
}

TEST_F (SineD3, FillingPlaysTheNeighbourRepitchedAndLeftOffStaysSilent)
{
    // C3, C#3, D3, E3 and F3: two, one, none, two and three semitones from the one recorded note.
    const std::vector<int> notes { 48, 49, 50, 52, 53 };

    std::vector<bool> soundedWithout;
    const auto without = play (notes, 440.0f, false, &soundedWithout);
    EXPECT_EQ (soundedWithout, (std::vector<bool> { false, false, true, false, false }));

    std::vector<bool> soundedWith;
    const auto with = play (notes, 440.0f, true, &soundedWith);
    EXPECT_EQ (soundedWith, (std::vector<bool> { true, true, true, true, false }));
    for (const size_t i : { 0u, 1u, 2u, 3u })
        EXPECT_NEAR (with[i], d3Hz * std::pow (2.0, (notes[i] - 50) / 12.0), d3Hz * 0.004) << "note " << notes[i];

    // A tuning moves a filled note too.
    const auto tuned = play ({ 49 }, 432.0f, true);
    EXPECT_NEAR (tuned[0], d3Hz * std::pow (2.0, -1.0 / 12.0) * 432.0 / 440.0, d3Hz * 0.004);
}

TEST_F (SineD3, ATuningBeyondTheRangeIsLimitedAndOneThatIsNoNumberIgnored)
{
    const std::vector<int> d3 (4, 50);
    const auto at466 = play (d3, 466.0f, false);
    EXPECT_EQ (play (d3, 1.0e9f, false), at466);
    EXPECT_EQ (play (d3, -3.0f, false), play (d3, 415.0f, false));
    EXPECT_EQ (play (d3, std::numeric_limits<float>::quiet_NaN(), false), play (d3, 440.0f, false));
}
