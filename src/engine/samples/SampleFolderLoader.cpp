#include "SampleFolderLoader.h"

#include <new>
#include <set>
#include <utility>

SampleFolderLoader::SampleFolderLoader (LoadFunction loadToRun)
    : juce::Thread ("Sample loader") // short: Linux keeps 15 characters of a thread name
    , loadFunction (std::move (loadToRun))
{
}

SampleFolderLoader::~SampleFolderLoader()
{
    cancel();
    signalThreadShouldExit();
    // No time limit: the alternative, killing the thread, could leave the engine's lock held.
    waitForThreadToExit (-1);
}

void SampleFolderLoader::load (const juce::File& folder, Completion onFinished)
{
    bool startWorker = false;
    {
        const juce::ScopedLock sl (lock);
        status = Status { Status::Phase::loading, folder, 0, 0, 0, 0, {}, status.request + 1 };
        requestWaiting = true;
        pendingCompletion = onFinished != nullptr ? std::make_shared<Completion> (std::move (onFinished)) : nullptr;
        startWorker = !workerRunning;
        workerRunning = true;
    }

    if (startWorker)
    {
        // A worker that found nothing more to do is past its last use of the loader: only its
        // return is left, so this wait is a matter of microseconds.
        waitForThreadToExit (-1);
        if (!startThread())
            run(); // should no thread be had, load here and now, as the window would without one
    }
}

void SampleFolderLoader::cancel()
{
    {
        const juce::ScopedLock sl (lock);
        if (status.phase == Status::Phase::loading)
            status.phase = Status::Phase::idle;
        requestWaiting = false;
        pendingCompletion.reset();
        ++status.request; // whatever runs is no longer the latest request
    }

    for (;;)
    {
        {
            const juce::ScopedLock sl (lock);
            if (!runningLoad)
                return;
        }
        loadEnded.wait (50);
    }
}

bool SampleFolderLoader::isLoading() const
{
    const juce::ScopedLock sl (lock);
    return status.phase == Status::Phase::loading;
}

SampleFolderLoader::Status SampleFolderLoader::getStatus() const
{
    const juce::ScopedLock sl (lock);
    return status;
}

void SampleFolderLoader::run()
{
    for (;;)
    {
        juce::File folder;
        juce::uint32 request = 0;
        std::weak_ptr<Completion> completion;

        {
            const juce::ScopedLock sl (lock);
            if (!requestWaiting)
                workerRunning = false;
            else
            {
                requestWaiting = false;
                runningLoad = true;
                folder = status.folder;
                request = status.request;
                completion = pendingCompletion;
            }
        }

        if (request == 0)
            return; // nothing more to do: the thread ends, and the next request starts another

        SampleManager::LoadReport report;
        report.onProgress = [this, request] (int filesDone, int filesTotal)
        {
            const juce::ScopedLock sl (lock);
            if (status.request != request || threadShouldExit())
                return false;
            status.filesDone = filesDone;
            status.filesTotal = filesTotal;
            return true;
        };

        juce::String error;
        bool loaded = false;
        std::set<int> notes;
        int files = 0;

        // The sample manager never throws; memory may still run out on this thread around it (the
        // report, the summary), and an exception leaving a thread ends the process. The load
        // then fails with a reason instead.
        try
        {
            loaded = loadFunction (folder, error, report);

            for (const auto& entry : report.entries)
            {
                if (entry.outcome == SampleManager::LoadReport::Outcome::loaded)
                {
                    notes.insert (entry.key.note);
                    ++files;
                }
            }
        }
        catch (const std::bad_alloc&)
        {
            loaded = false;
            notes.clear();
            files = 0;
            report.entries.clear();
            error = SampleManager::notEnoughMemoryError (folder);
        }

        bool deliver = false;
        {
            const juce::ScopedLock sl (lock);
            runningLoad = false;
            if (status.request == request && !threadShouldExit())
            {
                status.phase = loaded ? Status::Phase::loaded : Status::Phase::failed;
                status.filesDone = status.filesTotal;
                status.notesLoaded = (int) notes.size();
                status.filesLoaded = files;
                status.error = loaded ? juce::String() : error;
                deliver = !completion.expired();
            }
        }
        loadEnded.signal();

        // Dropped when the loader was cancelled, reused or destroyed meanwhile.
        if (deliver)
        {
            juce::MessageManager::callAsync ([completion, loaded, error]
                                             {
                                                 const auto onFinished = completion.lock();
                                                 if (onFinished == nullptr || *onFinished == nullptr)
                                                     return;

                                                 const auto toCall = std::exchange (*onFinished, nullptr);
                                                 toCall (loaded, error); });
        }
    }
}
