#pragma once

// Counts heap allocations (and frees) on the calling thread while armed, and tells on which
// thread a watched block of memory is freed. The support library's
// AllocationCounting.cpp replaces the global operator new and delete of any test executable that
// uses this (and, with glibc, interposes malloc, calloc and realloc, which JUCE's containers
// use), with versions that behave exactly as the standard ones and only count while armed on the
// calling thread; nothing else is affected. Sanitizer builds bring their own allocators, so there
// the counting is left out: countsAllocations() tells a test to skip.

#include <thread>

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

/** Counts the blocks of memory freed (or unmapped) on this thread while it lives. */
class FreeCounter
{
public:
    FreeCounter() noexcept;
    ~FreeCounter();

    FreeCounter (const FreeCounter&) = delete;
    FreeCounter& operator= (const FreeCounter&) = delete;

    /** Stops counting; the frees counted since construction. */
    int stop() noexcept;
};

/** Watches one block of memory (as malloc or operator new gave it, or any byte of memory the
    program mapped itself) until it is freed or unmapped, and tells on which thread that
    happened. One watch at a time. */
class FreeWatch
{
public:
    explicit FreeWatch (const void* block) noexcept;
    ~FreeWatch();

    FreeWatch (const FreeWatch&) = delete;
    FreeWatch& operator= (const FreeWatch&) = delete;

    bool wasFreed() const noexcept;

    /** The thread that freed it; a default id while it lives. */
    std::thread::id freedOn() const noexcept;
};
} // namespace testsupport
