#pragma once

#include "engine/scales/ScalePreset.h"

#include <optional>
#include <vector>

/** The scales the drum can take and the choice of the active one, with its transposition: the
    built-in scales (ScaleLibrary, the instrument's own four first), the player's own scales and
    the layout the loaded sample folder carries. Message thread only. */
class ScalePresetManager
{
public:
    /** The built-in scales, the first ("D Kurd") active, no transposition. */
    ScalePresetManager();

    /** The built-in scales in id order: a scale's index is its id. */
    const std::vector<ScalePreset>& getPresets() const noexcept { return presets; }
    const ScalePreset& getActivePreset() const noexcept { return active; }

    /** Makes the built-in scale at index active; false (and no change) when there is no such scale. */
    bool setActivePresetIndex (int index);

    /** Makes any scale active: a player's own, a sample folder's. */
    void setActiveScale (const ScalePreset& scale) { active = scale; }

    /** Semitones the active scale's notes are moved by, limited to the instrument's range. */
    void setTransposition (int semitones) noexcept;
    int getTransposition() const noexcept { return transposition; }

    /** The notes the drum and the keys play: the active scale's, transposed. */
    std::vector<int> getActiveNotes() const { return active.toMidiNotes (transposition); }

    /** The player's own scales (UserScales), and the layout the loaded sample folder carries. */
    void setUserScales (std::vector<ScalePreset> scales) { userScales = std::move (scales); }
    const std::vector<ScalePreset>& getUserScales() const noexcept { return userScales; }
    void setFolderLayout (std::optional<ScalePreset> layout) { folderLayout = std::move (layout); }
    const std::optional<ScalePreset>& getFolderLayout() const noexcept { return folderLayout; }

private:
    std::vector<ScalePreset> presets;
    ScalePreset active; // a copy: a player's scale stays whole when the lists change
    int transposition = 0;
    std::vector<ScalePreset> userScales;
    std::optional<ScalePreset> folderLayout;
};
