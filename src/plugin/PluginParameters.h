#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The parameters a host sees and automates: Volume, Reverb and Tone (0 to 1), Scale, Transpose
    (-12 to +12 semitones), Tuning (the pitch of A4, 415 to 466 Hz), "Fill missing notes" and the
    "Note-off damps" switch (off: note-offs are ignored). Their IDs are stable: sessions and
    automation refer to them.

    Scale is a choice of a fixed number of steps, one per built-in scale id (ScaleLibrary's
    idCapacity, whether or not an id has a scale yet) and one last for the scale a session holds
    from a file. A host keeps automation as values from 0 to 1 (VST3) or as the step (LV2): with
    the number of steps fixed for good, each value keeps naming the same scale when new scales
    are added, and a step without a scale yet plays the first one. */
namespace PluginParameters
{
inline constexpr const char* volumeId = "volume";
inline constexpr const char* reverbId = "reverb";
inline constexpr const char* toneId = "tone";
inline constexpr const char* scaleId = "scale";
inline constexpr const char* transposeId = "transpose";
inline constexpr const char* tuningId = "tuning";
inline constexpr const char* fillMissingNotesId = "fillMissingNotes";
inline constexpr const char* noteOffDampsId = "noteOffDamps";

/** Bumped only if a parameter's meaning changes, so that hosts keep automation apart; a new
    parameter carries the version that brought it. */
inline constexpr int parameterVersion = 1;
inline constexpr int scalesVersion = 2;

/** Scale's steps: the built-in ids, then the session's own scale. */
int numScaleChoices();
int sessionScaleChoice();

/** The parameters, at the controls' start values and the first scale. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace PluginParameters
