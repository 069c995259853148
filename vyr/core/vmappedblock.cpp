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
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void vUnmapAlignedBlock(void *block, std::size_t size) noexcept
{
    ::munmap(block, size);
}
