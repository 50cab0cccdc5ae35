#pragma once

#include <map>

/** Chooses the velocity layer and the round-robin take of each hit, and remembers the last
    take per note so repeated hits cycle through the recorded takes.

    No lock of its own: the engine calls it under its lock. */
class NoteMapping
{
public:
    /** Hits choose one of the layers 1 to this. */
    static constexpr int highestVelocityLayer = 3;

    struct Selection
    {
        int note = -1;
        int velocityLayer = 1; // 1, 2 or 3
        int roundRobin = 1;    // take number, from 1
    };

    /** Picks layer and take for a hit and advances the note's take counter.
        roundRobinCount is the highest take loaded for the note (0 when none). */
    Selection select (int note, float velocity, int roundRobinCount);

private:
    std::map<int, int> lastRoundRobin; // note -> take chosen last, shared by all layers
};
