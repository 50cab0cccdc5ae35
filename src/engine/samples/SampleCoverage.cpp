/*
 * Reduces a load report to the notes it filed in a choosable velocity layer; a failed load gives a
 * known coverage with no notes.
 */
#include "SampleCoverage.h"

SampleCoverage SampleCoverage::of (const SampleManager::LoadReport& report, bool loaded)
{
    SampleCoverage coverage;
    coverage.known = true;
    if (!loaded)
        return coverage;

    for (const auto& entry : report.entries)
        if (entry.outcome == SampleManager::LoadReport::Outcome::loaded && entry.key.velocityLayer >= 1 && entry.key.velocityLayer <= NoteMapping::highestVelocityLayer)
            coverage.recordedNotes.insert (entry.key.note);
    return coverage;
}
