#pragma once

#include "engine/samples/SampleManager.h"

#include <set>

/** Which notes a loaded sample folder can play: those with samples in a velocity layer a hit
    can choose. The drum marks the notes a folder lacks with it; it is read from the load's
    report, so that it is exactly what the load filed. */
struct SampleCoverage
{
    bool known = false;          // a folder has been loaded (it may still cover no note)
    std::set<int> recordedNotes; // when known

    bool isRecorded (int note) const { return recordedNotes.count (note) > 0; }

    /** What a load gave: nothing when it failed (the library then holds no samples). */
    static SampleCoverage of (const SampleManager::LoadReport& report, bool loaded);
};
