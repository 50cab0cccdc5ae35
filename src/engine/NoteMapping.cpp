#include "NoteMapping.h"

NoteMapping::Selection NoteMapping::select (int note, float velocity, int roundRobinCount)
{
    Selection selection;
    selection.note = note;

    // Thresholds compared in single precision: 0.4f itself is already a loud-ish hit.
    if (velocity < 0.4f)
        selection.velocityLayer = 1;
    else if (velocity < 0.75f)
        selection.velocityLayer = 2;
    else
        selection.velocityLayer = 3;

    auto& last = lastRoundRobin[note]; // created at 0 on the first hit of the note

    if (roundRobinCount > 0)
    {
        last = (last % roundRobinCount) + 1;
        selection.roundRobin = last;
    }

    return selection;
}
