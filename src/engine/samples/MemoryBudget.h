#pragma once

#include <juce_core/juce_core.h>

/** How much memory the decoded samples of one folder may take, and how much of it is in use.

    A WAV header says how many frames a file holds, and a file may say billions while holding
    almost nothing on disk. The loader asks the budget before it sizes a sample's buffer, so that
    no file can make it ask the system for more than the machine can give: a file that does not
    fit is skipped with a reason, and the instrument stays usable with what did fit. */
class MemoryBudget
{
public:
    /** Half of the memory this process can have: the machine's physical memory, or less where
        a memory limit of the process (its address space or data size) or of its control group
        is lower. The other half is left to the instrument itself and to the rest of the system;
        a folder that needs more would push the machine into swapping or the process into an
        allocation failure. */
    static juce::int64 forThisMachine();

    /** A budget of this many bytes, none in use. */
    explicit MemoryBudget (juce::int64 totalBytes) noexcept
        : total (juce::jmax ((juce::int64) 0, totalBytes))
    {
    }

    juce::int64 getRemaining() const noexcept { return total - used; }
    bool fits (juce::int64 bytes) const noexcept { return bytes >= 0 && bytes <= getRemaining(); }

    void take (juce::int64 bytes) noexcept { used += bytes; }
    void giveBack (juce::int64 bytes) noexcept { used = juce::jmax ((juce::int64) 0, used - bytes); }

    /** "512 bytes", "3.5 MB": a size in words for a load report. */
    static juce::String describe (juce::int64 bytes);

private:
    juce::int64 total = 0;
    juce::int64 used = 0;
};
