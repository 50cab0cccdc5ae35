/*
 * Lets a signal set a flag and wake a watchdog thread through a semaphore. The thread then waits
 * for the destructor to set finished, and calls onGiveUp if the grace period passes first.
 */
#include "StopSignals.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace
{
// The previous array in the class has one slot per entry here; both must change together.
constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGHUP };
}

std::atomic<bool> StopSignals::stopRequested { false };
sem_t StopSignals::wakeUp;

StopSignals::StopSignals (std::function<void()> giveUp, int gracePeriod)
    : onGiveUp (std::move (giveUp))
    , gracePeriodMs (gracePeriod)
{
    static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

    stopRequested.store (false);
    // The semaphore must be ready before the handlers are installed, since a signal may post to it
    // at once.
    sem_init (&wakeUp, 0, 0);
    watchdog = std::thread ([this]
                            { watch(); });

    struct sigaction action = {};
    action.sa_handler = handle;
    sigemptyset (&action.sa_mask);
    for (size_t i = 0; i < std::size (handledSignals); ++i)
        sigaction (handledSignals[i], &action, &previous[i]);
}

StopSignals::~StopSignals()
{
    // Handlers go first, so that new signals no longer reach the semaphore destroyed below.
    for (size_t i = 0; i < std::size (handledSignals); ++i)
        sigaction (handledSignals[i], &previous[i], nullptr);

    // Set before the post, so that the woken watchdog sees it and returns.
    finished.store (true);
    sem_post (&wakeUp);
    watchdog.join();
    sem_destroy (&wakeUp);
}

bool StopSignals::isStopRequested() noexcept
{
    return stopRequested.load();
}

void StopSignals::handle (int)
{
    // Only what a signal handler may do: a lock-free store and sem_post.
    stopRequested.store (true);
    sem_post (&wakeUp);
}

void StopSignals::watch()
{
    while (sem_wait (&wakeUp) != 0 && errno == EINTR)
    {
    }

    if (finished.load())
        return;

    // A signal came: the program has the grace period to end by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (gracePeriodMs);
    // Further signals do not shorten this wait.
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (finished.load())
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    if (!finished.load() && onGiveUp)
        onGiveUp();
}
