#include "vyr/zel/vzeljsmemorypool.h"

#include "vyr/core/vmappedblock.h"

#include <new>

namespace VZelJS {

namespace {

// Blocks freed by pools on this thread, kept for the next pool so that a
// following parse reuses memory that is already mapped instead of faulting
// fresh pages in (one list per reusable kind). The lists live in trivially
// destructible thread-local storage; a drainer frees them when the thread
// ends, after which blocks go straight back to the system.
struct CachedBlock
{
    CachedBlock *next;
};
constexpr size_t CacheLimit = 64 * 1024 * 1024;
thread_local CachedBlock *t_cachedBlocks[2] = {nullptr, nullptr};
thread_local size_t t_cachedBytes = 0;
thread_local bool t_cacheClosed = false;

size_t blockBytes(MemoryPool::BlockKind kind)
{
    return kind == MemoryPool::BlockKind::Large ? MemoryPool::LargeBlockSize
                                                : MemoryPool::BlockSize;
}

void *mapLargeBlock() noexcept
{
    return vMapAlignedBlock(MemoryPool::LargeBlockSize);
}

void freeBlock(void *raw, MemoryPool::BlockKind kind) noexcept
{
    if (kind == MemoryPool::BlockKind::Large)
        vUnmapAlignedBlock(raw, MemoryPool::LargeBlockSize);
    else
        ::operator delete(raw);
}

struct CacheDrainer
{
    ~CacheDrainer()
    {
        t_cacheClosed = true;
        for (int i = 0; i < 2; ++i) {
            while (t_cachedBlocks[i]) {
                CachedBlock *next = t_cachedBlocks[i]->next;
                freeBlock(t_cachedBlocks[i], MemoryPool::BlockKind(i));
                t_cachedBlocks[i] = next;
            }
        }
        t_cachedBytes = 0;
    }
};
thread_local CacheDrainer t_cacheDrainer;

void *takeCachedBlock(MemoryPool::BlockKind kind) noexcept
{
    CachedBlock *&list = t_cachedBlocks[int(kind)];
    CachedBlock *block = list;
    if (block) {
        list = block->next;
        t_cachedBytes -= blockBytes(kind);
    }
    return block;
}

void releaseBlock(void *raw, MemoryPool::BlockKind kind) noexcept
{
    if (kind != MemoryPool::BlockKind::Own && !t_cacheClosed &&
        t_cachedBytes + blockBytes(kind) <= CacheLimit) {
        (void)&t_cacheDrainer; // constructs the drainer on first use
        auto *block = static_cast<CachedBlock *>(raw);
        block->next = t_cachedBlocks[int(kind)];
        t_cachedBlocks[int(kind)] = block;
        t_cachedBytes += blockBytes(kind);
        return;
    }
    freeBlock(raw, kind);
}

} // namespace

MemoryPool::~MemoryPool()
{
    clear();
}

void MemoryPool::clear() noexcept
{
    BlockHeader *block = m_blocks;
    while (block) {
        BlockHeader *previous = block->previous;
        releaseBlock(block, block->kind);
        block = previous;
    }
    for (std::byte *room = m_roomNext; room != m_roomEnd; room += LargeBlockSize)
        vUnmapAlignedBlock(room, LargeBlockSize);
    m_next = m_end = m_blockStart = nullptr;
    m_blocks = nullptr;
    m_bytesAllocated = 0;
    m_bytesReserved = 0;
    m_roomNext = m_roomEnd = nullptr;
    m_roomTaken.store(0, std::memory_order_relaxed);
}

void MemoryPool::releaseUnusedTail() noexcept
{
    if (m_blocks && m_blocks->kind == BlockKind::Large && m_next < m_end)
        vDiscardPages(m_next, size_t(m_end - m_next));
}

std::pair<void *, size_t> MemoryPool::reserve(size_t bytes)
{
    // Room left from an earlier call is given back first.
    for (; m_roomNext != m_roomEnd; m_roomNext += LargeBlockSize)
        vUnmapAlignedBlock(m_roomNext, LargeBlockSize);
    m_roomNext = m_roomEnd = nullptr;
    m_roomTaken.store(0, std::memory_order_relaxed);
    // The thread's cached blocks are taken first: room only for the rest.
    bytes = bytes > t_cachedBytes ? bytes - t_cachedBytes : 0;
    const size_t count = (bytes + LargeBlockSize - 1) / LargeBlockSize;
    void *room = count > 0 ? vMapAlignedBlocks(LargeBlockSize, count) : nullptr;
    if (!room)
        return {nullptr, 0};
    m_roomNext = static_cast<std::byte *>(room);
    m_roomEnd = m_roomNext + count * LargeBlockSize;
    return {room, count * LargeBlockSize};
}

void *MemoryPool::allocateSlow(size_t size, size_t alignment)
{
    // The header keeps the block list; data starts after it, aligned.
    constexpr size_t header =
        (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (alignment > alignof(std::max_align_t))
        alignment = alignof(std::max_align_t); // documented limit; keeps the arithmetic simple
    BlockKind kind = size > BlockSize / 4                     ? BlockKind::Own
                     : m_bytesReserved >= LargeBlockThreshold ? BlockKind::Large
                                                              : BlockKind::Ordinary;
    void *memory = kind == BlockKind::Own ? nullptr : takeCachedBlock(kind);
    if (!memory && kind != BlockKind::Own && m_roomNext != m_roomEnd) {
        // Reserved room: one large block of it.
        memory = m_roomNext;
        m_roomNext += LargeBlockSize;
        m_roomTaken.store(m_roomTaken.load(std::memory_order_relaxed) + LargeBlockSize,
                          std::memory_order_relaxed);
        kind = BlockKind::Large;
    }
    if (!memory && kind == BlockKind::Large) {
        memory = mapLargeBlock();
        if (!memory)
            kind = BlockKind::Ordinary;
    }
    if (!memory && kind == BlockKind::Ordinary)
        memory = takeCachedBlock(kind);
    const size_t dataSize = kind == BlockKind::Own     ? size
                            : kind == BlockKind::Large ? LargeBlockSize - header
                                                       : BlockSize - header;
    // Out of memory fails like any other allocation of the process.
    if (!memory)
        memory = ::operator new(header + dataSize);
    auto *raw = static_cast<std::byte *>(memory);
    auto *block = reinterpret_cast<BlockHeader *>(raw);
    block->kind = kind;
    m_bytesReserved += header + dataSize;

    std::byte *data = raw + header;
    if (kind == BlockKind::Own) {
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
