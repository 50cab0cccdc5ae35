#pragma once

#include "VorluneEngine.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Loads a sample folder into the engine on a thread of its own, so that the window keeps
    answering (painting, closing) while a large folder decodes.

    The engine holds its lock for the whole load, so anything on the message thread that calls
    the engine meanwhile would wait for the load; the owner asks isLoading() to avoid that.

    Every member function is for the message thread. */
class SampleFolderLoader : private juce::Thread
{
public:
    /** The engine's loadScale result and error text, delivered on the message thread. */
    using Completion = std::function<void (bool loaded, const juce::String& error)>;

    explicit SampleFolderLoader (VorluneEngine& engineToLoad);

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

    VorluneEngine& engine;
    juce::File folderToLoad; // written before the thread starts, read by it

    // The completion of the load in flight. The result posted by the thread holds only a weak
    // reference, so a cancelled, superseded or destroyed loader's result is never delivered.
    std::shared_ptr<Completion> pendingCompletion;
    std::weak_ptr<Completion> runningCompletion; // the thread's copy of the reference

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleFolderLoader)
};
