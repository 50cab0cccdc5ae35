// The decoding pool: every job handed over runs, an exception stays in its job's future, and a
// pool that goes away waits for the job running but starts none of those still waiting.

#include "engine/samples/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
TEST (WorkerPool, RunsEveryJobHandedOverAndKeepsWhatAJobThrows)
{
    std::atomic<int> sum { 0 };
    std::vector<std::future<void>> done;
    {
        WorkerPool pool (3);
        ASSERT_EQ (pool.getNumThreads(), 3);
        for (int i = 1; i <= 100; ++i)
            done.push_back (pool.submit ([&sum, i]
                                         { sum += i; }));
        auto failing = pool.submit ([]
                                    { throw std::runtime_error ("bad file"); });

        for (auto& job : done)
            job.get();
        EXPECT_EQ (sum.load(), 5050);
        EXPECT_THROW (failing.get(), std::runtime_error);
    }

    // A pool going away waits for the job running, but runs none of those still waiting; their
    // futures say so.
    std::promise<void> release;
    auto released = release.get_future().share();
    std::future<void> running, waiting;
    std::atomic<bool> waitingRan { false };
    std::thread releaser;
    {
        std::promise<void> started; // outlives the pool's thread
        WorkerPool pool (1);
        running = pool.submit ([released, &started]
                               { started.set_value(); released.wait(); });
        waiting = pool.submit ([&waitingRan]
                               { waitingRan = true; });
        started.get_future().wait();
        releaser = std::thread ([&release]
                                { std::this_thread::sleep_for (std::chrono::milliseconds (50)); release.set_value(); });
    }
    releaser.join();
    EXPECT_NO_THROW (running.get());
    EXPECT_FALSE (waitingRan.load());
    EXPECT_THROW (waiting.get(), std::future_error);
}
} // namespace
