#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** Sets of take numbers held as runs ("1-4, 7") rather than one by one: a file name may ask for
    take 2147483647, and listing every number up to it would cost gigabytes. Everything here
    costs time and memory in proportion to the takes really present, never to their values. */
class TakeRanges
{
public:
    /** A run of consecutive take numbers, first to last, both included. */
    using Range = std::pair<int, int>;

    /** The runs of ascending, distinct take numbers. */
    static std::vector<Range> of (const std::vector<int>& ascendingTakes);

    /** The runs of numbers from 1 to highest that ascendingTakes lacks. */
    static std::vector<Range> missing (const std::vector<int>& ascendingTakes, int highest);

    /** How many numbers the runs hold (up to 2^31, so not an int). */
    static juce::int64 count (const std::vector<Range>& ranges);

    /** "1-4, 7": single numbers alone, longer runs as first-last. */
    static juce::String format (const std::vector<Range>& ranges);
};
