/*
 * Reads bytes as a MIDI file, checks the resulting time line event by event, then renders its
 * opening blocks and checks the sound. The kit must be written to the folder before a run, because
 * the renderer loads it from there. The first check that breaks ends the run and leaves its text
 * in the outcome.
 */
#include "FuzzMidiCase.h"

#include "MidiPerformance.h"
#include "OfflineRenderer.h"
#include "StandardMidiFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace fuzzmidi
{
bool writeKit (const juce::File& folder)
{
    const auto file = folder.getChildFile ("D3").getChildFile ("hit.wav");
    if (!file.getParentDirectory().createDirectory().wasOk())
        return false;
    // A JUCE file stream starts at the end of an existing file, so without this a new kit would be
    // appended to an old one.
    file.deleteFile();

    // The envelope falls in a straight line, from 1 at frame 0 through 0.5 at frame 128 to 1/256
    // at the last, so the tone stays within 0.5 and cannot clip.
    juce::AudioBuffer<float> tone (1, 256);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * std::sin (0.1f * (float) i) * (1.0f - (float) i / 256.0f));

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it exists; a failed createWriterFor leaves it with the
    // caller, so it is let go only here.
    stream.release();
    return writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
}

Outcome run (const std::uint8_t* data, std::size_t size, const juce::File& kitFolder)
{
    Outcome outcome;
    const auto fail = [&outcome] (const std::string& what)
    {
        outcome.failure = what;
        return outcome;
    };

    MidiPerformance performance;
    juce::String error;
    outcome.read = performance.loadFromBytes (data, size, "input", error);

    if (!outcome.read)
    {
        if (error.isEmpty() || !performance.getEvents().empty())
            return fail ("a refused file must say why and hold nothing");
        return outcome;
    }

    // The time line.
    const auto& events = performance.getEvents();
    if (events.size() > (size_t) StandardMidiFile::maxEvents)
        return fail ("more events than the limit");
    if (!std::isfinite (performance.getEndSeconds()) || performance.getEndSeconds() < 0.0)
        return fail ("the end time is not a finite time from 0");

    int noteOns = 0;
    double previous = 0.0;
    for (const auto& event : events)
    {
        // Comparisons with NaN are false, so the finite test is needed too. Equal times pass, as
        // in a chord.
        if (!std::isfinite (event.seconds) || event.seconds < previous || event.seconds > performance.getEndSeconds())
            return fail ("an event's time is out of order or beyond the end: " + std::to_string (event.seconds));
        previous = event.seconds;

        const auto* bytes = event.message.getRawData();
        const auto status = bytes[0];
        // Program change (0xc0) and channel pressure (0xd0) carry one data byte, the rest two:
        // status 0x93 masks to 0x90 and needs 3 bytes.
        const auto expectedSize = ((status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0) ? 2 : 3;
        if (status < 0x80 || status >= 0xf0 || event.message.getRawDataSize() != expectedSize)
            return fail ("an event that is no channel message of its proper length");
        for (int i = 1; i < expectedSize; ++i)
            if (bytes[i] >= 0x80)
                return fail ("a data byte of 128 or more");
        // A note-on of velocity 0 acts as a note-off and is not counted.
        noteOns += event.message.isNoteOn (false) ? 1 : 0;
    }
    if (noteOns != performance.getNumNoteOns())
        return fail ("the note-on count is wrong");

    // The sound: the first blocks, in the timing the input's length picks.
    OfflineRenderer::Settings settings;
    settings.blockSize = blockSize;
    settings.seed = 1;
    settings.timing = size % 2 == 0 ? VorluneEngine::MidiTiming::sampleAccurate : VorluneEngine::MidiTiming::startOfBlock;
    OfflineRenderer renderer (settings);
    if (!renderer.loadSamples (kitFolder, error))
        return fail ("the kit does not load: " + error.toStdString());

    bool finite = true;
    OfflineRenderer::Summary summary;
    // The audio callback only gathers the finite flag, which stays false once cleared; the last
    // callback counts blocks and returns false on its eighth call.
    renderer.render (
        performance, [&finite] (const juce::AudioBuffer<float>& piece)
        {
            for (int c = 0; c < piece.getNumChannels(); ++c)
                for (int i = 0; i < piece.getNumSamples(); ++i)
                    finite = finite && std::isfinite (piece.getSample (c, i));
            return true; },
        summary, error,
        [&outcome] (double, double)
        { return ++outcome.blocksRendered < maxBlocks; });

    if (!finite)
        return fail ("the render holds a sample that is not finite");
    if (summary.noteOns != noteOns)
        return fail ("the render counts other note-ons than the file");
    return outcome;
}
} // namespace fuzzmidi
