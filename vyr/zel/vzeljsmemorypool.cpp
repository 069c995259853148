#include "vyr/zel/vzeljsmemorypool.h"

#include <new>

namespace VZelJS {

MemoryPool::~MemoryPool()
{
    BlockHeader *block = m_blocks;
    while (block) {
        BlockHeader *previous = block->previous;
        ::operator delete(static_cast<void *>(block));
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
    auto *raw = static_cast<std::byte *>(::operator new(header + dataSize));
    auto *block = reinterpret_cast<BlockHeader *>(raw);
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
