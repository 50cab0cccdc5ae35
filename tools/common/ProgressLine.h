#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** One self-overwriting status line on a terminal ("\r" and padding), throttled so that a fast
    loop does not spend its time printing. Does nothing when disabled (output is not a terminal),
    so callers never need to ask. */
class ProgressLine
{
public:
    ProgressLine (std::ostream& out, bool enabled);
    ~ProgressLine();

    ProgressLine (const ProgressLine&) = delete;
    ProgressLine& operator= (const ProgressLine&) = delete;

    /** Shows text, at most about ten times a second unless force is set. */
    void show (const juce::String& text, bool force = false);

    /** Erases the line, leaving the cursor at its start. */
    void clear();

    /** "[#########-----------]  45%" for a fraction from 0 to 1 (limited to that range). */
    static juce::String bar (double fraction, int width = 30);

    /** True when the file descriptor is a terminal (isatty). */
    static bool isTerminal (int fileDescriptor);

private:
    std::ostream& out;
    const bool enabled;
    int shownLength = 0;
    juce::uint32 lastShownMs = 0;
    bool shownOnce = false;
};
