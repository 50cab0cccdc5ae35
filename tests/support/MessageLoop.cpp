#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace testsupport
{
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    auto& messageManager = *juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        // Dispatches for about a millisecond (sleeping a millisecond when nothing waits).
        messageManager.runDispatchLoopUntil (1);
    }

    return true;
}

void pumpPending()
{
    // The queue is first in, first out: a marker posted now runs after every message waiting,
    // and a second one after those that the first round posted in turn.
    for (int round = 0; round < 2; ++round)
    {
        // Shared with the message: a marker that never ran (the loop stopped) writes nothing
        // into a frame that is gone.
        auto reached = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([reached]
                                         { *reached = true; });
        pumpUntil ([&reached]
                   { return reached->load(); });
    }
}
} // namespace testsupport
