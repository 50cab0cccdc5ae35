#include "SampleFolderLoader.h"

#include <utility>

SampleFolderLoader::SampleFolderLoader (LoadFunction loadToRun)
    : juce::Thread ("Sample loader") // short: Linux keeps 15 characters of a thread name
    , loadFunction (std::move (loadToRun))
{
}

SampleFolderLoader::~SampleFolderLoader()
{
    cancel();
}

void SampleFolderLoader::load (const juce::File& folder, Completion onFinished)
{
    cancel();

    folderToLoad = folder;
    pendingCompletion = std::make_shared<Completion> (std::move (onFinished));
    runningCompletion = pendingCompletion;

    // Should no thread be had, load here and now, as the window would without one.
    if (!startThread())
        run();
}

void SampleFolderLoader::cancel()
{
    pendingCompletion.reset();

    signalThreadShouldExit();
    // No time limit: the alternative, killing the thread, could leave the engine's lock held.
    waitForThreadToExit (-1);
}

bool SampleFolderLoader::isLoading() const noexcept
{
    return pendingCompletion != nullptr && *pendingCompletion != nullptr;
}

void SampleFolderLoader::run()
{
    SampleManager::LoadReport report;
    report.onProgress = [this] (int, int)
    { return !threadShouldExit(); };

    juce::String error;
    const auto loaded = loadFunction (folderToLoad, error, report);

    if (threadShouldExit())
        return;

    // Dropped when the loader was cancelled, reused or destroyed meanwhile.
    auto deliver = [weakCompletion = runningCompletion, loaded, error]
    {
        const auto completion = weakCompletion.lock();
        if (completion == nullptr || *completion == nullptr)
            return;

        const auto onFinished = std::exchange (*completion, nullptr);
        onFinished (loaded, error);
    };

    juce::MessageManager::callAsync (std::move (deliver));
}
