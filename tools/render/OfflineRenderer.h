#pragma once

#include "MidiPerformance.h"
#include "engine/VorluneEngine.h"

#include <functional>
#include <optional>

/** Plays a MIDI performance through the instrument's own engine, block by block, as fast as the
    machine allows, and hands the finished sound to a writer.

    Each event goes into the MidiBuffer of the block in which it falls, at its frame offset, just
    as a host or a live MIDI input delivers it. By default the engine starts each note-on at its
    own frame (MidiTiming::sampleAccurate), so the sound is the same whatever the block size.
    In live timing (MidiTiming::startOfBlock) every note-on of a block starts at the block's
    first frame, so note timing is quantised to the block size exactly as in live play.

    After the last event the engine keeps rendering until the output has stayed below
    silenceLevel for quietSecondsToEnd (at most maxTailSeconds); the sound ends where it died
    out. In live timing the length moves in whole blocks, as the sound itself does; with
    sample-accurate timing it is counted in frames, so that no block size shows in the result. */
class OfflineRenderer
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        VorluneEngine::MidiTiming timing = VorluneEngine::MidiTiming::sampleAccurate;
        float volume = 0.85f; // the instrument's start-up control values
        float reverb = 0.25f;
        float tone = 0.55f;
        float tuning = 440.0f;           // the pitch of A4 in Hz
        bool fillMissingNotes = false;   // notes without samples borrow a neighbour's
        bool noteOffDamps = false;       // a note-off damps its note, as the instrument's switch does
        std::optional<juce::int64> seed; // seeds juce::Random::getSystemRandom() (the detune)
    };

    struct Summary
    {
        juce::int64 framesWritten = 0;
        juce::int64 eventFrames = 0; // frames up to the last event's (in live timing, to the end of its block)
        int noteOns = 0;
        float peak = 0.0f;                    // largest absolute sample value written
        juce::int64 samplesOverFullScale = 0; // written samples beyond +-1.0 (clipped in a PCM file)
        bool tailCut = false;                 // the tail reached its limit before the sound died out
    };

    static constexpr int numChannels = 2;
    static constexpr float silenceLevel = 3.1622777e-5f; // -90 dBFS
    static constexpr double quietSecondsToEnd = 2.0;     // this long below silenceLevel ends the tail
    static constexpr double maxTailSeconds = 60.0;
    static constexpr double maxPerformanceSeconds = 60.0 * 60.0;

    /** Receives the sound in order, in pieces of numChannels channels and 1 to blockSize frames
        (in live timing always whole blocks); false stops the render with a write error. */
    using BlockWriter = std::function<bool (const juce::AudioBuffer<float>& block)>;

    /** Told how far the render is: the fraction of the performance done, and the seconds of
        tail rendered so far (0 before the tail). Returning false cancels the render. Called
        after every block. */
    using ProgressCallback = std::function<bool (double fraction, double tailSeconds)>;

    explicit OfflineRenderer (const Settings& settings);

    /** Loads the scale folder into the engine, as the instrument's "Load Samples" does. The
        report, when given, is filled as SampleManager::loadScaleFolder fills it (its
        onProgress can stop the load). */
    bool loadSamples (const juce::File& folder, juce::String& error, SampleManager::LoadReport* report = nullptr);

    /** Renders the whole performance and its tail into the writer. */
    bool render (const MidiPerformance& performance, const BlockWriter& writer, Summary& summary,
                 juce::String& error, const ProgressCallback& progress = {});

    /** The frame at which an event at the given time falls. */
    static juce::int64 frameOf (double seconds, double sampleRate);

private:
    Settings settings;
    VorluneEngine engine;
};
