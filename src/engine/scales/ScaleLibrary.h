#pragma once

#include "engine/scales/ScalePreset.h"

#include <vector>

/** The built-in scales: the instrument's own four ("D Kurd", "Celtic", "Integral", "Hijaz", all
    on D3, ids 0 to 3, "D Kurd" the default), then scales handpan makers commonly build, each on
    its usual ding with its makers' notes, bottom notes included where real drums have them.

    Every scale has a stable id: sessions, the plugin's Scale parameter and recorded automation
    refer to scales by id, so a scale keeps its id, its name and its notes for good, a new scale
    takes the next free id, and no id is ever given to another scale. Ids stay below idCapacity,
    which is fixed for good too (the plugin's Scale parameter has one step per id). */
class ScaleLibrary
{
public:
    /** Ids 0 to idCapacity - 1 may name built-in scales. */
    static constexpr int idCapacity = 127;

    /** The instrument's own scales come first: ids 0 to 3. */
    static constexpr int numInstrumentScales = 4;

    /** Every built-in scale, in id order (a scale's id is its index). */
    static const std::vector<ScalePreset>& getScales();

    /** The scale with this id, or null when no built-in scale has it. */
    static const ScalePreset* findById (int id);

    /** The built-in scale of this name (exactly), or null. */
    static const ScalePreset* findByName (const juce::String& name);
};
