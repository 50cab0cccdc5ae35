#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The fixed settings of the instrument, in one place: the engine, the screen, the plugin, the
    tools, the benchmarks and the tests' reference models all read them from here. */
namespace InstrumentConstants
{
/** Voices sounding at once; a hit when all sound cuts voice 0 off. */
inline constexpr int numVoices = 64;

/** Width, in semitones, of the random detune given to every hit (±3 cents). */
inline constexpr float pitchVariationSemitones = 0.06f;

/** The master gain an engine starts with, before the Volume control first reaches it. */
inline constexpr float initialMasterGain = 0.8f;

/** The controls' start values, 0 to 1, as the controls hold them (the engine gets them as float). */
inline constexpr double defaultVolume = 0.85;
inline constexpr double defaultReverb = 0.25;
inline constexpr double defaultTone = 0.55;

/** What the engine's prepare applies, whatever the controls show (until a control moves). */
inline constexpr float preparedReverbAmount = 0.25f;
inline constexpr float preparedTone = 0.5f;

/** Transposition of the chosen scale, in semitones. */
inline constexpr int lowestTransposition = -12;
inline constexpr int highestTransposition = 12;

/** The reference pitch of A4 the samples are taken to be tuned to, and the range a player may
    tune the instrument to: every sample plays repitched by the ratio of the two. At the default
    the ratio is exactly 1 and nothing is repitched. */
inline constexpr float defaultReferencePitchHz = 440.0f;
inline constexpr float lowestReferencePitchHz = 415.0f;
inline constexpr float highestReferencePitchHz = 466.0f;

/** The pitch ratio every sample plays at for a reference pitch (limited to the range); exactly 1
    at the default. */
inline double tuningRatio (float referencePitchHz) noexcept
{
    return (double) juce::jlimit (lowestReferencePitchHz, highestReferencePitchHz, referencePitchHz) / (double) defaultReferencePitchHz;
}

/** With "fill missing notes" on, a note without samples plays the nearest recorded note at most
    this many semitones away, repitched; off by default, such a note is silent. */
inline constexpr int fillMaxSemitones = 2;

/** The velocity of every computer-key hit. */
inline constexpr float keyVelocity = 0.85f;

/** The amplitude envelope of every hit, in seconds and as a level. */
inline juce::ADSR::Parameters envelopeParameters() noexcept
{
    return { 0.001f, 0.02f, 0.9f, 1.8f };
}

//==============================================================================
/** A damped hit (a hand laid on a ringing note, the space bar, All Sound Off) fades out over
    this time, along half a cosine from its level down to silence: a hand's quick stop, yet with
    no edge in the sound. As measured (VorluneVoiceDampTest's DampClick): no fade of 2 ms or more
    steps further between two frames than the note itself does (a cut in one frame steps 2 to 17
    times as far); what decides is the splatter, the energy a fade scatters well above the
    note. Half a cosine scatters 20 to 35 dB less than a straight fade of the same length, and
    from 20 ms on less than 16-bit noise (-96 dB) even on a low A2; 30 ms keeps more than 10 dB
    below that there (-109 dB; -119 dB on D3), and still stops the note within a sixteenth at
    any tempo. */
inline constexpr double dampSeconds = 0.03;

/** The frames of a damp's fade at a sample rate: at least one. */
inline int dampFrames (double sampleRate) noexcept
{
    const double frames = dampSeconds * sampleRate;
    return frames >= 1.0 ? (int) juce::jmin (frames + 0.5, 1.0e6) : 1;
}

//==============================================================================
/** The tone control: a second-order low-pass whose cutoff runs in a straight line from
    toneLowestHz (tone 0) to toneHighestHz (tone 1). */
inline constexpr float toneLowestHz = 900.0f;
inline constexpr float toneHighestHz = 12000.0f;
inline constexpr float toneQ = 0.707f;

/** A tone below the range must not ask for a cutoff at or below 0 Hz, which gives an unstable
    (or NaN) filter whose output never becomes finite again. */
inline constexpr float toneFloorHz = 20.0f;

/** Below 24 kHz the top of the tone range would reach half the sample rate, where a low-pass
    has no stable form: the cutoff stays below this fraction of the rate. */
inline constexpr double toneCeilingFractionOfRate = 0.45;

/** The low-pass cutoff for a tone at a sample rate. */
inline float toneCutoffHz (float tone, double sampleRate) noexcept
{
    return juce::jmin (juce::jmax (toneFloorHz, juce::jmap (tone, toneLowestHz, toneHighestHz)),
                       (float) (toneCeilingFractionOfRate * sampleRate));
}

//==============================================================================
/** The reverb for an amount from 0 to 1: a large, fairly bright room whose wet level grows with
    the amount while the dry level falls a little. */
inline juce::Reverb::Parameters reverbParameters (float amount) noexcept
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.82f;
    parameters.damping = 0.38f;
    parameters.wetLevel = 0.45f * juce::jlimit (0.0f, 1.0f, amount);
    parameters.dryLevel = 1.0f - 0.15f * amount;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    return parameters;
}

//==============================================================================
/** A MIDI message's bytes make a hit: a note-on, on any channel, with a velocity above 0. A
    note-on cut short before its velocity byte is none. Read in place, as juce::MidiMessage
    would read them, so that no message is copied. */
inline bool isNoteOn (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0;
}

/** The velocity, 0 to 1, of a note-on's bytes: the velocity byte divided by 127. */
inline float noteOnVelocity (const juce::uint8* data) noexcept
{
    return data[2] * (1.0f / 127.0f);
}

/** A MIDI message's bytes release a note: a note-off, or a note-on with velocity 0, any channel.
    The instrument ignores them unless note-offs are to damp (the "Note-off damps" switch). */
inline bool isNoteOff (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes >= 3 && ((data[0] & 0xf0) == 0x80 || ((data[0] & 0xf0) == 0x90 && data[2] == 0));
}

/** Controller 120, All Sound Off, on any channel and with any value: everything falls silent,
    the room's tail included. */
inline bool isAllSoundOff (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes >= 3 && (data[0] & 0xf0) == 0xb0 && data[1] == 120;
}

/** Controller 123, All Notes Off, on any channel: a note-off for every note at once. */
inline bool isAllNotesOff (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes >= 3 && (data[0] & 0xf0) == 0xb0 && data[1] == 123;
}
} // namespace InstrumentConstants
