#include "ScalePresetManager.h"

std::vector<int> ScalePreset::toMidiNotes() const
{
    std::vector<int> notes;
    notes.reserve (intervals.size());

    for (const auto offset : intervals)
        notes.push_back (rootNote + offset);

    return notes;
}

ScalePresetManager::ScalePresetManager()
    : presets {
        { "D Kurd", 50, { 0, 3, 5, 7, 10, 12, 15, 17, 19 } },
        { "Celtic", 50, { 0, 2, 5, 7, 9, 12, 14, 17, 19 } },
        { "Integral", 50, { 0, 3, 5, 7, 9, 12, 15, 17, 21 } },
        { "Hijaz", 50, { 0, 1, 4, 5, 7, 8, 12, 13, 16 } },
    }
{
}

bool ScalePresetManager::setActivePresetIndex (int index) noexcept
{
    if (index < 0 || index >= (int) presets.size())
        return false;

    activeIndex = index;
    return true;
}
