#pragma once

// Small generated inputs for the companion programs' tests: sample folders, WAV files and
// standard MIDI files made on the fly in a private temporary folder.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace companion_test
{
/** A fresh folder under the system's temporary folder, removed with everything in it. */
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vorlune-companion-test", {}, false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    /** Names of everything directly in the folder (hidden files included), sorted. */
    juce::StringArray listNames() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

private:
    juce::File folder;
};

/** A 16-bit WAV file: a sine, by default decaying so that a hit dies out as a real recording does. */
inline void writeWav (const juce::File& file, int numFrames = 2000, int numChannels = 1, double sampleRate = 48000.0,
                      double frequency = 440.0, float amplitude = 0.5f, bool decaying = true)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::AudioBuffer<float> buffer (numChannels, juce::jmax (1, numFrames));
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto decay = decaying ? std::exp (-6.0 * (double) i / juce::jmax (1, numFrames)) : 1.0;
            buffer.setSample (c, i, (float) (amplitude * decay * std::sin (juce::MathConstants<double>::twoPi * frequency * t)));
        }

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 16, {}, 0));
    jassert (writer != nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
}

inline void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

/** One note event of a generated MIDI file, in ticks. */
struct MidiNote
{
    int track = 0;
    int tick = 0;
    int note = 50;
    int velocity = 100;
    int lengthTicks = 120;
};

/** One tempo change, in ticks and microseconds per quarter note. */
struct TempoChange
{
    int tick = 0;
    int microsecondsPerQuarter = 500000;
};

/** A standard MIDI file with the notes on their tracks and the tempo map on track 0. */
inline void writeMidi (const juce::File& file, const std::vector<MidiNote>& notes, const std::vector<TempoChange>& tempi,
                       int ticksPerQuarter = 480, int fileType = 1)
{
    int numTracks = 1;
    for (const auto& n : notes)
        numTracks = juce::jmax (numTracks, n.track + 1);

    std::vector<juce::MidiMessageSequence> tracks ((size_t) numTracks);
    for (const auto& t : tempi)
    {
        auto m = juce::MidiMessage::tempoMetaEvent (t.microsecondsPerQuarter);
        m.setTimeStamp (t.tick);
        tracks[0].addEvent (m);
    }
    for (const auto& n : notes)
    {
        tracks[(size_t) n.track].addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), n.tick);
        tracks[(size_t) n.track].addEvent (juce::MidiMessage::noteOff (1, n.note), n.tick + n.lengthTicks);
    }

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    for (auto& track : tracks)
    {
        track.sort();
        track.updateMatchedPairs();
        midi.addTrack (track);
    }

    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out, fileType);
}
} // namespace companion_test
