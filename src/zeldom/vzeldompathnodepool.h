#pragma once

// PathNodePool: the memory of path nodes (PathData), cut in slots from blocks
// of 64 KiB instead of one heap allocation each. A program makes path nodes by
// the hundred thousand, and a heap allocation of a node costs its 8-byte
// header and the rounding of its size to 16 bytes on top of the node. Two
// sizes of slot come from blocks of their own: a node's (slotSize), and a
// node's followed by the list of strings that the few nodes keeping strings
// hold (keepingSlotSize). A freed slot is kept for the next node of its size;
// the blocks live as long as the process.
//
// Thread safe: nodes are made and freed on any thread (a path made on one
// thread may be dropped on another). A short lock guards the list of free
// slots and the block being cut.
//
//   void *p = PathNodePool::allocate();   // PathNodePool::slotSize bytes
//   ...
//   PathNodePool::release(p);
//   void *q = PathNodePool::allocateKeeping();   // keepingSlotSize bytes
//   PathNodePool::releaseKeeping(q);

#include <cstddef>

namespace VZelJS {
namespace Dom {
namespace PathEls {

class PathNodePool
{
public:
    // The size and alignment of a slot: those of a path node.
    static constexpr std::size_t slotSize = 32;
    // The size of a slot of a node that keeps strings: the node and the
    // list after it.
    static constexpr std::size_t keepingSlotSize = 40;
    static constexpr std::size_t slotAlignment = 8;
    // The size of the blocks slots are cut from.
    static constexpr std::size_t blockSize = 64 * 1024;

    // A slot of slotSize bytes, aligned to slotAlignment; null only when no
    // block could be had.
    static void *allocate() noexcept;
    // Gives back a slot from allocate().
    static void release(void *slot) noexcept;
    // A slot of keepingSlotSize bytes, aligned to slotAlignment; null only
    // when no block could be had.
    static void *allocateKeeping() noexcept;
    // Gives back a slot from allocateKeeping().
    static void releaseKeeping(void *slot) noexcept;
};

} // namespace PathEls
} // namespace Dom
} // namespace VZelJS
