#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

/** Synthesises a scale folder of struck steel tones, laid out as the sample loader expects:
    one folder per note named like "D3" or "F#4" (note 60 is C4), holding files
    "<note>_vel<layer>_rr<take>.wav".

    Each tone is a few decaying partials (fundamental with a slow beat, octave, twelfth, a couple
    of faint inharmonic ones) over a short knock of the strike. Higher layers are louder and
    brighter; takes differ slightly in tuning, balance and decay. Everything is seeded by
    (note, layer, take), so the same options always give the same files. */
class DemoSampleSet
{
public:
    struct Options
    {
        std::vector<int> notes;
        int velocityLayers = 3;
        int takesPerLayer = 4;
        double sampleRate = 48000.0;
        int numChannels = 2;
        int bitsPerSample = 24;
        double seconds = 3.0;
    };

    /** The demo set's notes: every note of the instrument's own four scales (D3 to B4), ascending. */
    static std::vector<int> instrumentScaleNotes();

    /** The note folder name of a MIDI note: 60 gives "C4", 54 gives "F#3". */
    static juce::String noteFolderName (int note);

    /** The file name of one take, e.g. "D3_vel2_rr3.wav". */
    static juce::String sampleFileName (int note, int velocityLayer, int take);

    /** One take as float samples in [-1, 1], options.numChannels channels. */
    static juce::AudioBuffer<float> synthesise (int note, int velocityLayer, int take, const Options& options);

    /** Writes every note, layer and take into folder (created when missing), replacing files of
        the same names. False with errorMessage set when a file cannot be written. */
    static bool write (const juce::File& folder, const Options& options, juce::String& errorMessage);
};
