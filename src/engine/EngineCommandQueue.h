#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** The engine's mailbox: hits and control changes that other threads send to the audio thread,
    kept in the order they were sent until the next block takes them.

    A sender holds the queue's spin lock for a few assignments only, and the taker gets
    everything sent so far by exchanging two buffers under it, so neither side ever waits for
    the other's work, and nothing allocates after construction. The queue is bounded: when it
    is full a hit is dropped, and a control change is kept as the latest value of its control.

    There is one taker at a time: the engine takes only with its own lock held. */
class EngineCommandQueue
{
public:
    struct Command
    {
        enum class Kind : juce::uint8
        {
            hit,              // note, value = velocity
            masterVolume,     // value = gain
            reverbAmount,     // value = amount
            tone,             // value = tone
            tuning,           // value = reference pitch of A4 in Hz
            fillMissingNotes, // value = 1 (on) or 0 (off)
        };

        Kind kind = Kind::hit;
        int note = 0;
        float value = 0.0f;
    };

    /** Messages kept between two blocks. A block takes all of them. */
    static constexpr int capacity = 1024;

    EngineCommandQueue();

    /** Any thread. Returns false when the queue was full and the message was not queued in
        order (a hit is then lost; a control change still arrives, after the queued ones). */
    bool push (Command::Kind kind, int note, float value) noexcept;

    /** The messages one take hands over, in the order they were sent. */
    struct Batch
    {
        const Command* begin = nullptr;
        const Command* end = nullptr;
    };

    /** One taker at a time: everything sent since the last take. The batch stays valid until
        the next take. */
    Batch take() noexcept;

private:
    /** Every kind but hit is a control, whose latest value survives an overflow. */
    static constexpr int numControls = 5;

    juce::SpinLock lock;
    std::vector<Command> sending, taken;                  // capacity + numControls each
    int numSending = 0;                                   // guarded by lock
    std::array<bool, numControls> overflowed {};          // guarded by lock
    std::array<Command, numControls> latestOverflowed {}; // guarded by lock
};
