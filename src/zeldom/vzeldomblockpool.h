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
// Cutting memory is not thread safe: the structure that owns a pool is built
// by one thread at a time. Taking and dropping references is.
//
//   BlockPool *pool = BlockPool::create();
//   auto node = std::allocate_shared<Node>(BlockPoolAllocator<Node>(pool), ...);
//   pool->deref(); // node keeps the pool now

#include <atomic>
#include <cstddef>

namespace VZelJS {
namespace Dom {

class BlockPool
{
public:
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
        if (std::size_t(m_end - p) < size)
            return allocateSlow(size, align);
        m_next = p + size;
        return p;
    }

private:
    struct Block;

    BlockPool() = default;
    ~BlockPool();
    void destroy() noexcept;
    void *allocateSlow(std::size_t size, std::size_t align);
    static char *alignUp(char *p, std::size_t align)
    {
        const std::size_t mask = align - 1;
        return reinterpret_cast<char *>((reinterpret_cast<std::size_t>(p) + mask) & ~mask);
    }

    std::atomic<long> m_refs{1};
    char *m_next = nullptr;
    char *m_end = nullptr;
    Block *m_blocks = nullptr;
    // The size of the next block: it doubles up to a limit, so a small tree
    // takes little memory and a large one few blocks.
    std::size_t m_nextBlockSize;
};

// The allocator for std::allocate_shared that cuts memory from a pool. Each
// piece of memory cut holds a reference to the pool until it is given back,
// so the pool lives as long as the objects (and control blocks) in it; the
// allocator itself is a plain pointer.
template<class T> class BlockPoolAllocator
{
public:
    using value_type = T;

    explicit BlockPoolAllocator(BlockPool *pool) noexcept : m_pool(pool) {}
    template<class U> BlockPoolAllocator(const BlockPoolAllocator<U> &o) noexcept : m_pool(o.pool())
    {}

    T *allocate(std::size_t n)
    {
        m_pool->ref();
        return static_cast<T *>(m_pool->allocate(n * sizeof(T), alignof(T)));
    }
    // The memory itself goes back with the whole pool.
    void deallocate(T *, std::size_t) noexcept { m_pool->deref(); }

    BlockPool *pool() const noexcept { return m_pool; }

    template<class U>
    friend bool operator==(const BlockPoolAllocator &a, const BlockPoolAllocator<U> &b)
    {
        return a.m_pool == b.pool();
    }

private:
    BlockPool *m_pool;
};

} // namespace Dom
} // namespace VZelJS
