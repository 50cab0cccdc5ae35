#pragma once

#include "MainComponent.h"
#include "VorluneEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <vector>

namespace juce::detail
{
// JUCE's own hook for running one message of the message loop (its plugin clients use it);
// the tests pump the loop with it, since there is no modal loop here.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

/** Helpers for driving a MainComponent the way the running program does, without a window or
    an audio device, and for comparing what it plays with an engine driven by hand. */
namespace screentest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Runs the message loop until the condition holds; false when it did not within the time. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (!juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Runs every message already waiting, and those they post in turn. */
inline void pumpPending()
{
    for (int idle = 0; idle < 3;)
    {
        if (juce::detail::dispatchNextMessageOnSystemQueue (true))
            idle = 0;
        else
        {
            ++idle;
            juce::Thread::sleep (2);
        }
    }
}

/** A note folder name as the sample library reads it: note 60 is C4. */
inline juce::String noteFolderName (int note)
{
    static const char* names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

/** Writes a scale folder with one short take per velocity layer for every note from 50 to 71
    (all notes of every preset). Each note and layer sounds different: a decaying sine whose
    pitch follows the note and whose level follows the layer. */
inline void writeSampleFolder (const juce::File& folder)
{
    folder.createDirectory();
    juce::WavAudioFormat wav;
    constexpr double fileRate = 44100.0;
    constexpr int frames = 6000;

    for (int note = 50; note <= 71; ++note)
    {
        const auto noteFolder = folder.getChildFile (noteFolderName (note));
        noteFolder.createDirectory();
        for (int layer = 1; layer <= 3; ++layer)
        {
            juce::AudioBuffer<float> buffer (1, frames);
            const auto frequency = 110.0 * std::pow (2.0, (note - 45) / 12.0);
            for (int i = 0; i < frames; ++i)
                buffer.setSample (0, i, (float) (0.25 * layer * std::exp (-i / 2000.0) * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / fileRate)));

            const auto file = noteFolder.getChildFile ("hit_vel" + juce::String (layer) + "_rr1.wav");
            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fileRate, 1, 24, {}, 0));
            if (writer != nullptr)
            {
                stream.release(); // the writer owns it now
                writer->writeFromAudioSampleBuffer (buffer, 0, frames);
            }
        }
    }
}

/** Both channels of a run of blocks, one after the other. */
using Recording = std::vector<float>;

inline void append (Recording& recording, const juce::AudioBuffer<float>& block)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        recording.insert (recording.end(), block.getReadPointer (channel), block.getReadPointer (channel) + block.getNumSamples());
}

/** Blocks as the audio device would ask the screen for them. */
inline Recording renderScreen (MainComponent& screen, int blocks)
{
    Recording recording;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int i = 0; i < blocks; ++i)
    {
        block.setSize (2, blockSize, false, false, true);
        juce::AudioSourceChannelInfo info (block);
        screen.getNextAudioBlock (info);
        append (recording, block);
    }
    return recording;
}

/** Blocks rendered straight from an engine; the first one receives the given MIDI events. */
inline Recording renderEngine (VorluneEngine& engine, int blocks, const juce::MidiBuffer& firstBlockMidi = {})
{
    Recording recording;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int i = 0; i < blocks; ++i)
    {
        juce::MidiBuffer midi;
        if (i == 0)
            midi = firstBlockMidi;
        engine.render (block, midi);
        append (recording, block);
    }
    return recording;
}

inline float peak (const Recording& recording)
{
    float result = 0.0f;
    for (const auto value : recording)
        result = std::max (result, std::abs (value));
    return result;
}

/** The random detune of every hit comes from JUCE's shared generator; both sides of a
    comparison start from the same seed so that their hits are detuned alike. */
inline void seedDetune()
{
    juce::Random::getSystemRandom().setSeed (20240611);
}
} // namespace screentest
