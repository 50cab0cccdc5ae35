#pragma once

#include <juce_core/juce_core.h>

/** Programs from the system that a test runs (Debian's flac, sox, ...): found on the PATH, run
    with their arguments as given (no shell), under a time limit. A test whose program is
    missing skips and says why (scripts/setup.sh --test installs them all). */
namespace testsupport
{
/** The program's file on the PATH; a non-existent file when it is not there. */
juce::File findProgram (const juce::String& name);

struct ProgramResult
{
    bool ran = false; // started, and ended within its time
    int exitCode = -1;
    juce::String output; // standard output and standard error together
};

/** Runs the program (its first argument found on the PATH) and waits for it, for at most
    timeoutMs; a run that takes longer is killed. */
ProgramResult runProgram (const juce::StringArray& arguments, int timeoutMs = 60000);
} // namespace testsupport
