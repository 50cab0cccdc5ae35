#pragma once

#include <cstddef>
#include <vector>

/** The memory the samples of one set live in: a few large blocks, handed out in pieces, all
    given back to the system at once when the arena goes.

    A set's samples are hundreds of small buffers (a take is a megabyte or two) that live and
    die together. In blocks of their own they are written into fresh 4 kB pages, each page
    costing the system a fault (and, in a virtual machine, often one more in the host), which
    made those pages cost more to fill than the files cost to read. The blocks here are
    aligned to 2 MB and marked for the system's transparent huge pages, so that a load fills
    them a 2 MB page at a time, and voices read them with fewer address translations; where
    huge pages are off, they are ordinary memory. Blocks grow from 4 MB to 64 MB, so that a
    small folder reserves little; only the pages written become memory in use.

    Not thread-safe: one thread (the loading thread) allocates; the pieces may then be written
    and read on any thread. */
class SampleArena
{
public:
    SampleArena() = default;
    ~SampleArena();

    SampleArena (const SampleArena&) = delete;
    SampleArena& operator= (const SampleArena&) = delete;

    /** A piece of at least numBytes (0 allowed), 64-byte aligned, zeroed, valid while the arena
        lives. Throws std::bad_alloc when the system refuses the memory. */
    unsigned char* allocate (size_t numBytes);

    /** The bytes of address space the blocks take (not all of them in use). */
    size_t getBytesReserved() const noexcept;

    static constexpr size_t pieceAlignment = 64;
    static constexpr size_t hugePageBytes = 2 * 1024 * 1024;

private:
    struct Block
    {
        unsigned char* base = nullptr;
        size_t size = 0;
    };

    std::vector<Block> blocks;
    size_t usedInLast = 0; // bytes of the last block handed out
};
