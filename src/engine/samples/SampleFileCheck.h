#pragma once

#include "engine/samples/AiffFileCheck.h"
#include "engine/samples/CheckVerdict.h"
#include "engine/samples/FlacFileCheck.h"
#include "engine/samples/SampleFileFormat.h"
#include "engine/samples/WavFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <variant>

/** The header check of one sample file, chosen by the file's name (SampleFileFormat): WAV files
    get a WavFileCheck, FLAC files a FlacFileCheck, AIFF files an AiffFileCheck. Whatever the
    format, the header is checked before any reader sees the file, and a reader then sees only
    what the check passed. A file is never read as another format than its name gives: an AIFF
    file named .wav is refused by the WAV check, and the reason says what it holds. */
class SampleFileCheck
{
public:
    /** Checks the file as the format its name gives; nothing is decoded. */
    explicit SampleFileCheck (const juce::File& file);

    /** The format the file's name gives; WAV for a name of no accepted extension. */
    SampleFileFormat::Format getFormat() const noexcept { return format; }

    CheckVerdict getVerdict() const noexcept { return verdict; }

    /** Why a file is not readable, in words; empty when readable. */
    const juce::String& getReason() const noexcept { return reason; }

    /** For a readable file: a reader of the file's format (from the manager's registered ones),
        reading the checked stream; null when the file is not readable, can no longer be opened,
        or the reader refuses it. */
    std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formats) const;

    /** The WAV check of a file named as WAV, for what only WAV files tell (their data bytes as
        stored); null for the other formats. */
    const WavFileCheck* asWav() const noexcept { return std::get_if<WavFileCheck> (&check); }

private:
    juce::File file;
    SampleFileFormat::Format format = SampleFileFormat::Format::wav;
    std::variant<WavFileCheck, FlacFileCheck, AiffFileCheck> check;
    CheckVerdict verdict = CheckVerdict::notOfItsFormat;
    juce::String reason;
};
