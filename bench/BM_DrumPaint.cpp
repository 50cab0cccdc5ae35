// The drum's repaint: a 21-note drum (nine on top, twelve bottom notes; and one of 21 top
// notes) against the instrument's nine-note drum, each painted whole into an image of the
// default window's play area (1024 x 564) with JUCE's software renderer, side by side in one
// loop, each paint timed on the thread's CPU clock. One field of each glows, as while a struck
// field fades (when the drum repaints 30 times a second).
//
// Counters: ns per paint for each, and the ratios to the nine-note drum's.

#include "engine/scales/ScaleFile.h"
#include "engine/scales/ScaleLibrary.h"
#include "ui/VorlunePadComponent.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
double cpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}

void setUp (VorlunePadComponent& pad, const ScalePreset& scale)
{
    pad.setSize (1024, 564);
    pad.setNotes (scale.toMidiNotes(), scale.bottomNotes);
    pad.stopTimer();
    // A struck field, glowing: the repaints that matter are the fade's.
    const auto& centre = pad.getZones()[1].centre;
    pad.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &pad, &pad, juce::Time(), centre, juce::Time(), 1, false));
}
} // namespace

static void BM_DrumPaintAgainstNineNotes (benchmark::State& state)
{
    static const juce::ScopedJuceInitialiser_GUI juce;

    const auto bottom = ScaleFile::parseNotes ("21", "C3 C#3 D3 D#3 E3 F3 F#3 G3 G#3 (A3 A#3 B3 C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4)");
    const auto top = ScaleFile::parseNotes ("21", "C3 C#3 D3 D#3 E3 F3 F#3 G3 G#3 A3 A#3 B3 C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4");
    VorlunePadComponent nine, withBottom, allTop;
    setUp (nine, *ScaleLibrary::findById (0));
    setUp (withBottom, bottom.scale);
    setUp (allTop, top.scale);

    juce::Image image (juce::Image::ARGB, 1024, 564, true);
    const auto paint = [&image] (VorlunePadComponent& pad)
    {
        juce::Graphics g (image);
        const double t0 = cpuNanoseconds();
        pad.paintEntireComponent (g, false);
        return cpuNanoseconds() - t0;
    };

    for (int i = 0; i < 20; ++i) // fonts and glyphs cached first
        for (auto* pad : { &nine, &withBottom, &allTop })
            paint (*pad);

    double nineNs = 0.0, bottomNs = 0.0, topNs = 0.0;
    for (auto _ : state)
    {
        nineNs += paint (nine);
        bottomNs += paint (withBottom);
        topNs += paint (allTop);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    const double paints = (double) state.iterations();
    state.counters["nine_ns_per_paint"] = nineNs / paints;
    state.counters["twentyone_with_bottom_ns_per_paint"] = bottomNs / paints;
    state.counters["twentyone_top_ns_per_paint"] = topNs / paints;
    state.counters["ratio_21_bottom_to_9"] = bottomNs / nineNs;
    state.counters["ratio_21_top_to_9"] = topNs / nineNs;
}
BENCHMARK (BM_DrumPaintAgainstNineNotes)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
