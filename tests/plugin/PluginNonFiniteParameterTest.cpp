// NaN and infinities on every parameter, through each format's own path in JUCE's hosting (an
// LV2 patch:Set, a VST3 parameter change), in blocks of 1 to 4096 frames: the plugin plays
// exactly what it plays for the same values limited to their range (an infinity is the end of
// the range it points to, NaN leaves the last value), so its sound stays finite and no louder,
// and good values take over again with the next block.

#include "PluginHosting.h"
#include "PluginParameters.h"
#include "engine/VorluneEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;
constexpr int maximumBlock = 4096;
constexpr int probeNote = 69;
constexpr juce::int64 frames = 40960;

juce::File folder()
{
    return demoSet ("non-finite", { 50, 57, 62, probeNote }, 1, 0.6);
}

/** The blocks a host hands over: 1 frame at a time, then 64, 4096, 512 and 4096 again. */
std::vector<int> blockSizes()
{
    std::vector<int> sizes;
    juce::int64 at = 0;
    const auto fill = [&] (int size, juce::int64 until)
    {
        while (at < until)
        {
            sizes.push_back (size);
            at += size;
        }
    };
    fill (1, 256);
    fill (64, 4096);
    fill (4096, 16384);
    fill (512, 24576);
    fill (4096, frames);
    return sizes;
}

const std::vector<std::pair<juce::int64, int>> hits { { 0, 50 }, { 100, 57 }, { 3000, 62 }, { 9000, 50 }, { 17000, 57 }, { 25000, 62 }, { 33000, 50 } };

/** Where the controls change: the first block starting at or after each frame. */
constexpr juce::int64 firstBad = 128, firstGood = 2048, secondBad = 8192, secondGood = 16384;

struct Controls
{
    float volume, reverb, tone;
};
constexpr Controls startValues { 0.7f, 0.5f, 0.3f };
constexpr Controls goodValues { 0.4f, 0.6f, 0.5f };

/** What a bad value amounts to: an infinity the end of the range, NaN no change at all. */
std::optional<Controls> limited (float bad)
{
    if (std::isnan (bad))
        return {};
    const auto end = bad > 0.0f ? 1.0f : 0.0f;
    return Controls { end, end, end };
}

/** Runs the schedule: before the first block, and before each block where a change falls. */
template <typename RenderBlock, typename Change>
std::vector<float> play (RenderBlock&& renderBlock, Change&& change, float bad)
{
    std::vector<float> left, right;
    juce::int64 start = 0;
    change (std::optional<Controls> (startValues), std::optional<float>());
    bool changed[4] {};
    for (const auto size : blockSizes())
    {
        const juce::int64 at[] = { firstBad, firstGood, secondBad, secondGood };
        for (int i = 0; i < 4; ++i)
            if (!changed[i] && start >= at[i])
            {
                changed[i] = true;
                if (i % 2 == 0)
                    change (limited (bad), std::optional<float> (bad));
                else
                    change (std::optional<Controls> (goodValues), std::optional<float>());
            }

        juce::MidiBuffer midi;
        for (const auto& [frame, note] : hits)
            if (frame >= start && frame < start + size)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), (int) (frame - start));
        juce::AudioBuffer<float> block (2, size);
        renderBlock (block, midi);
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + size);
        right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + size);
        start += size;
    }
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

/** A control's value as the plugin hands it to the engine: snapped to the parameter's steps
    when the parameter takes it, and again when its value tree state reads it back. */
float asThePluginSendsIt (float value)
{
    const juce::NormalisableRange<float> range (0.0f, 1.0f, 0.001f);
    const auto taken = range.snapToLegalValue (range.convertFrom0to1 (value));
    return range.snapToLegalValue (range.convertFrom0to1 (range.convertTo0to1 (taken)));
}

/** The engine, driven as the plugin drives it, with the limited values. */
std::vector<float> engineWithLimitedValues (float bad)
{
    VorluneEngine engine;
    engine.prepare (rate, maximumBlock, 2);
    engine.useOwnDetuneGenerator (1);
    juce::String error;
    EXPECT_TRUE (engine.loadScale (folder(), error)) << error;

    return play ([&] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
                 { engine.render (block, midi, VorluneEngine::MidiTiming::sampleAccurate); },
                 [&] (std::optional<Controls> values, std::optional<float>)
                 {
                     if (values.has_value())
                     {
                         engine.setMasterVolume (asThePluginSendsIt (values->volume));
                         engine.setReverbAmount (asThePluginSendsIt (values->reverb));
                         engine.setTone (asThePluginSendsIt (values->tone));
                     } },
                 bad);
}

using Case = std::tuple<PluginBundle, float>;

class PluginNonFiniteParameter : public testing::TestWithParam<Case>
{
};

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    const auto bad = std::get<1> (info.param);
    return std::string (std::get<0> (info.param).format) + (std::isnan (bad) ? "_Nan" : (bad > 0.0f ? "_Inf" : "_MinusInf"));
}
} // namespace

TEST_P (PluginNonFiniteParameter, PlaysAsTheLimitedValues)
{
    const auto& [bundle, bad] = GetParam();
    auto plugin = loadPlugin (bundle, rate, maximumBlock);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (loadSampleFolder (*plugin, folder(), rate, maximumBlock, probeNote));

    float scaleBefore = 0.0f;
    const auto played = play ([&] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
                              {
                                  const juce::ScopedLock processing (plugin->getCallbackLock());
                                  plugin->processBlock (block, midi); },
                              [&] (std::optional<Controls> values, std::optional<float> badValue)
                              {
                                  if (badValue.has_value())
                                  {
                                      // Every parameter, the Scale too, gets the bad value.
                                      scaleBefore = findParameter (*plugin, "Scale")->getValue();
                                      for (const auto* name : { "Volume", "Reverb", "Tone", "Scale" })
                                          findParameter (*plugin, name)->setValueNotifyingHost (*badValue);
                                      return;
                                  }
                                  findParameter (*plugin, "Volume")->setValueNotifyingHost (values->volume);
                                  findParameter (*plugin, "Reverb")->setValueNotifyingHost (values->reverb);
                                  findParameter (*plugin, "Tone")->setValueNotifyingHost (values->tone); },
                              bad);

    const auto expected = engineWithLimitedValues (bad);
    ASSERT_TRUE (std::all_of (played.begin(), played.end(), [] (float v)
                              { return std::isfinite (v); }));
    juce::String difference;
    EXPECT_TRUE (sameSamples (played, expected, difference)) << difference;

    // What the plugin made of the Scale's bad value shows in its saved state: the end of the
    // range for an infinity, the value before it for NaN.
    const auto saved = parseVorluneState (getVorluneState (*plugin));
    ASSERT_NE (saved, nullptr);
    const auto* scale = saved->getChildByName ("Parameters")->getChildByAttribute ("id", "scale");
    ASSERT_NE (scale, nullptr);
    const auto lastScale = PluginParameters::numScaleChoices() - 1; // Scale's last step
    const auto expectedScale = std::isnan (bad) ? juce::roundToInt (scaleBefore * lastScale) : (bad > 0.0f ? lastScale : 0);
    EXPECT_EQ (scale->getDoubleAttribute ("value"), expectedScale);
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginNonFiniteParameter,
                          testing::Combine (testing::ValuesIn (builtPluginBundles()),
                                            testing::Values (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                                             -std::numeric_limits<float>::infinity())),
                          caseName);
