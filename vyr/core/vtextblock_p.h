#pragma once

// The heap block behind VString and VByteArray: a header followed by the code
// units (char16_t or char) and a terminating zero. Copies of a string share the
// block through an atomic reference count; the units never move while the
// block is shared. A reference count of -1 marks a static block (the shared
// empty block, compile-time literals): it is never freed nor written, so every
// write first detaches into a block of its own.

#include "vyr/core/vglobal.h"

#include <atomic>

struct VTextBlockHeader
{
    std::atomic<int> ref;
    int unitSize;       // 1 or 2, for checks only
    vsizetype size;     // units in use, the terminating zero excluded
    vsizetype capacity; // units that fit, the terminating zero excluded

    bool isStatic() const noexcept { return ref.load(std::memory_order_relaxed) == -1; }
    // True when a write must detach first (shared or static).
    bool needsDetach() const noexcept { return ref.load(std::memory_order_acquire) != 1; }
    void *units() noexcept { return this + 1; }
    const void *units() const noexcept { return this + 1; }
};

template<class Unit, size_t N> struct VStaticTextBlock
{
    VTextBlockHeader header;
    Unit units[N];
};

namespace VyrPrivate {

// The process-wide block of every empty, non-null string and byte array.
extern constinit VStaticTextBlock<char16_t, 4> sharedEmptyTextBlock;

inline VTextBlockHeader *sharedEmptyHeader() noexcept
{
    return &sharedEmptyTextBlock.header;
}

inline void textBlockRef(VTextBlockHeader *d) noexcept
{
    if (d && !d->isStatic())
        d->ref.fetch_add(1, std::memory_order_relaxed);
}

void textBlockFree(VTextBlockHeader *d) noexcept;

// The only holder (a count of 1) frees the block without the atomic
// decrement: nobody else can take a reference to a block nobody else holds.
inline void textBlockDeref(VTextBlockHeader *d) noexcept
{
    if (!d)
        return;
    const int count = d->ref.load(std::memory_order_acquire);
    if (count == -1)
        return;
    if (count == 1 || d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        textBlockFree(d);
}

// A fresh unshared block for `capacity` units of `unitSize` bytes, size 0, the
// first unit zeroed. Aborts on allocation failure.
VTextBlockHeader *textBlockAllocate(vsizetype capacity, int unitSize);

// Grows or shrinks an unshared, non-static block to `capacity` units (may move it).
VTextBlockHeader *textBlockReallocate(VTextBlockHeader *d, vsizetype capacity, int unitSize);

// The capacity to allocate when `needed` units must fit and the block grows.
vsizetype textBlockGrowCapacity(vsizetype current, vsizetype needed) noexcept;

// Block handling shared by VString and VByteArray. `d` is the holder's block
// (null for a null string); every function leaves it pointing at the block to
// use from then on, releasing the old one when it is replaced.

// Gives `d` room for `capacity` units in a block of its own, keeping the
// units that fit.
void textBlockRealloc(VTextBlockHeader *&d, vsizetype capacity, int unitSize);
// Makes `d` an unshared block with room for `n` units, growing geometrically.
void textBlockPrepareWrite(VTextBlockHeader *&d, vsizetype n, int unitSize);
void textBlockReserve(VTextBlockHeader *&d, vsizetype n, int unitSize);
// Frees the unused capacity; an empty block becomes the shared empty one.
void textBlockSqueeze(VTextBlockHeader *&d, int unitSize);
// Sets the size to `n` (not below 0); new units are left unset.
void textBlockResize(VTextBlockHeader *&d, vsizetype n, int unitSize);

} // namespace VyrPrivate
