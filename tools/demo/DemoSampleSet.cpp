#include "DemoSampleSet.h"

#include "engine/samples/SampleNaming.h"
#include "engine/scales/ScaleLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <set>

namespace
{
/** One decaying sine component of the tone. */
struct Partial
{
    double ratio;         // frequency as a multiple of the fundamental
    double level;         // level in the loudest layer
    double decaySeconds;  // time to fall by 60 dB, for a note near 150 Hz
    double brightnessExp; // how much softer layers lose of it: level * brightness^exp
};

// A tuned steel note: fundamental (with a slightly detuned twin that makes it beat slowly),
// octave and twelfth as the tuned overtones, then faint inharmonic modes of the shell.
constexpr std::array<Partial, 7> partials { {
    { 1.0, 1.00, 3.6, 0.0 },
    { 1.0, 0.22, 3.0, 0.0 }, // the twin; its exact ratio is set per take
    { 2.0, 0.55, 2.3, 1.0 },
    { 3.0, 0.32, 1.4, 2.0 },
    { 4.02, 0.09, 0.7, 3.0 },
    { 5.43, 0.06, 0.45, 3.5 },
    { 6.87, 0.04, 0.3, 4.0 },
} };

constexpr std::array<double, 3> layerBrightness { 0.35, 0.65, 1.0 };
// Peaks leave headroom: a player lets many loud hits ring together through the same mix.
constexpr std::array<double, 3> layerPeak { 0.12, 0.25, 0.45 };
constexpr std::array<double, 3> layerAttackSeconds { 0.004, 0.002, 0.001 };

double layerValue (const std::array<double, 3>& table, int velocityLayer)
{
    return table[(size_t) juce::jlimit (1, 3, velocityLayer) - 1];
}

/** A small deviation in [-amount, amount]. */
double vary (juce::Random& random, double amount)
{
    return (random.nextDouble() * 2.0 - 1.0) * amount;
}
} // namespace

std::vector<int> DemoSampleSet::instrumentScaleNotes()
{
    std::set<int> notes;
    for (int id = 0; id < ScaleLibrary::numInstrumentScales; ++id)
        for (const auto note : ScaleLibrary::findById (id)->toMidiNotes())
            notes.insert (note);
    return { notes.begin(), notes.end() };
}

juce::String DemoSampleSet::noteFolderName (int note)
{
    return SampleNaming::folderNameForNote (note);
}

juce::String DemoSampleSet::sampleFileName (int note, int velocityLayer, int take)
{
    return noteFolderName (note) + "_vel" + juce::String (velocityLayer) + "_rr" + juce::String (take) + ".wav";
}

