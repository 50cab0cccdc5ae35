/*
 * Turns sorted take numbers into runs, finds the gaps between them, and counts or prints the runs,
 * in one pass over the input each time.
 */
#include "TakeRanges.h"

std::vector<TakeRanges::Range> TakeRanges::of (const std::vector<int>& ascendingTakes)
{
    std::vector<Range> ranges;
    for (const auto take : ascendingTakes)
    {
        // Compared by difference: take - 1 cannot overflow, a take being at least 1.
        if (!ranges.empty() && take - 1 == ranges.back().second)
            ranges.back().second = take;
        else
            ranges.emplace_back (take, take);
    }
    return ranges;
}

// Takes 1 and 4 with highest 6 give the gaps 2-3 and 5-6.
std::vector<TakeRanges::Range> TakeRanges::missing (const std::vector<int>& ascendingTakes, int highest)
{
    std::vector<Range> gaps;
    // 64 bits wide because the step past take 2147483647 would overflow an int.
    juce::int64 next = 1; // the lowest number not yet known to be present or missing

    for (const auto take : ascendingTakes)
    {
        if (take > highest)
            break;
        if (take > next)
            gaps.emplace_back ((int) next, take - 1);
        // jmax keeps a repeated take from moving next backwards.
        next = juce::jmax (next, (juce::int64) take + 1);
    }

    if (next <= highest)
        gaps.emplace_back ((int) next, highest);
    return gaps;
}

juce::int64 TakeRanges::count (const std::vector<Range>& ranges)
{
    juce::int64 total = 0;
    // Widened before subtracting, since the run 1 to 2147483647 plus 1 overflows an int on the
    // way.
    for (const auto& [first, last] : ranges)
        total += (juce::int64) last - first + 1;
    return total;
}

juce::String TakeRanges::format (const std::vector<Range>& ranges)
{
    juce::StringArray parts;
    for (const auto& [first, last] : ranges)
        parts.add (first == last ? juce::String (first) : juce::String (first) + "-" + juce::String (last));
    return parts.joinIntoString (", ");
}
