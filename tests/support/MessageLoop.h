#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce::detail
{
// JUCE's own hook for running one message of the message loop (its plugin clients use it);
// the tests pump the loop with it, since there is no modal loop here.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace screentest
{
/** Runs the message loop until the condition holds; false when it did not within the time. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (!juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Runs every message already waiting, and those they post in turn. */
inline void pumpPending()
{
    for (int idle = 0; idle < 3;)
    {
        if (juce::detail::dispatchNextMessageOnSystemQueue (true))
            idle = 0;
        else
        {
            ++idle;
            juce::Thread::sleep (2);
        }
    }
}

} // namespace screentest
