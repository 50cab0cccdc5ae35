#include "AllocationCounting.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORLUNE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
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

[[maybe_unused]] void noteAllocation() noexcept
{
    if (countingOnThisThread)
        allocationsCounted.fetch_add (1, std::memory_order_relaxed);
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
} // namespace testsupport

#if VORLUNE_COUNTS_ALLOCATIONS
void* operator new (std::size_t size)
{
    noteAllocation();
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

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
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);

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
}
#endif
#endif
