#include "SampleArena.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace
{
constexpr size_t firstBlockBytes = 4 * 1024 * 1024;
constexpr size_t largestBlockBytes = 64 * 1024 * 1024;

size_t roundUp (size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

/** Fresh zeroed memory of the size (a multiple of 2 MB), starting on a 2 MB boundary: a little
    more is mapped and the ends beyond the aligned part are given back. */
unsigned char* mapAligned (size_t size)
{
    constexpr auto alignment = SampleArena::hugePageBytes;
    if (size > SIZE_MAX - alignment)
        throw std::bad_alloc();

    const auto mappedSize = size + alignment;
    void* mapped = ::mmap (nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();

    const auto start = reinterpret_cast<std::uintptr_t> (mapped);
    const auto aligned = (start + alignment - 1) & ~(std::uintptr_t) (alignment - 1);
    const auto head = aligned - start;
    const auto tail = mappedSize - head - size;

    if (head > 0)
        ::munmap (mapped, head);
    if (tail > 0)
        ::munmap (reinterpret_cast<void*> (aligned + size), tail);

#ifdef MADV_HUGEPAGE
    // A request: where huge pages are off, or none is free, the pages are ordinary ones.
    ::madvise (reinterpret_cast<void*> (aligned), size, MADV_HUGEPAGE);
#endif

    return reinterpret_cast<unsigned char*> (aligned);
}
} // namespace

SampleArena::~SampleArena()
{
    for (const auto& block : blocks)
        ::munmap (block.base, block.size);
}

unsigned char* SampleArena::allocate (size_t numBytes)
{
    const auto needed = roundUp (std::max (numBytes, (size_t) 1), pieceAlignment);

    if (blocks.empty() || blocks.back().size - usedInLast < needed)
    {
        // Each block twice the last, up to the largest; a piece larger than that gets a block
        // of its own size. The rest of the last block stays unused: address space only.
        const auto grown = blocks.empty() ? firstBlockBytes : std::min (largestBlockBytes, 2 * blocks.back().size);
        const auto size = roundUp (std::max (grown, needed), hugePageBytes);

        blocks.reserve (blocks.size() + 1); // before the mapping, which must not be lost
        blocks.push_back ({ mapAligned (size), size });
        usedInLast = 0;
    }

    auto* piece = blocks.back().base + usedInLast;
    usedInLast += needed;
    return piece;
}

size_t SampleArena::getBytesReserved() const noexcept
{
    size_t total = 0;
    for (const auto& block : blocks)
        total += block.size;
    return total;
}
