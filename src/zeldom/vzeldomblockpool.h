#pragma once

// BlockPool: memory for the many small objects of one structure (the nodes
// of one file-location tree), cut from a few large blocks instead of one heap
// allocation each, and given back all at once.
//
// A pool counts references: each piece of memory cut through its allocator
// (BlockPoolAllocator) holds one until it is given back, so the blocks live
// until the last object made in them is gone, whatever the order in which
// the objects die. Giving back one piece frees no memory by itself.
//
// The blocks are aligned to pages of pageSize bytes, and every page that
// pieces are cut from starts with the address of its pool; no piece reaches
// over the start of a page. So the pool of any piece, or of an object inside
// one, is found from its address (owning()), and neither the pieces nor the
// allocator need to store it.
//
// Cutting memory is not thread safe: the structure that owns a pool is built
// by one thread at a time. Taking and dropping references is, and so is
// owning().
//
//   BlockPool *pool = BlockPool::create();
//   std::shared_ptr<Node> node;
//   {
//       BlockPool::Cutting cutting(pool);
//       node = std::allocate_shared<Node>(BlockPoolAllocator<Node>(), ...);
//   }
//   pool->deref(); // node keeps the pool now

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace VZelJS {
namespace Dom {

class BlockPool;

namespace Internal {
// The pool of the innermost BlockPool::Cutting guard of this thread.
inline thread_local BlockPool *cuttingPool = nullptr;
} // namespace Internal

class BlockPool
{
public:
    static constexpr std::size_t pageSize = 4096;

    // A new, empty pool with one reference, held by the caller.
    static BlockPool *create();

    BlockPool(const BlockPool &) = delete;
    BlockPool &operator=(const BlockPool &) = delete;

    void ref() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one frees the pool and all its memory.
    void deref() noexcept
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy();
    }

    // `size` bytes aligned to `align` (at most alignof(std::max_align_t)),
    // valid until the pool is freed.
    void *allocate(std::size_t size, std::size_t align)
    {
        char *p = alignUp(m_next, align);
        // m_end is the end of the page being cut.
        if (p > m_end || std::size_t(m_end - p) < size)
            return allocateSlow(size, align);
        m_next = p + size;
        return p;
    }

    // Gives the pages after the page being cut back to the system when the
    // block being cut is a mapped one, whose large page holds them whether
    // they are used or not. Cutting goes on there: the pages read as zero
    // and are faulted in again (as small pages) when reached. For the
    // builder of a structure that is done growing. Not thread safe, as
    // cutting is not.
    void releaseUnusedTail() noexcept;
    // Bytes of the block being cut that lie after the page being cut (0
    // when no block is being cut).
    std::size_t tailBytes() const noexcept
    {
        return m_end && m_blockEnd > m_end ? std::size_t(m_blockEnd - m_end) : 0;
    }

    // The pool that memory at `p` was cut from (p points into a piece).
    static BlockPool *owning(const void *p) noexcept
    {
        return *reinterpret_cast<BlockPool *const *>(pageOf(p));
    }

    // The pool that BlockPoolAllocator cuts from on this thread while the
    // guard lives (guards nest).
    class Cutting
    {
    public:
        explicit Cutting(BlockPool *pool) noexcept : m_before(Internal::cuttingPool)
        {
            Internal::cuttingPool = pool;
        }
        ~Cutting() { Internal::cuttingPool = m_before; }
        Cutting(const Cutting &) = delete;
        Cutting &operator=(const Cutting &) = delete;

    private:
        BlockPool *m_before;
    };
    // The pool of the innermost Cutting guard of this thread, or null.
    static BlockPool *cutting() noexcept { return Internal::cuttingPool; }

    // Data of the structure that owns the pool, freed with it by `drop`
    // (null until set). Like cutting memory, setting and using it is left
    // to the thread that builds the structure.
    void *attachment() const noexcept { return m_attachment; }
    void setAttachment(void *data, void (*drop)(void *) noexcept) noexcept
    {
        m_attachment = data;
        m_dropAttachment = drop;
    }

private:
    struct Block;

    BlockPool() = default;
    ~BlockPool();
    void destroy() noexcept;
    void *allocateSlow(std::size_t size, std::size_t align);
    // A new block of at least `minimum` bytes (a multiple of pageSize), not
    // yet linked; its first page's header is set.
    Block *newBlock(std::size_t minimum);
    static char *alignUp(char *p, std::size_t align)
    {
        const std::size_t mask = align - 1;
        return reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(p) + mask) & ~mask);
    }
    static const char *pageOf(const void *p)
    {
        return reinterpret_cast<const char *>(reinterpret_cast<std::uintptr_t>(p) &
                                              ~std::uintptr_t(pageSize - 1));
    }

    std::atomic<long> m_refs{1};
    char *m_next = nullptr;
    char *m_end = nullptr;      // the end of the page being cut
    char *m_blockEnd = nullptr; // the end of the block being cut
    Block *m_blocks = nullptr;  // the block being cut first
    void *m_attachment = nullptr;
    void (*m_dropAttachment)(void *) noexcept = nullptr;
    // The size of the next block: it doubles up to a limit, so a small tree
    // takes little memory and a large one few blocks.
    std::size_t m_nextBlockSize;
};

// The allocator for std::allocate_shared that cuts memory from the pool of
// the thread's BlockPool::Cutting guard. Each piece of memory cut holds a
// reference to that pool until it is given back, so the pool lives as long
// as the objects (and control blocks) in it. The allocator holds nothing: a
// piece given back finds its pool from its address, so a shared pointer's
// control block stores no allocator.
template<class T> class BlockPoolAllocator
{
public:
    using value_type = T;

    BlockPoolAllocator() noexcept = default;
    template<class U> BlockPoolAllocator(const BlockPoolAllocator<U> &) noexcept {}

    T *allocate(std::size_t n)
    {
        BlockPool *pool = BlockPool::cutting();
        pool->ref();
        return static_cast<T *>(pool->allocate(n * sizeof(T), alignof(T)));
    }
    // The memory itself goes back with the whole pool.
    void deallocate(T *p, std::size_t) noexcept { BlockPool::owning(p)->deref(); }

    template<class U>
    friend bool operator==(const BlockPoolAllocator &, const BlockPoolAllocator<U> &)
    {
        return true;
    }
};

} // namespace Dom
} // namespace VZelJS
