#pragma once

// The arena in which a parse allocates its syntax tree and its cooked texts.

#include "vyr/core/vglobal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace VZelJS {

// A bump allocator over large blocks. Allocation is a pointer increment;
// memory is released all at once when the pool is destroyed. The pool never
// runs destructors: only trivially destructible objects may live in it
// (create<T>() checks this; every syntax node is trivially destructible).
//
// A pool is filled by one thread at a time (the parse); what it holds may be
// read from several threads afterwards.
class MemoryPool
{
public:
    MemoryPool() noexcept = default;
    ~MemoryPool();
    VYR_DISABLE_COPY_MOVE(MemoryPool)

    // `size` bytes aligned to `alignment` (a power of two, at most
    // alignof(std::max_align_t)). Never returns null: running out of memory
    // fails like operator new.
    void *allocate(size_t size, size_t alignment = alignof(std::max_align_t))
    {
        std::byte *p = alignUp(m_next, alignment);
        if (V_UNLIKELY(p == nullptr || p > m_end || size > size_t(m_end - p)))
            return allocateSlow(size, alignment);
        m_next = p + size;
        return p;
    }

    // Constructs a T in the pool.
    template<class T, class... Args> T *create(Args &&...args)
    {
        static_assert(std::is_trivially_destructible_v<T>, "the pool runs no destructors");
        return ::new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    // An uninitialised array of `count` T (trivially destructible T only).
    template<class T> T *allocateArray(size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>, "the pool runs no destructors");
        return static_cast<T *>(allocate(sizeof(T) * count, alignof(T)));
    }

    // Maps room for about `bytes` more bytes at once, less what the thread's
    // cache of freed blocks holds (those are taken first), in LargeBlockSize
    // blocks, from which the pool's next blocks are taken; what is not used
    // is given back when the pool is destroyed. Returns the room's start and
    // size (null and 0 when nothing was mapped): another thread may fault
    // its pages in (vPopulateWritable) while this one fills the pool, and
    // must be done with it before the pool is destroyed.
    std::pair<void *, size_t> reserve(size_t bytes);
    // The bytes of the reserved room taken so far, from its start: readable
    // from any thread while the pool is filled (a thread that faults the
    // room in stays a few blocks ahead of it).
    size_t roomTaken() const noexcept { return m_roomTaken.load(std::memory_order_relaxed); }

    // Gives every block back at once (to the calling thread's cache, as the
    // destructor does) and leaves the pool empty, to be filled again or
    // destroyed: what it held is gone. For an owner that outlives its tree
    // on another thread while this one parses again into the same memory.
    void clear() noexcept;

    // Gives the pages after the last allocation of the current block back
    // to the system when that block is a large one, whose huge page holds
    // them whether they are used or not. The pool goes on allocating there:
    // the pages read as zero and are faulted in again when written. For a
    // parse that is done filling its tree.
    void releaseUnusedTail() noexcept;

    // Bytes handed out so far and bytes reserved from the system.
    size_t bytesAllocated() const noexcept
    {
        return m_bytesAllocated + size_t(m_next - m_blockStart);
    }
    size_t bytesReserved() const noexcept { return m_bytesReserved; }

    // Size of the ordinary blocks; an allocation larger than a quarter of it
    // gets a block of its own.
    static constexpr size_t BlockSize = 64 * 1024;
    // Once a pool holds LargeBlockThreshold bytes (a large parse), its next
    // blocks have LargeBlockSize bytes, aligned to their size and mapped
    // with huge pages where the system offers them: one page fault then
    // serves 2 MiB of tree instead of 4 KiB.
    static constexpr size_t LargeBlockSize = 2 * 1024 * 1024;
    static constexpr size_t LargeBlockThreshold = 4 * 1024 * 1024;

    enum class BlockKind : vuint8 {
        Ordinary, // BlockSize bytes: recycled through the thread's block cache
        Large,    // LargeBlockSize bytes, mapped: recycled through the thread's block cache
        Own,      // one oversized allocation
    };

private:
    struct BlockHeader
    {
        BlockHeader *previous;
        BlockKind kind;
    };

    static std::byte *alignUp(std::byte *p, size_t alignment) noexcept
    {
        const auto v = reinterpret_cast<std::uintptr_t>(p);
        return reinterpret_cast<std::byte *>((v + (alignment - 1)) &
                                             ~std::uintptr_t(alignment - 1));
    }

    void *allocateSlow(size_t size, size_t alignment);

    std::byte *m_next = nullptr;
    std::byte *m_end = nullptr;
    std::byte *m_blockStart = nullptr;
    BlockHeader *m_blocks = nullptr;
    size_t m_bytesAllocated = 0; // in blocks that are no longer current
    size_t m_bytesReserved = 0;
    // The blocks of reserve() not taken yet.
    std::byte *m_roomNext = nullptr;
    std::byte *m_roomEnd = nullptr;
    std::atomic<size_t> m_roomTaken{0};
};

} // namespace VZelJS
