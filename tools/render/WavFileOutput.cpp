/*
 * Streams audio blocks through a JUCE writer into an AtomicOutputFile: open, then write, then
 * finish, with the writer destroyed before the file is committed or discarded.
 */
#include "WavFileOutput.h"

WavFileOutput::~WavFileOutput()
{
    discard();
}

bool WavFileOutput::open (const juce::File& target, double sampleRate, int numChannels, bool overwrite, juce::String& error)
{
    discard();
    if (!file.open (target, overwrite, error))
        return false;

    auto stream = file.createStream();
    juce::WavAudioFormat wav;
    // When no writer can be made, JUCE leaves the stream with the caller, so stream keeps
    // ownership until the null check has passed.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write a " + juce::String (bitsPerSample) + "-bit WAV file at " + juce::String (sampleRate, 0) + " Hz";
        file.discard();
        return false;
    }

    stream.release(); // now owned by the writer
    return true;
}

bool WavFileOutput::write (const juce::AudioBuffer<float>& block)
{
    // Gives false before open and after finish or discard, when writer is null.
    return writer != nullptr && writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
}

bool WavFileOutput::finish (juce::String& error)
{
    if (writer == nullptr)
    {
        error = "nothing to save: the WAV file was not opened";
        return false;
    }

    writer.reset(); // writes the final header through the stream
    return file.commit (error);
}

void WavFileOutput::discard()
{
    writer.reset();
    file.discard();
}
