/*
 * Builds the combo box's items from the built-in library and the entries its owner hands over, and
 * translates between items and scales in both directions. Each group of scales has its own range
 * of item ids, so an id alone tells scaleForItem where to look, and itemFor goes the other way. A
 * change of entries or of the scale in use rebuilds the whole list and then selects without
 * notifying.
 */
#include "ScaleBox.h"

#include "engine/scales/ScaleLibrary.h"

ScaleBox::ScaleBox()
{
    fill();
}

void ScaleBox::setEntries (Entries newEntries, const ScalePreset& inUse)
{
    // The old entries end here, before inUse is read, so inUse must not refer to a scale inside
    // them.
    entries = std::move (newEntries);
    showScale (inUse);
}

void ScaleBox::showScale (const ScalePreset& inUse)
{
    // A scale that no list holds (a session's, whose file is gone) keeps an item of its own.
    inUseElsewhere.reset();
    // Asked while inUseElsewhere is empty, so that only the real lists can answer.
    const auto wasListed = itemFor (inUse) != 0;
    if (!wasListed)
        inUseElsewhere = inUse;

    fill();
    setSelectedId (itemFor (inUse), juce::dontSendNotification);
}

void ScaleBox::fill()
{
    clear (juce::dontSendNotification);

    if (entries.folderLayout.has_value())
    {
        addSectionHeading ("This sample folder's drum");
        addItem (entries.folderLayout->name, folderLayoutItemId);
    }

    if (inUseElsewhere.has_value())
    {
        addSectionHeading ("In use");
        addItem (inUseElsewhere->name, inUseItemId);
    }

    if (entries.folderLayout.has_value() || inUseElsewhere.has_value())
        addSectionHeading ("Built-in scales");
    // Shifted by one because juce::ComboBox keeps item id 0 for "nothing selected": scale id 0
    // becomes item 1.
    for (const auto& scale : ScaleLibrary::getScales())
        addItem (scale.name, scale.id + 1);

    if (!entries.userScales.empty())
    {
        addSectionHeading ("Your scales");
        for (size_t i = 0; i < entries.userScales.size(); ++i)
            addItem (entries.userScales[i].name, firstUserItemId + (int) i);
    }

    if (!entries.skipped.empty())
    {
        addSectionHeading ("Scale files not read");
        for (size_t i = 0; i < entries.skipped.size(); ++i)
        {
            const auto& skipped = entries.skipped[i];
            addItem (skipped.fileName + ": " + skipped.reason, firstSkippedItemId + (int) i);
            setItemEnabled (firstSkippedItemId + (int) i, false);
        }
    }
}

const ScalePreset* ScaleBox::scaleForItem (int itemId) const
{
    if (itemId == folderLayoutItemId)
        return entries.folderLayout.has_value() ? &*entries.folderLayout : nullptr;
    if (itemId == inUseItemId)
        return inUseElsewhere.has_value() ? &*inUseElsewhere : nullptr;
    // With three user scales, items 2001 to 2003 give indices 0 to 2, and 2004 falls through to
    // the library lookup.
    if (itemId >= firstUserItemId && itemId < firstUserItemId + (int) entries.userScales.size())
        return &entries.userScales[(size_t) (itemId - firstUserItemId)];
    return ScaleLibrary::findById (itemId - 1);
}

int ScaleBox::itemFor (const ScalePreset& scale) const
{
    // A scale with an id is matched by that id alone; one without is compared by its drum, the
    // folder's layout first, so that layout wins over a user scale with the same drum.
    if (scale.id != ScalePreset::noId)
        return ScaleLibrary::findById (scale.id) != nullptr ? scale.id + 1 : 0;
    if (entries.folderLayout.has_value() && entries.folderLayout->hasSameDrumAs (scale))
        return folderLayoutItemId;
    for (size_t i = 0; i < entries.userScales.size(); ++i)
        if (entries.userScales[i].hasSameDrumAs (scale))
            return firstUserItemId + (int) i;
    if (inUseElsewhere.has_value() && inUseElsewhere->hasSameDrumAs (scale))
        return inUseItemId;
    return 0;
}

void ScaleBox::showPopup()
{
    // Runs before the popup is built, so entries replaced by the callback are the ones shown.
    if (onOpen)
        onOpen();
    juce::ComboBox::showPopup();
}
