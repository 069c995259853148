#include "vyr/core/vmappedblock.h"

#include <cstdint>

#include <sys/mman.h>

namespace {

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
    ::munmap(block, size);
}

void vAdviseHugePages([[maybe_unused]] void *begin, [[maybe_unused]] std::size_t size) noexcept
{
#ifdef MADV_HUGEPAGE
    adviseWholePages(begin, size, MADV_HUGEPAGE);
#endif
}
