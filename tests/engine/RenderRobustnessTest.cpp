// The engine's render under every shape of block a device or host may hand it: rates from
// 8000 to 192000 Hz, blocks of 1 to 8192 frames (odd sizes, and blocks far larger than prepare
// announced), one- and two-channel buffers, and controls driven outside 0..1. Every sample
// written must be finite, and the sanitizer builds must stay silent.

#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;

namespace
{
// The D Kurd notes, so hits land on loaded samples.
constexpr int scaleNotes[] = { 50, 57, 58, 60, 62, 64, 65, 67, 69 };

struct Render
{
    double rate;
    int preparedBlockSize;
    int channels;
};

std::ostream& operator<< (std::ostream& os, const Render& r)
{
    return os << r.rate << " Hz, prepared for " << r.preparedBlockSize << " frames, " << r.channels << " channels";
}

/** Every sample finite; also returns the block's peak through peak. */
::testing::AssertionResult finiteBlock (const juce::AudioBuffer<float>& buffer, float& peak)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = buffer.getSample (c, i);
            if (!std::isfinite (v))
                return ::testing::AssertionFailure() << "channel " << c << " frame " << i << " is " << v;
            peak = juce::jmax (peak, std::abs (v));
        }
    return ::testing::AssertionSuccess();
}

class EngineUnderTest
{
public:
    explicit EngineUnderTest (const Render& r)
    {
        writeNoteFolders (folder.get(), { "D3", "A3", "A#3", "C4", "D4", "E4", "F4", "G4", "A4" }, 2, 2205);
        juce::String error;
        loaded = engine.loadScale (folder.get(), error);
        engine.prepare (r.rate, r.preparedBlockSize, r.channels);
    }

    /** Renders about the given duration in blocks of blockSize, with a MIDI note-on and a direct
        hit in every few blocks, and checks every block. Returns the peak. */
    float play (int blockSize, int channels, double seconds, double rate)
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        const int blocks = juce::jmax (4, (int) std::ceil (seconds * rate / blockSize));
        float peak = 0.0f;

        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, scaleNotes[(size_t) b % 9], (juce::uint8) (30 + (b * 7) % 97)), 0);
            if (b % 5 == 0)
                engine.triggerNote (scaleNotes[(size_t) (b / 5) % 9], 0.85f);

            buffer.setSize (channels, blockSize, false, false, true);
            // Garbage in the buffer beforehand: the engine must write every sample itself.
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), std::nanf (""), blockSize);

            engine.render (buffer, midi);
            const auto result = finiteBlock (buffer, peak);
            if (!result)
            {
                ADD_FAILURE() << "block " << b << " of " << blockSize << " frames: " << result.message();
                return peak;
            }
        }
        return peak;
    }

    TemporaryFolder folder;
    VorluneEngine engine;
    bool loaded = false;
};

std::string renderName (const testing::TestParamInfo<Render>& info)
{
    return std::to_string ((int) info.param.rate) + "Hz_prepared" + std::to_string (info.param.preparedBlockSize) + "_" + std::to_string (info.param.channels) + "ch";
}

class RenderRobustness : public testing::TestWithParam<Render>
{
};

const int blockSizes[] = { 1, 2, 3, 7, 31, 64, 127, 256, 441, 512, 1000, 1024, 2047, 4096, 8191, 8192 };
} // namespace

TEST_P (RenderRobustness, EveryBlockSizeGivesFiniteSound)
{
    const auto& r = GetParam();
    EngineUnderTest t (r);
    ASSERT_TRUE (t.loaded);

    float peak = 0.0f;
    for (const auto blockSize : blockSizes)
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        peak = juce::jmax (peak, t.play (blockSize, r.channels, 0.05, r.rate));
    }

    // The hits were heard: the table is not passing on silence.
    EXPECT_GT (peak, 1.0e-3f);
}

// Rates from the lowest a device offers to the highest, each prepared with a usual block size and
// with a tiny one (so that most blocks exceed what prepare announced); mono and stereo buffers.
INSTANTIATE_TEST_SUITE_P (Rates,
                          RenderRobustness,
                          testing::Values (Render { 8000, 512, 2 },
                                           Render { 8000, 1, 1 },
                                           Render { 11025, 256, 2 },
                                           Render { 16000, 512, 1 },
                                           Render { 22050, 64, 2 },
                                           Render { 32000, 441, 2 },
                                           Render { 44100, 512, 2 },
                                           Render { 44100, 512, 1 },
                                           Render { 48000, 16, 2 },
                                           Render { 88200, 1024, 2 },
                                           Render { 96000, 128, 1 },
                                           Render { 176400, 2048, 2 },
                                           Render { 192000, 8192, 2 },
                                           Render { 192000, 32, 1 }),
                          renderName);

namespace
{
struct Controls
{
    double rate;
    float volume, reverb, tone;
};

std::ostream& operator<< (std::ostream& os, const Controls& c)
{
    return os << c.rate << " Hz, volume " << c.volume << ", reverb " << c.reverb << ", tone " << c.tone;
}

class RenderRobustnessControls : public testing::TestWithParam<Controls>
{
};

std::string controlsName (const testing::TestParamInfo<Controls>& info)
{
    const auto text = [] (float v)
    { return juce::String (v, 2).replaceCharacter ('.', 'p').replaceCharacter ('-', 'm').toStdString(); };
    const auto& c = info.param;
    return std::to_string ((int) c.rate) + "Hz_vol" + text (c.volume) + "_rev" + text (c.reverb) + "_tone" + text (c.tone);
}
} // namespace

TEST_P (RenderRobustnessControls, ControlsOutsideTheirRangeGiveFiniteSound)
{
    const auto& c = GetParam();
    EngineUnderTest t (Render { c.rate, 512, 2 });
    ASSERT_TRUE (t.loaded);

    t.engine.setMasterVolume (c.volume);
    t.engine.setReverbAmount (c.reverb);
    t.engine.setTone (c.tone);
    t.play (512, 2, 0.3, c.rate);
    t.play (333, 2, 0.1, c.rate);

    // Swept while playing, as a knob drag does, through the edges of the range and beyond.
    for (const auto tone : { -1.0f, 0.0f, 0.5f, 1.0f, 2.0f, c.tone })
    {
        t.engine.setTone (tone);
        t.play (128, 2, 0.02, c.rate);
    }
}

// Tone at or past the top of its range puts the low-pass cutoff at or beyond half the rate for
// the low device rates; below 0 it asks for a negative cutoff. Volume and reverb beyond 0..1 as
// a value typed past the knobs' range would give them.
INSTANTIATE_TEST_SUITE_P (OutOfRange,
                          RenderRobustnessControls,
                          testing::Values (Controls { 8000, 0.85f, 0.25f, 1.0f },
                                           Controls { 8000, 0.85f, 0.25f, 1.7f },
                                           Controls { 11025, 0.85f, 0.25f, 0.9f },
                                           Controls { 16000, 0.85f, 0.25f, 1.0f },
                                           Controls { 22050, 0.85f, 0.25f, 1.0f },
                                           Controls { 44100, 0.85f, 0.25f, -0.5f },
                                           Controls { 44100, 0.85f, 0.25f, 1.9f },
                                           Controls { 44100, 1.5f, 1.5f, 0.55f },
                                           Controls { 44100, -1.0f, -0.5f, 0.55f },
                                           Controls { 48000, 10.0f, 2.0f, 3.0f },
                                           Controls { 192000, 0.85f, 0.25f, 20.0f },
                                           Controls { 192000, 0.0f, 1.0f, -3.0f }),
                          controlsName);
