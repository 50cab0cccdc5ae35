/*
 * Puts counting wrappers in front of the global allocation functions, which report to
 * noteAllocation or noteFree and then do the real work. Thread-local flags decide whether a call
 * is counted, but the totals and the watched block are shared by the whole process, so two
 * counters of one kind alive together would reset each other's total. A FreeWatch ignores those
 * flags and sees frees from every thread.
 */
#include "AllocationCounting.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORLUNE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Nested in its own #if because a preprocessor without __has_feature could not parse the call,
// even behind a defined() check.
#define VORLUNE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef VORLUNE_COUNTS_ALLOCATIONS
#define VORLUNE_COUNTS_ALLOCATIONS 1
#endif

namespace
{
thread_local bool countingOnThisThread = false;
std::atomic<int> allocationsCounted { 0 };

thread_local bool countingFreesOnThisThread = false;
std::atomic<int> freesCounted { 0 };

std::atomic<const void*> watchedBlock { nullptr };
std::atomic<bool> watchedBlockFreed { false };
std::atomic<std::thread::id> watchedBlockFreedOn {};

[[maybe_unused]] void noteAllocation() noexcept
{
    if (countingOnThisThread)
        allocationsCounted.fetch_add (1, std::memory_order_relaxed);
}

/** A block of memory given back, by free() or by unmapping the pages [memory, memory + size). */
[[maybe_unused]] void noteFree (const void* memory, std::size_t size = 1) noexcept
{
    if (memory == nullptr)
        return;

    if (countingFreesOnThisThread)
        freesCounted.fetch_add (1, std::memory_order_relaxed);

    // The range is half-open. With the default size of 1 only the block's exact address matches,
    // while unmapping 0x2000 bytes at 0x1000 also matches a watched 0x2fff, but not 0x3000.
    const auto* watched = static_cast<const char*> (watchedBlock.load (std::memory_order_acquire));
    const auto* begin = static_cast<const char*> (memory);
    if (watched != nullptr && watched >= begin && watched < begin + size)
    {
        // The thread id is stored before the flag is released, so a caller that sees wasFreed()
        // return true also reads the right freedOn().
        watchedBlockFreedOn.store (std::this_thread::get_id());
        watchedBlockFreed.store (true, std::memory_order_release);
        // Ends the watch, so a later block reusing this address cannot overwrite the result.
        watchedBlock.store (nullptr);
    }
}
} // namespace

namespace testsupport
{
bool countsAllocations() noexcept
{
    return VORLUNE_COUNTS_ALLOCATIONS != 0;
}

AllocationCounter::AllocationCounter() noexcept
{
    allocationsCounted = 0;
    countingOnThisThread = true;
}

AllocationCounter::~AllocationCounter()
{
    countingOnThisThread = false;
}

int AllocationCounter::stop() noexcept
{
    countingOnThisThread = false;
    return allocationsCounted.load();
}

FreeCounter::FreeCounter() noexcept
{
    freesCounted = 0;
    countingFreesOnThisThread = true;
}

FreeCounter::~FreeCounter()
{
    countingFreesOnThisThread = false;
}

int FreeCounter::stop() noexcept
{
    countingFreesOnThisThread = false;
    return freesCounted.load();
}

FreeWatch::FreeWatch (const void* block) noexcept
{
    // Old results are cleared before the pointer is published; the other way round, a free on
    // another thread could be recorded and then wiped.
    watchedBlockFreed = false;
    watchedBlockFreedOn = std::thread::id();
    watchedBlock.store (block, std::memory_order_release);
}

FreeWatch::~FreeWatch()
{
    watchedBlock = nullptr;
}

bool FreeWatch::wasFreed() const noexcept
{
    return watchedBlockFreed.load (std::memory_order_acquire);
}

std::thread::id FreeWatch::freedOn() const noexcept
{
    return watchedBlockFreedOn.load();
}
} // namespace testsupport

#if VORLUNE_COUNTS_ALLOCATIONS
void* operator new (std::size_t size)
{
    noteAllocation();
    // malloc (0) may return null, which would look like failure here, so an empty request asks for
    // one byte.
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// Both go through free() below, which counts them.
void operator delete (void* memory) noexcept
{
    std::free (memory);
}

void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}

#if defined(__GLIBC__)
extern "C"
{
    // glibc's own entry points; calling malloc or free from the replacements below would recurse
    // without end.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (memory, size);
    }

    void free (void* memory) noexcept
    {
        // Noted before the release, because afterwards another thread could be given the same
        // address.
        noteFree (memory);
        __libc_free (memory);
    }

    // Memory mapped by the program itself (a sample set's arena) goes back this way.
    int munmap (void* address, std::size_t length) noexcept
    {
        noteFree (address, length);
        // This definition takes the place of the library's munmap, so it makes the system call
        // directly; syscall() likewise returns -1 and sets errno on failure.
        return (int) ::syscall (SYS_munmap, address, length);
    }
}
#endif
#endif
