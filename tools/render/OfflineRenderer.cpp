#include "OfflineRenderer.h"

#include "MidiBufferAppender.h"

#include <cmath>

namespace
{
float peakOf (const juce::AudioBuffer<float>& block, int start, int length)
{
    float peak = 0.0f;
    for (int c = 0; c < block.getNumChannels(); ++c)
        peak = juce::jmax (peak, block.getMagnitude (c, start, length));
    return peak;
}

juce::int64 countOverFullScale (const juce::AudioBuffer<float>& block)
{
    juce::int64 count = 0;
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* samples = block.getReadPointer (c);
        for (int i = 0; i < block.getNumSamples(); ++i)
            count += std::abs (samples[i]) > 1.0f ? 1 : 0;
    }
    return count;
}
} // namespace

OfflineRenderer::OfflineRenderer (const Settings& s)
    : settings (s)
{
    // The same order as the instrument: the device starts (prepare), then the controls send
    // their values.
    engine.prepare (settings.sampleRate, settings.blockSize, numChannels);
    engine.setMasterVolume (settings.volume);
    engine.setReverbAmount (settings.reverb);
    engine.setTone (settings.tone);
    // At their defaults these leave the engine as it is: A = 440 Hz repitches nothing.
    engine.setTuning (settings.tuning);
    engine.setFillMissingNotes (settings.fillMissingNotes);
    engine.setNoteOffDamps (settings.noteOffDamps);
}

bool OfflineRenderer::loadSamples (const juce::File& folder, juce::String& error, SampleManager::LoadReport* report)
{
    return engine.loadScale (folder, error, report);
}

juce::int64 OfflineRenderer::frameOf (double seconds, double sampleRate)
{
    return (juce::int64) std::llround (seconds * sampleRate);
}

bool OfflineRenderer::render (const MidiPerformance& performance, const BlockWriter& writer, Summary& summary,
                              juce::String& error, const ProgressCallback& progress)
{
    summary = {};
    summary.noteOns = performance.getNumNoteOns();

    if (performance.getEndSeconds() > maxPerformanceSeconds)
    {
        error = "the MIDI file lasts " + juce::String (performance.getEndSeconds() / 60.0, 1) + " minutes; at most " + juce::String (juce::roundToInt (maxPerformanceSeconds / 60.0)) + " minutes can be rendered";
        return false;
    }

    const auto block = settings.blockSize;
    const auto rate = settings.sampleRate;

    // What the file holds is decided unit by unit: a whole block in live timing, where the sound
    // itself moves in blocks, one frame with sample-accurate timing, where it must not show the
    // block size at all.
    const juce::int64 unit = settings.timing == VorluneEngine::MidiTiming::startOfBlock ? block : 1;
    const auto roundUpToUnit = [unit] (juce::int64 frames)
    { return (frames + unit - 1) / unit * unit; };

    const auto eventEnd = roundUpToUnit (frameOf (performance.getEndSeconds(), rate) + 1); // always written
    const auto tailEnd = eventEnd + roundUpToUnit ((juce::int64) std::ceil (maxTailSeconds * rate));
    const auto quietLimit = roundUpToUnit ((juce::int64) std::ceil (quietSecondsToEnd * rate));
    summary.eventFrames = eventEnd;

    juce::AudioBuffer<float> buffer (numChannels, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // Quiet sound after the performance is held back, and written only if sound follows it: the
    // file ends where the sound died out rather than with the silence that proved it.
    juce::AudioBuffer<float> held (numChannels, (int) quietLimit + block);
    int heldFrames = 0;

    // Hands frames on in pieces of at most one block (whole blocks in live timing), each in a
    // buffer of its own, so that a writer may keep a copy of it.
    juce::AudioBuffer<float> piece (numChannels, block);
    const auto emit = [&] (const juce::AudioBuffer<float>& source, int start, int length)
    {
        for (int done = 0; done < length; done += block)
        {
            const auto pieceLength = juce::jmin (block, length - done);
            piece.setSize (numChannels, pieceLength, false, false, true);
            for (int c = 0; c < numChannels; ++c)
                piece.copyFrom (c, 0, source, c, start + done, pieceLength);

            summary.peak = juce::jmax (summary.peak, peakOf (piece, 0, piece.getNumSamples()));
            summary.samplesOverFullScale += countOverFullScale (piece);
            summary.framesWritten += piece.getNumSamples();
            if (!writer (piece))
            {
                error = "writing the audio failed";
                return false;
            }
        }
        return true;
    };
    const auto emitHeld = [&]
    {
        const auto ok = emit (held, 0, heldFrames);
        heldFrames = 0;
        return ok;
    };

    if (settings.seed.has_value())
        juce::Random::getSystemRandom().setSeed (*settings.seed);

    const auto& events = performance.getEvents();
    size_t next = 0;

    for (juce::int64 blockStart = 0; blockStart < tailEnd; blockStart += block)
    {
        midi.clear();
        while (next < events.size() && frameOf (events[next].seconds, rate) < blockStart + block)
        {
            const auto& message = events[next].message;
            MidiBufferAppender::append (midi, message.getRawData(), message.getRawDataSize(), (int) (frameOf (events[next].seconds, rate) - blockStart));
            ++next;
        }

        engine.render (buffer, midi, settings.timing);

        // Unit by unit: a unit inside the performance, or one that sounds, is written with
        // everything held before it; quiet ones are held, until the quiet has lasted too long.
        const auto length = (int) juce::jmin ((juce::int64) block, tailEnd - blockStart);
        int soundEnd = 0; // this block's frames up to the end of its last unit that sounds
        bool soundDied = false;

        for (int unitStart = 0; unitStart < length; unitStart += (int) unit)
        {
            const auto unitEnd = juce::jmin (unitStart + (int) unit, length);
            if (blockStart + unitStart < eventEnd || peakOf (buffer, unitStart, unitEnd - unitStart) >= silenceLevel)
                soundEnd = unitEnd;
            else if ((soundEnd > 0 ? 0 : heldFrames) + unitEnd - soundEnd > quietLimit)
            {
                soundDied = true;
                break;
            }
        }

        if (soundEnd > 0 && (!emitHeld() || !emit (buffer, 0, soundEnd)))
            return false;
        if (soundDied)
            break;

        for (int c = 0; c < numChannels; ++c)
            held.copyFrom (c, heldFrames, buffer, c, soundEnd, length - soundEnd);
        heldFrames += length - soundEnd;

        if (blockStart + length == tailEnd)
        {
            summary.tailCut = true;
            if (!emitHeld())
                return false;
        }

        const auto doneFrames = blockStart + length;
        const auto keepGoing = !progress || (doneFrames <= eventEnd ? progress ((double) doneFrames / (double) eventEnd, 0.0)
                                                                    : progress (1.0, (double) (doneFrames - eventEnd) / rate));
        if (!keepGoing)
        {
            error = "interrupted";
            return false;
        }
    }

    return true;
}
