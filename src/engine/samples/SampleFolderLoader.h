#pragma once

#include "engine/samples/SampleManager.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Loads sample folders on a thread of its own (which ends when there is nothing to load), so that neither the window nor a plugin host's
    thread ever waits for files to decode, and tells how the latest load is going.

    Requests may come from any thread and never wait: the newest request wins, and a load still
    running stops before its next file (a file being decoded is finished first, since decoding
    cannot be interrupted) and its result is dropped. A screen can poll getStatus(), or have a
    completion delivered on the message thread.

    The load itself is given at construction (the engine's loadScale). It receives a load report
    whose progress hook answers false once the load is cancelled or superseded. */
class SampleFolderLoader : private juce::Thread
{
public:
    /** Loads the folder, filling in the error text on failure; runs on the loader's thread. */
    using LoadFunction = std::function<bool (const juce::File& folder, juce::String& error, SampleManager::LoadReport& report)>;

    /** The load's result and error text, delivered on the message thread. */
    using Completion = std::function<void (bool loaded, const juce::String& error)>;

    /** How the latest request stands. */
    struct Status
    {
        enum class Phase
        {
            idle,    // nothing requested yet, or the latest load was cancelled
            loading, // requested or running: filesDone of filesTotal read so far
            loaded,  // done: notesLoaded notes from filesLoaded files
            failed,  // done: error says why
        };

        Phase phase = Phase::idle;
        juce::File folder; // the folder of the latest request
        int filesDone = 0; // while loading (0 of 0 until the folder is listed)
        int filesTotal = 0;
        int notesLoaded = 0; // once loaded
        int filesLoaded = 0;
        juce::String error;       // once failed
        juce::uint32 request = 0; // counts the requests: a new number is a new load
    };

    explicit SampleFolderLoader (LoadFunction loadToRun);

    /** Cancels a running load and waits for its thread. */
    ~SampleFolderLoader() override;

    /** Starts loading the folder. Any thread; never waits. onFinished (may be empty) runs later
        on the message thread, unless the load is cancelled or superseded or the loader is
        destroyed first. */
    void load (const juce::File& folder, Completion onFinished = {});

    /** Stops a running load before its next file and waits until it has stopped; the load
        fails, its result is dropped. Not for the thread of a real-time callback. */
    void cancel();

    /** True from load() until the load has ended or was cancelled. Any thread. */
    bool isLoading() const;

    /** A copy of the latest request's state. Any thread; a few assignments under a lock. */
    Status getStatus() const;

private:
    void run() override;

    const LoadFunction loadFunction;

    mutable juce::CriticalSection lock; // guards everything below; held for assignments only
    Status status;
    bool requestWaiting = false; // status.folder is still to be loaded
    bool runningLoad = false;    // the thread is inside loadFunction
    bool workerRunning = false;  // a thread takes the requests; it ends when none is left

    // The completion of the latest request. The result posted by the thread holds only a weak
    // reference, so a cancelled, superseded or destroyed loader's result is never delivered.
    std::shared_ptr<Completion> pendingCompletion;

    juce::WaitableEvent loadEnded; // the thread left loadFunction

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleFolderLoader)
};
