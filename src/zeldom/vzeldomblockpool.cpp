#include "zeldom/vzeldomblockpool.h"

#include "vyr/core/vmappedblock.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace VZelJS {
namespace Dom {

namespace {
// Blocks start small, so a small tree takes little memory: one page, about
// twenty-five file-location nodes, then doubling up to sixty-four KiB, which stays below
// the size the system allocator maps on its own. From there on the pool's
// next-block size goes on growing by maxBlockSize a block (blocks stay at
// that size) and so tells about how much the pool has taken. Past
// mappedFrom the pool holds a large tree, and it takes its memory in blocks
// mapped on their own and advised for huge pages: building a document of
// many thousand lines then faults a few large pages in instead of thousands
// of small ones, which is most of the time of a first load.
constexpr std::size_t firstBlockSize = BlockPool::pageSize;
constexpr std::size_t maxBlockSize = 64 * 1024;
constexpr std::size_t mappedFrom = 1024 * 1024;
constexpr std::size_t mappedBlockSize = 2 * 1024 * 1024;

// Mapped blocks given back, kept for the next large tree: a document built
// again after an edit then reuses memory that is already faulted in. Pools
// die on any thread, so the list has a lock; it is trivially destructible,
// and what it holds at the end of the process goes back with the process.
struct FreeMappedBlock
{
    FreeMappedBlock *next;
};
constexpr int maxFreeMappedBlocks = 32;
std::mutex freeMappedLock;
FreeMappedBlock *freeMappedBlocks = nullptr;
int freeMappedCount = 0;

// Every page that pieces are cut from starts with its pool's address; the
// other pieces of a page start after this much.
constexpr std::size_t pageHeader = alignof(std::max_align_t);
static_assert(pageHeader >= sizeof(BlockPool *));
static_assert(maxBlockSize % BlockPool::pageSize == 0 &&
              mappedBlockSize % BlockPool::pageSize == 0);

// A block of mappedBlockSize aligned to its size (so that it can be one huge
// page), advised for huge pages; null when nothing could be mapped.
void *mapBlock() noexcept
{
    {
        std::lock_guard<std::mutex> lock(freeMappedLock);
        if (FreeMappedBlock *b = freeMappedBlocks) {
            freeMappedBlocks = b->next;
            --freeMappedCount;
            return b;
        }
    }
    return vMapAlignedBlock(mappedBlockSize);
}

void unmapBlock(void *block) noexcept
{
    {
        std::lock_guard<std::mutex> lock(freeMappedLock);
        if (freeMappedCount < maxFreeMappedBlocks) {
            auto *b = static_cast<FreeMappedBlock *>(block);
            b->next = freeMappedBlocks;
            freeMappedBlocks = b;
            ++freeMappedCount;
            return;
        }
    }
    vUnmapAlignedBlock(block, mappedBlockSize);
}

} // namespace

struct BlockPool::Block
{
    BlockPool *pool; // first: the page header of the block's first page
    Block *next;
    std::size_t size;
    bool mapped; // from mapBlock, else from operator new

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
    if (m_dropAttachment)
        m_dropAttachment(m_attachment);
    for (Block *b = m_blocks; b;) {
        Block *next = b->next;
        if (b->mapped)
            unmapBlock(b);
        else
            ::operator delete(static_cast<void *>(b), b->size, std::align_val_t(pageSize));
        b = next;
    }
}

void BlockPool::destroy() noexcept
{
    delete this;
}

BlockPool::Block *BlockPool::newBlock(std::size_t minimum)
{
    Block *b = nullptr;
    std::size_t blockSize = 0;
    if (m_nextBlockSize >= mappedFrom && minimum <= mappedBlockSize) {
        b = static_cast<Block *>(mapBlock());
        blockSize = mappedBlockSize;
    }
    const bool mapped = b != nullptr;
    if (!mapped) {
        blockSize = std::max(std::min(m_nextBlockSize, maxBlockSize),
                             (minimum + pageSize - 1) & ~(pageSize - 1));
        m_nextBlockSize =
            m_nextBlockSize < maxBlockSize ? m_nextBlockSize * 2 : m_nextBlockSize + maxBlockSize;
        b = static_cast<Block *>(::operator new(blockSize, std::align_val_t(pageSize)));
    }
    b->pool = this;
    b->size = blockSize;
    b->mapped = mapped;
    return b;
}

void BlockPool::releaseUnusedTail() noexcept
{
    // The pages after the one being cut have not been written: the next
    // page's header is set only when cutting reaches it.
    if (m_blocks && m_blocks->mapped && tailBytes() > 0)
        vDiscardPages(m_end, tailBytes());
}

void *BlockPool::allocateSlow(std::size_t size, std::size_t align)
{
    if (Block::dataOffset() + size + align > pageSize) {
        // Larger than a page: a block of its own, linked behind the current
        // one, which goes on giving pages. Its start lies in the block's
        // first page, so its pool is found as any other's.
        Block *b = newBlock(Block::dataOffset() + size + align);
        if (m_blocks) {
            b->next = m_blocks->next;
            m_blocks->next = b;
        } else {
            b->next = nullptr;
            m_blocks = b;
            m_blockEnd = nullptr; // the next piece starts a block
        }
        return alignUp(b->begin(), align);
    }
    if (m_end && m_end + pageSize <= m_blockEnd) {
        // The next page of the current block.
        char *page = m_end;
        *reinterpret_cast<BlockPool **>(page) = this;
        m_next = page + pageHeader;
        m_end = page + pageSize;
    } else {
        Block *b = newBlock(pageSize);
        b->next = m_blocks;
        m_blocks = b;
        m_blockEnd = b->end();
        m_next = b->begin();
        m_end = reinterpret_cast<char *>(b) + pageSize;
    }
    char *p = alignUp(m_next, align);
    m_next = p + size;
    return p;
}

} // namespace Dom
} // namespace VZelJS
