#pragma once

#include "engine/scales/ScalePresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The parameters a host sees and automates: Volume, Reverb and Tone (0 to 1), Scale (one of
    the presets) and the "Note-off damps" switch (off: note-offs are ignored). Their IDs are
    stable: sessions and automation refer to them. */
namespace PluginParameters
{
inline constexpr const char* volumeId = "volume";
inline constexpr const char* reverbId = "reverb";
inline constexpr const char* toneId = "tone";
inline constexpr const char* scaleId = "scale";
inline constexpr const char* noteOffDampsId = "noteOffDamps";

/** Bumped only if a parameter's meaning changes, so that hosts keep automation apart. */
inline constexpr int parameterVersion = 1;

/** The parameters, at the controls' start values and the first preset. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout (const std::vector<ScalePreset>& presets);
} // namespace PluginParameters
