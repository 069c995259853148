#include "vyr/core/vmappedblock.h"

#include <cstdint>

#include <sys/mman.h>

void *vMapAlignedBlock(std::size_t size) noexcept
{
    // Twice the size is mapped, and what lies outside the aligned block is
    // given back.
    void *raw =
        ::mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + size - 1) & ~std::uintptr_t(size - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const std::uintptr_t tail = start + 2 * size - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void *>(aligned + size), tail);
    void *block = reinterpret_cast<void *>(aligned);
    vAdviseHugePages(block, size);
    return block;
}

void vUnmapAlignedBlock(void *block, std::size_t size) noexcept
{
    ::munmap(block, size);
}

void vAdviseHugePages([[maybe_unused]] void *begin, [[maybe_unused]] std::size_t size) noexcept
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(begin) + size + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#endif
}
