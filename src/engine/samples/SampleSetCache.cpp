/*
 * Makes callers that ask for the same signature at the same time share one load. obtain() first
 * looks for a living set, then for a running load to wait on, and otherwise runs the load itself
 * with the mutex released. A RunningLoad record carries progress and the outcome from the loading
 * thread to the waiting ones, which one condition variable wakes.
 */
#include "SampleSetCache.h"

#include "engine/samples/SampleSet.h"

#include <chrono>

/** A load that runs on its caller's thread, as those waiting for it see it. */
struct SampleSetCache::RunningLoad
{
    int filesDone = 0; // guarded by the cache's mutex, as is everything here
    int filesTotal = 0;
    bool finished = false;
    Outcome outcome; // once finished
};

SampleSetCache& SampleSetCache::shared()
{
    static SampleSetCache cache;
    return cache;
}

int SampleSetCache::getLoadsRun() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return loadsRun;
}

SampleSetCache::Outcome SampleSetCache::obtain (const std::string& signature, const Progress& progress, const Load& load)
{
    std::unique_lock<std::mutex> guard (mutex);

    for (;;)
    {
        forgetFreedSets();

        // lock() both tests the set and takes a reference, so its last user cannot free it between
        // the check and the return.
        if (const auto found = sets.find (signature); found != sets.end())
            if (auto set = found->second.lock())
                return { Outcome::Kind::loaded, std::move (set) };

        if (const auto other = running.find (signature); other != running.end())
        {
            const auto theirs = other->second; // the map's entry goes when that load ends
            bool stoppedWaiting = false;
            auto outcome = waitFor (guard, theirs, progress, stoppedWaiting);

            if (stoppedWaiting)
                return { Outcome::Kind::cancelled, nullptr };
            // Waiters share every other outcome, including nothing and outOfMemory, though only a
            // loaded set is kept for later callers.
            if (outcome.kind != Outcome::Kind::cancelled)
                return outcome;

            continue; // its own caller stopped it: ask again
        }

        const auto mine = std::make_shared<RunningLoad>();
        // Registered under the same hold of the mutex as the look-ups above, so two callers cannot
        // both find nothing and start loading. The mutex is then released, as the progress
        // callback and finish lock it again and it is not recursive.
        running.emplace (signature, mine);
        ++loadsRun;
        guard.unlock();

        const auto finish = [this, &signature, &mine] (const Outcome& outcome)
        {
            {
                // Removing the running entry and adding the set happen under one lock: a newcomer
                // finds either the load or its result, never a gap in which it would load again.
                const std::lock_guard<std::mutex> finishing (mutex);
                running.erase (signature);
                if (outcome.kind == Outcome::Kind::loaded)
                    sets[signature] = outcome.set;
                mine->outcome = outcome;
                mine->finished = true;
            }
            // Callers waiting for different loads share this condition variable, so all are woken
            // and each checks its own load.
            progressed.notify_all();
        };

        Outcome outcome;
        try
        {
            outcome = load ([this, &mine, &progress] (int filesDone, int filesTotal)
                            {
                                {
                                    const std::lock_guard<std::mutex> reporting (mutex);
                                    mine->filesDone = filesDone;
                                    mine->filesTotal = filesTotal;
                                }
                                progressed.notify_all();
                                // The caller's hook runs without the mutex, so a slow one does not
                                // hold up other users of the cache. Without a hook the load goes
                                // on to its end.
                                return progress == nullptr || progress (filesDone, filesTotal); });
        }
        catch (...)
        {
            // Those waiting must not wait for ever: to them the load was stopped.
            finish ({ Outcome::Kind::cancelled, nullptr });
            throw;
        }

        finish (outcome);
        return outcome;
    }
}

SampleSetCache::Outcome SampleSetCache::waitFor (std::unique_lock<std::mutex>& guard, const std::shared_ptr<RunningLoad>& load,
                                                 const Progress& progress, bool& stoppedWaiting)
{
    while (!load->finished)
    {
        // The time limit lets the hook be asked, and the wait be stopped, even while a long file
        // brings no news.
        progressed.wait_for (guard, std::chrono::milliseconds (50));
        if (load->finished || progress == nullptr)
            continue;

        // Copied while the mutex is held, since the loading thread may change them once it is
        // released for the hook.
        const auto filesDone = load->filesDone;
        const auto filesTotal = load->filesTotal;
        guard.unlock();
        const bool goOn = progress (filesDone, filesTotal);
        guard.lock();

        if (!goOn)
        {
            // The flag tells the caller's own stop from a load that was cancelled, after which
            // obtain() tries again; the empty outcome returned with it is not used.
            stoppedWaiting = true;
            return {};
        }
    }

    return load->outcome;
}

// Call with the mutex held. obtain() does so on each pass, which keeps signatures of freed sets
// from piling up.
void SampleSetCache::forgetFreedSets()
{
    // Only the book-keeping of sets already freed goes here; no set is freed under the lock.
    for (auto it = sets.begin(); it != sets.end();)
        it = it->second.expired() ? sets.erase (it) : std::next (it);
}
