#pragma once

#include "engine/scales/ScalePreset.h"
#include "engine/scales/UserScales.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/** The scale selector: a combo box listing, in sections, the layout the loaded sample folder
    carries (first, by its name, when it has one), the built-in scales (the instrument's own
    four first, with the item ids 1 to 4; a built-in scale's item id is its id plus one), the
    player's own scales, a scale in use that no list holds (a session's, whose file has gone),
    and greyed, the scale files that gave no scale, each with its reason.

    Opening it first calls onOpen, so that its owner can read the player's scale folder again
    and a file written a moment ago is there to choose. Message thread only. */
class ScaleBox : public juce::ComboBox
{
public:
    struct Entries
    {
        std::optional<ScalePreset> folderLayout;
        std::vector<ScalePreset> userScales;
        std::vector<UserScales::Skipped> skipped; // the folder's layout file first, when it gave nothing
    };

    static constexpr int folderLayoutItemId = 1001;
    static constexpr int firstUserItemId = 2001;
    static constexpr int inUseItemId = 3001;
    static constexpr int firstSkippedItemId = 4001;

    /** Fills the list with the built-in scales only, none selected yet. */
    ScaleBox();

    /** Lists these scales and selects the one in use, without a change notification. */
    void setEntries (Entries newEntries, const ScalePreset& inUse);

    /** Selects the item of the scale in use, without a change notification. */
    void showScale (const ScalePreset& inUse);

    /** The scale an item stands for (null for none), as the list held it when it was chosen. */
    const ScalePreset* scaleForItem (int itemId) const;

    /** The scale of the selected item, or null. */
    const ScalePreset* getSelectedScale() const { return scaleForItem (getSelectedId()); }

    const Entries& getEntries() const noexcept { return entries; }

    std::function<void()> onOpen;
    void showPopup() override;

private:
    void fill();
    int itemFor (const ScalePreset& scale) const;

    Entries entries;
    std::optional<ScalePreset> inUseElsewhere; // shown under its own item when no list holds it
};
