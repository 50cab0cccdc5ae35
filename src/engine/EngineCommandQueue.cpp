/*
 * Passes commands through two equal buffers: push appends to one under the spin lock, and take
 * swaps them and hands out the filled one, which push cannot touch until the next take.
 */
#include "EngineCommandQueue.h"

#include <utility>

EngineCommandQueue::EngineCommandQueue()
    : sending ((size_t) (capacity + numControls))
    , taken ((size_t) (capacity + numControls))
{
}

bool EngineCommandQueue::push (Command::Kind kind, int note, float value) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const Command command { kind, note, value };

    if (numSending < capacity)
    {
        sending[(size_t) numSending++] = command;
        return true;
    }

    // A full queue stays full until take, so an overflowed control is newer than everything
    // queued.
    if (const auto slot = controlSlotOf (kind); slot >= 0)
    {
        overflowed[(size_t) slot] = true;
        latestOverflowed[(size_t) slot] = command;
    }

    return false;
}

EngineCommandQueue::Batch EngineCommandQueue::take() noexcept
{
    Batch batch;
    int count = 0;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        std::swap (sending, taken); // exchanges the vectors' storage: no element is copied
        count = std::exchange (numSending, 0);

        // The extra numControls places guarantee room: after 1024 queued messages these land at
        // 1024 to 1030 at most, in slot order.
        for (size_t control = 0; control < (size_t) numControls; ++control)
            if (std::exchange (overflowed[control], false))
                taken[(size_t) count++] = latestOverflowed[control];
    }

    batch.begin = taken.data();
    batch.end = taken.data() + count;
    return batch;
}
