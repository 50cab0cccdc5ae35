#pragma once

#include "engine/InstrumentConstants.h"

/** The rule of "fill missing notes", in one place for the engine (which plays it), the drum
    (which shows it) and the inspector (which reports it): a note without samples plays the
    nearest note that has samples, at most InstrumentConstants::fillMaxSemitones away, repitched
    to the note; of two equally near, the lower one (played a little faster). */
namespace MissingNoteFill
{
/** The note whose samples play for the note, or -1 when none is near enough. hasSamples (int)
    tells whether a note has samples. A note that has samples plays its own. */
template <typename HasSamples>
int sourceNoteFor (int note, HasSamples&& hasSamples)
{
    if (hasSamples (note))
        return note;

    for (int distance = 1; distance <= InstrumentConstants::fillMaxSemitones; ++distance)
        for (const int candidate : { note - distance, note + distance })
            if (hasSamples (candidate))
                return candidate;

    return -1;
}
} // namespace MissingNoteFill
