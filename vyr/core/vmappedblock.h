#pragma once

// Memory for large pools, mapped on its own instead of taken from the heap:
// a block of `size` bytes (a power of two) aligned to its size, so that it
// can be backed by huge pages, and advised for them. Faulting one huge page
// in costs about what one small page does, so a pool that fills megabytes
// pays a few faults instead of thousands. The advice is a hint: without huge
// pages the block still works.
//
//   void *b = vMapAlignedBlock(2 << 20);
//   ...
//   vUnmapAlignedBlock(b, 2 << 20);

#include <cstddef>

// The block, or null when nothing could be mapped.
void *vMapAlignedBlock(std::size_t size) noexcept;
// Gives back a block from vMapAlignedBlock with its size.
void vUnmapAlignedBlock(void *block, std::size_t size) noexcept;
// Advises huge pages for the whole small pages that hold [begin, begin + size):
// advice on a mapping's full extent keeps it one piece, so a block that
// lives in a mapping of its own (a large heap block) can still be moved
// without a copy when it grows.
void vAdviseHugePages(void *begin, std::size_t size) noexcept;