juce::AudioBuffer<float> DemoSampleSet::synthesise (int note, int velocityLayer, int take, const Options& options)
{
    const auto rate = options.sampleRate;
    const auto numFrames = juce::jmax (1, (int) std::lround (options.seconds * rate));
    const auto numChannels = juce::jmax (1, options.numChannels);

    juce::Random random ((juce::int64) note * 1000003 + velocityLayer * 1009 + take);

    const auto brightness = layerValue (layerBrightness, velocityLayer);
    const auto fundamental = 440.0 * std::pow (2.0, (note - 69 + vary (random, 0.04)) / 12.0);
    const auto decayScale = std::pow (150.0 / fundamental, 0.3) * (1.0 + vary (random, 0.06));

    juce::AudioBuffer<float> out (numChannels, numFrames);
    out.clear();

    std::vector<double> mix ((size_t) numFrames * 2, 0.0); // left, right interleaved

    for (size_t p = 0; p < partials.size(); ++p)
    {
        const auto& partial = partials[p];
        auto ratio = partial.ratio;

        if (p == 1)
            ratio += (0.6 + vary (random, 0.25)) / fundamental; // a beat of about 0.6 Hz

        const auto frequency = fundamental * ratio;
        if (frequency >= rate * 0.45)
            continue;

        const auto level = partial.level * std::pow (brightness, partial.brightnessExp) * (1.0 + vary (random, 0.12));
        const auto decay = std::exp (-6.907755 / (partial.decaySeconds * decayScale * rate)); // -60 dB over the decay time
        const auto pan = 0.5 + vary (random, 0.2);
        const auto gains = std::array<double, 2> { level * std::sqrt (1.0 - pan), level * std::sqrt (pan) };

        // A rotating phasor instead of a sine call per sample: two multiplications per step.
        const auto step = juce::MathConstants<double>::twoPi * frequency / rate;
        const auto stepCos = std::cos (step), stepSin = std::sin (step);
        const auto phase = random.nextDouble() * juce::MathConstants<double>::twoPi;
        auto re = std::cos (phase), im = std::sin (phase), envelope = 1.0;

        for (int i = 0; i < numFrames; ++i)
        {
            const auto value = im * envelope;
            mix[(size_t) i * 2] += value * gains[0];
            mix[(size_t) i * 2 + 1] += value * gains[1];

            const auto nextRe = re * stepCos - im * stepSin;
            im = re * stepSin + im * stepCos;
            re = nextRe;
            envelope *= decay;
        }
    }

    // The knock of the hand on the steel: a few milliseconds of low-passed noise, stronger and
    // brighter for harder strikes.
    {
        const auto knockFrames = juce::jmin (numFrames, (int) (0.012 * rate));
        const auto knockDecay = std::exp (-6.907755 / (0.010 * rate));
        const auto smoothing = 0.08 + 0.25 * brightness;
        auto envelope = 0.25 * brightness, state = 0.0;

        for (int i = 0; i < knockFrames; ++i)
        {
            state += smoothing * (vary (random, 1.0) - state);
            mix[(size_t) i * 2] += state * envelope;
            mix[(size_t) i * 2 + 1] += state * envelope;
            envelope *= knockDecay;
        }
    }

    // Onset ramp of a millisecond or so (no click), and a short fade at the end.
    const auto attackFrames = juce::jmax (1, (int) (layerValue (layerAttackSeconds, velocityLayer) * rate));
    const auto fadeFrames = juce::jmin (numFrames, (int) (0.05 * rate));
    double peak = 1.0e-9;

    for (int i = 0; i < numFrames; ++i)
    {
        auto gain = 1.0;
        if (i < attackFrames)
            gain *= 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / attackFrames);
        if (i >= numFrames - fadeFrames)
            gain *= (double) (numFrames - i) / fadeFrames;

        mix[(size_t) i * 2] *= gain;
        mix[(size_t) i * 2 + 1] *= gain;
        peak = juce::jmax (peak, std::abs (mix[(size_t) i * 2]), std::abs (mix[(size_t) i * 2 + 1]));
    }

    const auto scale = layerValue (layerPeak, velocityLayer) * (1.0 + vary (random, 0.03)) / peak;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* dest = out.getWritePointer (ch);
        const auto side = numChannels == 1 ? -1 : ch % 2; // mono takes the middle

        for (int i = 0; i < numFrames; ++i)
        {
            const auto left = mix[(size_t) i * 2], right = mix[(size_t) i * 2 + 1];
            dest[i] = (float) (scale * (side < 0 ? 0.5 * (left + right) : (side == 0 ? left : right)));
        }
    }

    return out;
}

bool DemoSampleSet::write (const juce::File& folder, const Options& options, juce::String& errorMessage)
{
    juce::WavAudioFormat wav;

    for (const auto note : options.notes)
    {
        const auto noteFolder = folder.getChildFile (noteFolderName (note));

        if (const auto created = noteFolder.createDirectory(); created.failed())
        {
            errorMessage = "Cannot create " + noteFolder.getFullPathName() + ": " + created.getErrorMessage();
            return false;
        }

        for (int layer = 1; layer <= options.velocityLayers; ++layer)
        {
            for (int take = 1; take <= options.takesPerLayer; ++take)
            {
                const auto file = noteFolder.getChildFile (sampleFileName (note, layer, take));
                const auto samples = synthesise (note, layer, take, options);

                file.deleteFile();
                auto stream = file.createOutputStream();
                std::unique_ptr<juce::AudioFormatWriter> writer;

                if (stream != nullptr)
                    writer.reset (wav.createWriterFor (stream.get(), options.sampleRate, (unsigned int) samples.getNumChannels(), options.bitsPerSample, {}, 0));

                if (writer == nullptr)
                {
                    errorMessage = "Cannot write " + file.getFullPathName();
                    return false;
                }

                stream.release(); // the writer owns it now

                if (!writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
                {
                    errorMessage = "Cannot write " + file.getFullPathName();
                    return false;
                }
            }
        }
    }

    return true;
}
