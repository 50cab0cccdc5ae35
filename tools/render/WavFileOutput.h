#pragma once

#include "AtomicOutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** A WAV file written block by block that appears only when complete (see AtomicOutputFile):
    an error or an early exit leaves no file behind, and without overwrite an existing file is
    never replaced. */
class WavFileOutput
{
public:
    static constexpr int bitsPerSample = 24;

    WavFileOutput() = default;
    ~WavFileOutput();

    bool open (const juce::File& target, double sampleRate, int numChannels, bool overwrite, juce::String& error);
    bool write (const juce::AudioBuffer<float>& block);

    /** Completes the header and moves the file into place. */
    bool finish (juce::String& error);

    /** Why a write failed (a full disk, a file size limit), or empty. */
    juce::String getWriteError() const { return file.getWriteError(); }

    /** Drops everything written so far. */
    void discard();

private:
    AtomicOutputFile file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
