/*
 * Walks the marks once, carrying the running seconds, the last mark's tick and the current tick
 * length from one secondsAt call to the next.
 */
#include "TempoMap.h"

TempoMap::TempoMap (short division, std::vector<Mark> tempoMarks)
    : timeDivision (division)
    , marks (std::move (tempoMarks))
    , secondsPerTickUnit (1.0 / (division & 0x7fff))
    , secondsPerTick (0.5 * secondsPerTickUnit)
{
}

double TempoMap::secondsAt (juce::int64 tick) noexcept
{
    jassert (tick >= lastTickAsked);
    lastTickAsked = tick;

    // SMPTE time: a fixed number of ticks per second, whatever the tempo events say.
    if (timeDivision < 0)
        return (double) tick / (-(timeDivision >> 8) * (timeDivision & 0xff));

    const auto time = (double) tick;

    // At 480 ticks per quarter with a 250000 microsecond tempo at tick 480, tick 960 gives 0.5 s
    // up to the mark plus 480 shorter ticks, 0.75 s in all.
    while (next < marks.size() && (double) marks[next].tick < time)
    {
        const auto markTime = (double) marks[next].tick;
        secondsAtLastMark += (markTime - lastMarkTick) * secondsPerTick;
        lastMarkTick = markTime;

        for (; next < marks.size() && (double) marks[next].tick == markTime; ++next)
            if (marks[next].setsTempo)
                secondsPerTick = secondsPerTickUnit * (marks[next].microsecondsPerQuarter / 1000000.0);
    }

    return secondsAtLastMark + (time - lastMarkTick) * secondsPerTick;
}
