#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <semaphore.h>
#include <thread>

/** Turns SIGINT, SIGTERM and SIGHUP into a stop request, which the program polls between the
    small steps of its work (files of a sample folder, blocks of a render) and then ends in
    order, leaving nothing behind.

    A step that cannot be polled (decoding one huge sample file, a read from a slow disk) could
    still keep the program running long after the signal. So a watchdog thread waits too: if
    the program has not finished within the grace period after a signal, it calls onGiveUp,
    which is expected to remove the program's temporary files and end the process at once.

    One object at a time, living as long as the work it guards (main's). The previous signal
    dispositions come back when it is destroyed. */
class StopSignals
{
public:
    explicit StopSignals (std::function<void()> onGiveUp, int gracePeriodMs = 800);
    ~StopSignals();

    StopSignals (const StopSignals&) = delete;
    StopSignals& operator= (const StopSignals&) = delete;

    /** True once a signal came. Cheap enough to ask as often as the work likes. */
    static bool isStopRequested() noexcept;

private:
    static void handle (int signal);
    void watch();

    static std::atomic<bool> stopRequested;
    static sem_t wakeUp;

    const std::function<void()> onGiveUp;
    const int gracePeriodMs;
    std::atomic<bool> finished { false };
    struct sigaction previous[3] {};
    std::thread watchdog;
};
