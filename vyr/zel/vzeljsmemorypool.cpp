#include "vyr/zel/vzeljsmemorypool.h"

#include <new>

namespace VZelJS {

namespace {

// Ordinary blocks freed by pools on this thread, kept for the next pool so
// that a following parse reuses memory that is already mapped instead of
// faulting fresh pages in. The list lives in trivially destructible
// thread-local storage; a drainer frees it when the thread ends, after which
// blocks go straight back to the allocator.
struct CachedBlock
{
    CachedBlock *next;
};
constexpr size_t CacheLimit = 64 * 1024 * 1024;
thread_local CachedBlock *t_cachedBlocks = nullptr;
thread_local size_t t_cachedBytes = 0;
thread_local bool t_cacheClosed = false;

struct CacheDrainer
{
    ~CacheDrainer()
    {
        t_cacheClosed = true;
        while (t_cachedBlocks) {
            CachedBlock *next = t_cachedBlocks->next;
            ::operator delete(static_cast<void *>(t_cachedBlocks));
            t_cachedBlocks = next;
        }
        t_cachedBytes = 0;
    }
};
thread_local CacheDrainer t_cacheDrainer;

void *takeCachedBlock() noexcept
{
    CachedBlock *block = t_cachedBlocks;
    if (block) {
        t_cachedBlocks = block->next;
        t_cachedBytes -= MemoryPool::BlockSize;
    }
    return block;
}

void releaseBlock(void *raw, bool ordinary) noexcept
{
    if (ordinary && !t_cacheClosed && t_cachedBytes + MemoryPool::BlockSize <= CacheLimit) {
        (void)&t_cacheDrainer; // constructs the drainer on first use
        auto *block = static_cast<CachedBlock *>(raw);
        block->next = t_cachedBlocks;
        t_cachedBlocks = block;
        t_cachedBytes += MemoryPool::BlockSize;
        return;
    }
    ::operator delete(raw);
}

} // namespace

MemoryPool::~MemoryPool()
{
    BlockHeader *block = m_blocks;
    while (block) {
        BlockHeader *previous = block->previous;
        releaseBlock(block, block->ordinary);
        block = previous;
    }
}

void *MemoryPool::allocateSlow(size_t size, size_t alignment)
{
    // The header keeps the block list; data starts after it, aligned.
    constexpr size_t header =
        (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (alignment > alignof(std::max_align_t))
        alignment = alignof(std::max_align_t); // documented limit; keeps the arithmetic simple
    const bool ownBlock = size > BlockSize / 4;
    const size_t dataSize = ownBlock ? size : BlockSize - header;
    // Out of memory fails like any other allocation of the process.
    void *memory = ownBlock ? nullptr : takeCachedBlock();
    if (!memory)
        memory = ::operator new(header + dataSize);
    auto *raw = static_cast<std::byte *>(memory);
    auto *block = reinterpret_cast<BlockHeader *>(raw);
    block->ordinary = !ownBlock;
    m_bytesReserved += header + dataSize;

    std::byte *data = raw + header;
    if (ownBlock) {
        // A dedicated block goes behind the current one, which stays current.
        if (m_blocks) {
            block->previous = m_blocks->previous;
            m_blocks->previous = block;
        } else {
            block->previous = nullptr;
            m_blocks = block;
        }
        m_bytesAllocated += size;
        return data;
    }

    block->previous = m_blocks;
    m_blocks = block;
    m_bytesAllocated += size_t(m_next - m_blockStart);
    m_blockStart = data;
    m_next = data + size;
    m_end = data + dataSize;
    return data;
}

} // namespace VZelJS
