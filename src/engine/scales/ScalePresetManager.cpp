/*
 * Holds the active scale as a copy and clamps the transposition, which survives a change of scale.
 */
#include "ScalePresetManager.h"

#include "engine/InstrumentConstants.h"
#include "engine/scales/ScaleLibrary.h"

// presets is declared before active, so front() reads a filled list.
ScalePresetManager::ScalePresetManager()
    : presets (ScaleLibrary::getScales())
    , active (presets.front())
{
}

bool ScalePresetManager::setActivePresetIndex (int index)
{
    if (index < 0 || index >= (int) presets.size())
        return false;

    active = presets[(size_t) index];
    return true;
}

void ScalePresetManager::setTransposition (int semitones) noexcept
{
    transposition = juce::jlimit (InstrumentConstants::lowestTransposition, InstrumentConstants::highestTransposition, semitones);
}
