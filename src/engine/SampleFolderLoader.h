#pragma once

#include "SampleManager.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Runs a sample folder load on a thread of its own, so that the window keeps answering
    (painting, closing) while a large folder decodes, and hands its result back to the
    message thread.

    The load itself is given at construction (the main screen gives the engine's loadScale).
    It receives a load report whose progress hook answers false once the load is cancelled.

    Every member function is for the message thread. */
class SampleFolderLoader : private juce::Thread
{
public:
    /** Loads the folder, filling in the error text on failure; runs on the loader's thread. */
    using LoadFunction = std::function<bool (const juce::File& folder, juce::String& error, SampleManager::LoadReport& report)>;

    /** The load's result and error text, delivered on the message thread. */
    using Completion = std::function<void (bool loaded, const juce::String& error)>;

    explicit SampleFolderLoader (LoadFunction loadToRun);

    /** Cancels a running load and waits for its thread. */
    ~SampleFolderLoader() override;

    /** Starts loading the folder. A load still running is cancelled first and its result
        dropped. onFinished runs later on the message thread, unless the load is cancelled or
        superseded or the loader is destroyed first. */
    void load (const juce::File& folder, Completion onFinished);

    /** Stops a running load before its next file and waits for the thread; the load fails, its
        result is dropped. A file being decoded is finished first, since decoding cannot be
        interrupted. */
    void cancel();

    /** True from load() until its result has been delivered or the load cancelled. */
    bool isLoading() const noexcept;

private:
    void run() override;

    const LoadFunction loadFunction;
    juce::File folderToLoad; // written before the thread starts, read by it

    // The completion of the load in flight. The result posted by the thread holds only a weak
    // reference, so a cancelled, superseded or destroyed loader's result is never delivered.
    std::shared_ptr<Completion> pendingCompletion;
    std::weak_ptr<Completion> runningCompletion; // the thread's copy of the reference

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleFolderLoader)
};
