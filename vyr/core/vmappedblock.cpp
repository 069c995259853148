#include "vyr/core/vmappedblock.h"

#include <cstdint>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The leak check reads the heap and the threads' stacks for pointers, not
// memory mapped on its own: objects held only from a block (a document's
// nodes pointing at the heap, a document left for the process's end) would
// be reported as leaks. In sanitizer builds each block is one more region
// the check reads.
void watchBlock([[maybe_unused]] void *block, [[maybe_unused]] std::size_t size) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_register_root_region(block, size);
#endif
}

void unwatchBlock([[maybe_unused]] void *block, [[maybe_unused]] std::size_t size) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(block, size);
#endif
}

// madvise() over the whole pages that [begin, begin + size) touches.
[[maybe_unused]] int adviseWholePages(void *begin, std::size_t size, int advice) noexcept
{
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(begin) + size + page - 1) & ~(page - 1);
    return ::madvise(reinterpret_cast<void *>(first), end - first, advice);
}

} // namespace

void *vMapAlignedBlock(std::size_t size) noexcept
{
    return vMapAlignedBlocks(size, 1);
}

void *vMapAlignedBlocks(std::size_t size, std::size_t count) noexcept
{
    if (count == 0 || count > (SIZE_MAX - size) / size)
        return nullptr;
    const std::size_t total = size * count;
    // One block more is mapped, and what lies outside the aligned blocks is
    // given back.
    void *raw =
        ::mmap(nullptr, total + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + size - 1) & ~std::uintptr_t(size - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const std::uintptr_t tail = start + total + size - (aligned + total); tail > 0)
        ::munmap(reinterpret_cast<void *>(aligned + total), tail);
    void *blocks = reinterpret_cast<void *>(aligned);
    vAdviseHugePages(blocks, total);
    for (std::size_t i = 0; i < count; ++i)
        watchBlock(reinterpret_cast<void *>(aligned + i * size), size);
    return blocks;
}

bool vPopulateWritable([[maybe_unused]] void *begin, [[maybe_unused]] std::size_t size) noexcept
{
#ifdef MADV_POPULATE_WRITE
    return adviseWholePages(begin, size, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

void vUnmapAlignedBlock(void *block, std::size_t size) noexcept
{
    unwatchBlock(block, size);
    ::munmap(block, size);
}

void vAdviseHugePages([[maybe_unused]] void *begin, [[maybe_unused]] std::size_t size) noexcept
{
#ifdef MADV_HUGEPAGE
    adviseWholePages(begin, size, MADV_HUGEPAGE);
#endif
}

void vDiscardPages(void *begin, std::size_t size) noexcept
{
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(page - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_DONTNEED);
}
