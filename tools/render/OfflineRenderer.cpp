#include "OfflineRenderer.h"

#include "MidiBufferAppender.h"

#include <cmath>

namespace
{
float peakOf (const juce::AudioBuffer<float>& block)
{
    float peak = 0.0f;
    for (int c = 0; c < block.getNumChannels(); ++c)
        peak = juce::jmax (peak, block.getMagnitude (c, 0, block.getNumSamples()));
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
}

bool OfflineRenderer::loadSamples (const juce::File& folder, juce::String& error)
{
    return engine.loadScale (folder, error);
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
    const auto eventBlocks = frameOf (performance.getEndSeconds(), rate) / block + 1;
    summary.eventFrames = eventBlocks * block;

    juce::AudioBuffer<float> buffer (numChannels, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    const auto emit = [&] (const juce::AudioBuffer<float>& finished)
    {
        summary.peak = juce::jmax (summary.peak, peakOf (finished));
        summary.samplesOverFullScale += countOverFullScale (finished);
        summary.framesWritten += finished.getNumSamples();
        if (writer (finished))
            return true;
        error = "writing the audio failed";
        return false;
    };
    const auto cancelled = [&] (double fraction, double tailSeconds)
    {
        if (!progress || progress (fraction, tailSeconds))
            return false;
        error = "interrupted";
        return true;
    };

    if (settings.seed.has_value())
        juce::Random::getSystemRandom().setSeed (*settings.seed);

    const auto& events = performance.getEvents();
    size_t next = 0;

    for (juce::int64 b = 0; b < eventBlocks; ++b)
    {
        const auto blockStart = b * block;
        midi.clear();
        while (next < events.size() && frameOf (events[next].seconds, rate) < blockStart + block)
        {
            const auto& message = events[next].message;
            MidiBufferAppender::append (midi, message.getRawData(), message.getRawDataSize(), (int) (frameOf (events[next].seconds, rate) - blockStart));
            ++next;
        }

        engine.render (buffer, midi);
        if (!emit (buffer) || cancelled ((double) (b + 1) / (double) eventBlocks, 0.0))
            return false;
    }

    // The tail: keep rendering until the output has stayed below -90 dBFS for a while. Quiet
    // blocks are held back and written only if sound follows them, so the file ends where the
    // sound died out rather than with the silence that proved it.
    const auto heldLimit = (int) std::ceil (quietSecondsToEnd * rate / block);
    std::vector<juce::AudioBuffer<float>> held ((size_t) heldLimit, juce::AudioBuffer<float> (numChannels, block));
    int numHeld = 0;
    const auto tailLimit = (juce::int64) std::ceil (maxTailSeconds * rate);

    midi.clear();
    for (juce::int64 tailFrames = 0;; tailFrames += block)
    {
        if (tailFrames >= tailLimit)
        {
            summary.tailCut = true;
            for (int i = 0; i < numHeld; ++i)
                if (!emit (held[(size_t) i]))
                    return false;
            break;
        }

        engine.render (buffer, midi);

        if (peakOf (buffer) < silenceLevel)
        {
            if (numHeld == heldLimit)
                break;
            held[(size_t) numHeld++].makeCopyOf (buffer, true);
        }
        else
        {
            for (int i = 0; i < numHeld; ++i)
                if (!emit (held[(size_t) i]))
                    return false;
            numHeld = 0;
            if (!emit (buffer))
                return false;
        }

        if (cancelled (1.0, (double) (tailFrames + block) / rate))
            return false;
    }

    return true;
}
