/*
 * Runs jobs from one shared queue on threads that the constructor starts: submit() adds a job at
 * the back and wakes a thread, work() takes jobs from the front, and the destructor sets a flag
 * that ends the loops.
 */
#include "WorkerPool.h"

#include <system_error>
#include <utility>

WorkerPool::WorkerPool (int numThreads)
{
    threads.reserve ((size_t) (numThreads > 0 ? numThreads : 0));

    for (int i = 0; i < numThreads; ++i)
    {
        try
        {
            threads.emplace_back ([this]
                                  { work(); });
        }
        catch (const std::system_error&)
        {
            break; // the threads made so far do the work
        }
    }
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        stopping = true;
        jobs.clear();
    }

    jobWaiting.notify_all();

    for (auto& thread : threads)
        thread.join();
}

std::future<void> WorkerPool::submit (std::function<void()> job)
{
    std::packaged_task<void()> task (std::move (job));
    auto done = task.get_future();

    {
        const std::lock_guard<std::mutex> guard (mutex);
        jobs.push_back (std::move (task));
    }

    jobWaiting.notify_one();
    return done;
}

void WorkerPool::work()
{
    for (;;)
    {
        std::packaged_task<void()> task;

        {
            std::unique_lock<std::mutex> guard (mutex);
            // The condition is tested before sleeping too, so a job queued while the threads were
            // busy is not missed.
            jobWaiting.wait (guard, [this]
                             { return stopping || !jobs.empty(); });

            if (stopping)
                return;

            // Moved out under the lock but run after its release, so other threads can take jobs
            // meanwhile.
            task = std::move (jobs.front());
            jobs.pop_front();
        }

        task(); // an exception the job throws is kept in its future
    }
}
