#pragma once

// Counts heap allocations on the calling thread while armed. The support library's
// AllocationCounting.cpp replaces the global operator new and delete of any test executable that
// uses this (and, with glibc, interposes malloc, calloc and realloc, which JUCE's containers
// use), with versions that behave exactly as the standard ones and only count while armed on the
// calling thread; nothing else is affected. Sanitizer builds bring their own allocators, so there
// the counting is left out: countsAllocations() tells a test to skip.

namespace testsupport
{
/** False in sanitizer builds, whose allocators cannot be replaced. */
bool countsAllocations() noexcept;

/** Counts the allocations made on this thread while it lives. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** Stops counting; the allocations counted since construction. */
    int stop() noexcept;
};
} // namespace testsupport
