// Nothing that is not a finite number reaches the sound: a control set to NaN or an infinity
// keeps its last value, and a block that would hold such a sample anyway comes out silent,
// with the effects started afresh, so that the next block is finite again.

#include "ScaleFolders.h"
#include "TemporaryFolder.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;
constexpr int maximumBlock = 4096;
constexpr int frames = 24000;

const juce::File& scaleFolder()
{
    static const TemporaryFolder folder;
    static const bool written = [&]
    {
        writeNoteFolders (folder.get(), { "D3", "A3", "D4" }, 1, 12000);
        return true;
    }();
    juce::ignoreUnused (written);
    return folder.get();
}

enum class Control
{
    volume,
    reverb,
    tone
};

void set (VorluneEngine& engine, Control control, float value)
{
    switch (control)
    {
        case Control::volume:
            engine.setMasterVolume (value);
            break;
        case Control::reverb:
            engine.setReverbAmount (value);
            break;
        case Control::tone:
            engine.setTone (value);
            break;
    }
}

/** Hits from the start, the control at 0.6 from the first block, the bad value from frame
    8000 and 0.3 from frame 16000 (each at the first block starting there or after); without a
    bad value the middle change is left out. Both channels, one after the other. */
std::vector<float> render (Control control, int blockSize, std::optional<float> bad)
{
    VorluneEngine engine;
    juce::String error;
    EXPECT_TRUE (engine.loadScale (scaleFolder(), error)) << error;
    engine.prepare (rate, maximumBlock, 2);
    engine.useOwnDetuneGenerator (3);
    set (engine, control, 0.6f);

    std::vector<float> left, right;
    juce::AudioBuffer<float> block (2, blockSize);
    bool badSent = false, goodSent = false;
    for (int start = 0; start < frames; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, frames - start);
        juce::MidiBuffer midi;
        for (const auto& [frame, note] : { std::pair { 0, 50 }, std::pair { 5000, 57 }, std::pair { 12000, 62 }, std::pair { 17000, 50 } })
            if (frame >= start && frame < start + length)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), frame - start);
        if (bad.has_value() && !badSent && start >= 8000)
        {
            set (engine, control, *bad);
            badSent = true;
        }
        if (!goodSent && start >= 16000)
        {
            set (engine, control, 0.3f);
            goodSent = true;
        }

        block.setSize (2, length, false, false, true);
        engine.render (block, midi, VorluneEngine::MidiTiming::sampleAccurate);
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + length);
        right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + length);
    }
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

using Case = std::tuple<Control, float, int>;

class NonFiniteControl : public testing::TestWithParam<Case>
{
};

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    const auto [control, bad, blockSize] = info.param;
    const char* controls[] = { "Volume", "Reverb", "Tone" };
    const auto value = std::isnan (bad) ? "Nan" : (bad > 0 ? "Inf" : "MinusInf");
    return std::string (controls[(int) control]) + value + "Block" + std::to_string (blockSize);
}
} // namespace

// The bad value is ignored: the sound is the one without it, sample for sample, all finite,
// and the good value that follows takes effect with the next block as usual.
TEST_P (NonFiniteControl, KeepsTheLastValue)
{
    const auto [control, bad, blockSize] = GetParam();
    const auto expected = render (control, blockSize, {});
    const auto played = render (control, blockSize, bad);
    ASSERT_EQ (played.size(), expected.size());
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ (played[i], expected[i]) << "sample " << i;
    EXPECT_TRUE (std::any_of (played.begin(), played.end(), [] (float v)
                              { return v != 0.0f; }));
}

INSTANTIATE_TEST_SUITE_P (Controls, NonFiniteControl,
                          testing::Combine (testing::Values (Control::volume, Control::reverb, Control::tone),
                                            testing::Values (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                                             -std::numeric_limits<float>::infinity()),
                                            testing::Values (1, 61, 512, 4096)),
                          caseName);

// A block that would not be finite comes out silent, and the next one is finite again: forced
// with a recording a thousand times louder than full scale (a float file may hold that) and a
// master gain near the largest float, which overflows every sounding sample.
TEST (EngineOutputGuard, SilencesABlockThatIsNotFiniteAndTheNextIsFiniteAgain)
{
    const TemporaryFolder loud;
    ASSERT_TRUE (writeSample (loud / "D3/D3.wav", makeSample (1, 48000, rate, [] (int, int frame)
                                                              { return 1000.0f * std::sin ((float) frame * 0.02f); })));

    for (const int blockSize : { 1, 64, 512, 4096 })
    {
        VorluneEngine engine;
        juce::String error;
        ASSERT_TRUE (engine.loadScale (loud.get(), error)) << error;
        engine.prepare (rate, maximumBlock, 2);
        engine.setReverbAmount (1.0f);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer none, hit;
        hit.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 40), 0); // velocity layer 1
        engine.render (block, hit);
        for (int i = 0; i < 2048 / blockSize; ++i)
            engine.render (block, none); // the drum rings, the reverb fills up

        engine.setMasterVolume (3.0e38f);
        engine.render (block, none);
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < blockSize; ++f)
                ASSERT_EQ (block.getSample (c, f), 0.0f) << "block size " << blockSize << ", channel " << c << ", frame " << f;

        engine.setMasterVolume (0.8f);
        engine.render (block, none);
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < blockSize; ++f)
            {
                ASSERT_TRUE (std::isfinite (block.getSample (c, f))) << "block size " << blockSize;
                peak = juce::jmax (peak, std::abs (block.getSample (c, f)));
            }
        EXPECT_GT (peak, 0.0f) << "the drum still rings at block size " << blockSize;
    }
}
