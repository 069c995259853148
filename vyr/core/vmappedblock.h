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
// `count` blocks of `size` bytes (a power of two) in one mapping, the first
// aligned to `size`, advised for huge pages; null when nothing could be
// mapped. Each block may be given back on its own (vUnmapAlignedBlock).
void *vMapAlignedBlocks(std::size_t size, std::size_t count) noexcept;
// Faults the pages of [begin, begin + size) in, writable, without changing
// what they hold: the kernel's zeroing of fresh pages is then done here, on
// the calling thread, rather than by the first thread that writes to them.
// Safe while another thread writes to the same pages. False where the system
// cannot do it (nothing happened).
bool vPopulateWritable(void *begin, std::size_t size) noexcept;
// Gives the whole small pages inside [begin, begin + size) back to the
// system (a huge page that holds them is split): they read as zero
// afterwards and are faulted in again when written.
void vDiscardPages(void *begin, std::size_t size) noexcept;
