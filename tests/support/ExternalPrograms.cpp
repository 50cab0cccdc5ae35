/*
 * Runs an external program for a test and gathers what it prints, under a time limit. The name is
 * first resolved to a full path; one loop then both drains the output and polls for the end. The
 * result counts as ran only when that loop saw the process end.
 */
#include "ExternalPrograms.h"

namespace testsupport
{
juce::File findProgram (const juce::String& name)
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {}))
    {
        const auto candidate = juce::File (folder).getChildFile (name);
        // Relative PATH entries are skipped, so the result does not depend on the working
        // directory.
        if (folder.startsWithChar ('/') && candidate.existsAsFile() && candidate.hasReadAccess())
            return candidate;
    }
    return {};
}

ProgramResult runProgram (const juce::StringArray& arguments, int timeoutMs)
{
    ProgramResult result;
    auto command = arguments;
    if (const auto program = findProgram (arguments[0]); program.existsAsFile())
        command.set (0, program.getFullPathName());

    juce::ChildProcess process;
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    // Read while waiting, so that a chatty program never blocks on a full pipe.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    char buffer[4096];
    bool running = true;
    while (running && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const auto n = process.readProcessOutput (buffer, (int) sizeof (buffer));
        if (n > 0)
            result.output += juce::String::fromUTF8 (buffer, n);
        else if ((running = process.isRunning()))
            juce::Thread::sleep (2);
    }

    // Still true only when the deadline passed: ran stays false, exitCode stays -1, and the output
    // so far is kept.
    if (running)
    {
        process.kill();
        return result;
    }

    // Picks up what was written between the last read and the exit.
    result.output += process.readAllProcessOutput();
    result.ran = true;
    result.exitCode = (int) process.getExitCode();
    return result;
}
} // namespace testsupport
