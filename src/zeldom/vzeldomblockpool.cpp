#include "zeldom/vzeldomblockpool.h"

#include <algorithm>
#include <new>

namespace VZelJS {
namespace Dom {

namespace {
// About five file-location nodes, then doubling up to sixty-four KiB, which
// stays below the size the system allocator maps on its own.
constexpr std::size_t firstBlockSize = 2048;
constexpr std::size_t maxBlockSize = 64 * 1024;
} // namespace

struct BlockPool::Block
{
    Block *next;
    std::size_t size;

    char *begin() { return reinterpret_cast<char *>(this) + dataOffset(); }
    char *end() { return reinterpret_cast<char *>(this) + size; }
    static constexpr std::size_t dataOffset()
    {
        return (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    }
};

BlockPool *BlockPool::create()
{
    BlockPool *pool = new BlockPool;
    pool->m_nextBlockSize = firstBlockSize;
    return pool;
}

BlockPool::~BlockPool()
{
    for (Block *b = m_blocks; b;) {
        Block *next = b->next;
        ::operator delete(static_cast<void *>(b), b->size);
        b = next;
    }
}

void BlockPool::destroy() noexcept
{
    delete this;
}

void *BlockPool::allocateSlow(std::size_t size, std::size_t align)
{
    // A block large enough for the request even when it is larger than the
    // usual block size; the rest of the current block is left unused.
    const std::size_t needed = Block::dataOffset() + size + align;
    const std::size_t blockSize = std::max(m_nextBlockSize, needed);
    m_nextBlockSize = std::min(m_nextBlockSize * 2, maxBlockSize);
    Block *b = static_cast<Block *>(::operator new(blockSize));
    b->next = m_blocks;
    b->size = blockSize;
    m_blocks = b;
    m_next = b->begin();
    m_end = b->end();
    char *p = alignUp(m_next, align);
    m_next = p + size;
    return p;
}

} // namespace Dom
} // namespace VZelJS
