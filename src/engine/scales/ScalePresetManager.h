#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One tuning of the drum: a name and the notes as offsets from the central note. */
struct ScalePreset
{
    juce::String name;
    int rootNote = 50;
    std::vector<int> intervals; // first entry is 0, the central note itself

    /** The preset's MIDI notes, central note first, in the order they sit on the drum. */
    std::vector<int> toMidiNotes() const;
};

/** The four built-in scales and the choice of the active one. Message thread only. */
class ScalePresetManager
{
public:
    ScalePresetManager();

    const std::vector<ScalePreset>& getPresets() const noexcept { return presets; }
    const ScalePreset& getActivePreset() const noexcept { return presets[(size_t) activeIndex]; }

    /** Makes the preset at index active; false (and no change) when there is no such preset. */
    bool setActivePresetIndex (int index) noexcept;

private:
    std::vector<ScalePreset> presets;
    int activeIndex = 0; // always names an existing preset
};
