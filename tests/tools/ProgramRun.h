#pragma once

// Runs a companion program as its users do, in a shell, under a watchdog: a run that does not end
// in time is killed and reported as such, so that a hang fails the test instead of stalling it.

#include <juce_core/juce_core.h>

namespace programrun
{
struct Result
{
    bool finished = false; // false: still running when the time was up, and killed
    int exitCode = -1;
    juce::String output; // standard output and standard error together
};

inline Result runShell (const juce::String& commandLine, int timeoutMs)
{
    Result result;
    juce::ChildProcess process;
    if (!process.start (juce::StringArray { "/bin/sh", "-c", commandLine }, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    // Read while waiting, so that a chatty program never blocks on a full pipe. isRunning is
    // not asked again once it said no: juce::ChildProcess then forgets the exit status.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    char buffer[4096];
    bool running = true;
    while (running && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const auto n = process.readProcessOutput (buffer, (int) sizeof (buffer));
        if (n > 0)
            result.output += juce::String::fromUTF8 (buffer, n);
        else if (!(running = process.isRunning()))
            break;
        else
            juce::Thread::sleep (5);
    }

    if (running)
    {
        process.kill();
        return result;
    }
    result.output += process.readAllProcessOutput();
    result.finished = true;
    result.exitCode = (int) process.getExitCode();
    return result;
}

/** A path quoted for the shell. */
inline juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName().replace ("'", "'\\''") + "'";
}
} // namespace programrun
