#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

/** A few threads that run the jobs handed to them, for work that splits into independent pieces
    (the files of one folder load). Jobs start in the order they were handed over, as many at a
    time as there are threads.

    The destructor runs no job that has not started yet (its future reports a broken promise),
    waits for those running, and ends the threads: whatever a job works on must outlive the pool. */
class WorkerPool
{
public:
    /** Starts up to numThreads threads; fewer when the system refuses more (getNumThreads). */
    explicit WorkerPool (int numThreads);
    ~WorkerPool();

    WorkerPool (const WorkerPool&) = delete;
    WorkerPool& operator= (const WorkerPool&) = delete;

    /** The threads running; 0 when the system refused every one, and then no job ever runs. */
    int getNumThreads() const noexcept { return (int) threads.size(); }

    /** Hands a job over. The future becomes ready once the job has run, carrying the exception
        it threw, if any. */
    std::future<void> submit (std::function<void()> job);

private:
    void work();

    std::mutex mutex;
    std::condition_variable jobWaiting;
    std::deque<std::packaged_task<void()>> jobs; // guarded by mutex
    bool stopping = false;                       // guarded by mutex
    std::vector<std::thread> threads;
};
