#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** The engine's mailbox: hits, damps and control changes that other threads send to the audio
    thread, kept in the order they were sent until the next block takes them.

    A sender holds the queue's spin lock for a few assignments only, and the taker gets
    everything sent so far by exchanging two buffers under it, so neither side ever waits for
    the other's work, and nothing allocates after construction. The queue is bounded: when it
    is full a hit (or the damp of one note) is dropped, and a control change is kept as the
    latest value of its control; a damp of everything is kept too, so that it still comes, after
    everything queued before it.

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
            dampNote,         // note: every voice sounding it fades out
            dampAll,          // every voice fades out
            noteOffDamps,     // value = 1 when MIDI note-offs damp their note, 0 when they are ignored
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
    /** Where a message that keeps its latest value on overflow waits then; -1 for those dropped. */
    static constexpr int controlSlotOf (Command::Kind kind) noexcept
    {
        switch (kind)
        {
            case Command::Kind::masterVolume:
                return 0;
            case Command::Kind::reverbAmount:
                return 1;
            case Command::Kind::tone:
                return 2;
            case Command::Kind::tuning:
                return 3;
            case Command::Kind::fillMissingNotes:
                return 4;
            case Command::Kind::dampAll:
                return 5;
            case Command::Kind::noteOffDamps:
                return 6;
            case Command::Kind::hit:
            case Command::Kind::dampNote:
                break;
        }
        return -1;
    }

    static constexpr int numControls = 7;

    juce::SpinLock lock;
    std::vector<Command> sending, taken;                  // capacity + numControls each
    int numSending = 0;                                   // guarded by lock
    std::array<bool, numControls> overflowed {};          // guarded by lock
    std::array<Command, numControls> latestOverflowed {}; // guarded by lock
};
