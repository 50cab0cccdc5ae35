#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class SampleSet;

/** The decoded sets of the process, so that every engine that loads a folder (plugin instances
    in one host, the engines of tests and tools) shares one set of it, and one load makes it.

    Sets are known by their folder's signature (FolderSignature) and held weakly: a set lives as
    long as one of its users holds it, and is freed by the user that lets go last, on that
    user's thread. A folder whose signature changed is loaded afresh; a folder being loaded is
    not loaded twice: whoever asks for it meanwhile waits for that load, and gets its result.

    Nothing here is for the audio thread: obtain() waits for loads, and its lock is held only
    for the look-ups and the book-keeping around them, never while a set is made or freed. */
class SampleSetCache
{
public:
    /** What a load gave. */
    struct Outcome
    {
        enum class Kind
        {
            loaded,      // set holds samples (and the report)
            nothing,     // the load found nothing to load; set holds only the report
            outOfMemory, // memory ran out outside any one file's samples; no set
            cancelled,   // its caller stopped it; set holds the report up to where it stopped
        };

        Kind kind = Kind::nothing;
        std::shared_ptr<const SampleSet> set;
    };

    /** Called while a load runs with the files done and the files listed; false stops it. */
    using Progress = std::function<bool (int filesDone, int filesTotal)>;

    /** Makes a set; calls the progress hook before each file and stops when it answers false. */
    using Load = std::function<Outcome (const Progress& progress)>;

    /** The cache of this process. */
    static SampleSetCache& shared();

    /** The set of the signature. A set alive with that signature is given at once. A load of it
        that is running is waited for, the caller's progress hook called at least every 50 ms
        with that load's progress (its answer false stops the wait, not the load, and gives a
        cancelled outcome). Otherwise the load runs here, on the calling thread, with the
        caller's progress hook; a loaded set is then kept for whoever asks next while it lives.
        A load that its own caller cancelled gives the callers waiting for it nothing: each of
        them then asks again (and one of them loads). */
    Outcome obtain (const std::string& signature, const Progress& progress, const Load& load);

    /** How many loads have run (started by obtain()) since the process began. */
    int getLoadsRun() const;

    SampleSetCache() = default;
    SampleSetCache (const SampleSetCache&) = delete;
    SampleSetCache& operator= (const SampleSetCache&) = delete;

private:
    struct RunningLoad;

    /** Waits (the lock held by guard, released while waiting) until the load has finished, and
        gives its outcome; stoppedWaiting is set when the caller's progress hook said stop. */
    Outcome waitFor (std::unique_lock<std::mutex>& guard, const std::shared_ptr<RunningLoad>& load, const Progress& progress,
                     bool& stoppedWaiting);
    void forgetFreedSets();

    mutable std::mutex mutex; // guards everything below
    std::condition_variable progressed;
    std::map<std::string, std::weak_ptr<const SampleSet>> sets;
    std::map<std::string, std::shared_ptr<RunningLoad>> running;
    int loadsRun = 0;
};
