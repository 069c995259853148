#include "zeldom/vzeldompathnodepool.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace VZelJS {
namespace Dom {
namespace PathEls {

namespace {

// In sanitizer builds a slot is unreadable while it is free (the pool makes
// the link to the next free slot readable only while it takes the slot), so
// that a node used after it was freed is reported as it is with heap memory.
void markPathSlotFree([[maybe_unused]] void *slot, [[maybe_unused]] std::size_t size) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(slot, size);
#endif
}

void markPathSlotUsed([[maybe_unused]] void *slot, [[maybe_unused]] std::size_t size) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(slot, size);
#endif
}

struct FreePathSlot
{
    FreePathSlot *next;
};

// A block starts with the address of the block before it: every block stays
// reachable from the pool (the leak check of sanitizer builds sees them).
struct PathBlockHeader
{
    PathBlockHeader *previous;
};

constexpr std::size_t firstPathSlotOffset =
    (sizeof(PathBlockHeader) + PathNodePool::slotAlignment - 1) &
    ~(PathNodePool::slotAlignment - 1);
// The slots of one size. Each thread keeps a few free slots of its own and
// takes or gives back slots in batches under the lock: threads that make
// paths at the same time (a document walked in parts) meet at the lock once a
// batch, not once a node. A thread's slots go back to the pool when it ends;
// a thread that never made a node frees its nodes to the pool directly.
template<std::size_t SlotSize> class PathSlotPool
{
    static_assert(SlotSize >= sizeof(FreePathSlot));
    static_assert(SlotSize % PathNodePool::slotAlignment == 0);

public:
    constexpr PathSlotPool() noexcept = default;

    void *allocate() noexcept
    {
        LocalSlots &local = s_local;
        if (!local.head && !local.closed)
            refill(local);
        FreePathSlot *slot = local.head;
        if (!slot)
            return allocateShared();
        markPathSlotUsed(slot, sizeof(FreePathSlot));
        local.head = slot->next;
        --local.count;
        markPathSlotUsed(slot, SlotSize);
        return slot;
    }

    void release(void *p) noexcept
    {
        LocalSlots &local = s_local;
        if (!local.registered || local.closed) {
            releaseShared(p);
            return;
        }
        auto *slot = static_cast<FreePathSlot *>(p);
        slot->next = local.head;
        local.head = slot;
        markPathSlotFree(slot, SlotSize);
        if (++local.count >= 2 * batch)
            giveBack(local, batch);
    }

private:
    // The slots a thread takes or gives back at once.
    static constexpr std::size_t batch = 64;

    // A thread's free slots (a list through the slots, as the pool's own).
    struct LocalSlots
    {
        FreePathSlot *head = nullptr;
        std::size_t count = 0;
        bool registered = false; // the thread gives its slots back when it ends
        bool closed = false;     // it has ended: the pool's own list serves it
    };
    static inline thread_local constinit LocalSlots s_local{};

    void *allocateShared() noexcept
    {
        Guard guard(m_lock);
        FreePathSlot *slot = takeLocked();
        if (slot)
            markPathSlotUsed(slot, SlotSize);
        return slot;
    }

    // With the lock held: a free slot, else a new one from the current
    // block (null when no block can be had); only its link is readable.
    FreePathSlot *takeLocked() noexcept
    {
        FreePathSlot *slot = m_free;
        if (slot) {
            markPathSlotUsed(slot, sizeof(FreePathSlot));
            m_free = slot->next;
            return slot;
        }
        if (m_next == m_end && !newBlock())
            return nullptr;
        slot = reinterpret_cast<FreePathSlot *>(m_next);
        m_next += SlotSize;
        markPathSlotUsed(slot, sizeof(FreePathSlot));
        return slot;
    }

    void releaseShared(void *p) noexcept
    {
        auto *slot = static_cast<FreePathSlot *>(p);
        Guard guard(m_lock);
        slot->next = m_free;
        m_free = slot;
        markPathSlotFree(slot, SlotSize);
    }

    // Moves up to a batch of slots to the thread's list: free ones first,
    // then new ones from the current block.
    void refill(LocalSlots &local) noexcept
    {
        if (!local.registered) {
            giveBackAtThreadEnd();
            local.registered = true;
        }
        Guard guard(m_lock);
        for (std::size_t i = 0; i < batch; ++i) {
            FreePathSlot *slot = takeLocked();
            if (!slot)
                break;
            slot->next = local.head;
            local.head = slot;
            ++local.count;
            markPathSlotFree(slot, sizeof(FreePathSlot));
        }
    }

    // Moves up to n slots of the thread's list to the pool's.
    void giveBack(LocalSlots &local, std::size_t n) noexcept
    {
        FreePathSlot *first = local.head;
        if (!first || n == 0)
            return;
        FreePathSlot *last = first;
        markPathSlotUsed(last, sizeof(FreePathSlot));
        std::size_t taken = 1;
        while (taken < n && last->next) {
            FreePathSlot *next = last->next;
            markPathSlotFree(last, sizeof(FreePathSlot));
            last = next;
            markPathSlotUsed(last, sizeof(FreePathSlot));
            ++taken;
        }
        local.head = last->next;
        local.count -= taken;
        Guard guard(m_lock);
        last->next = m_free;
        markPathSlotFree(last, sizeof(FreePathSlot));
        m_free = first;
    }

    // At the calling thread's end its slots go back to the pool, and the
    // nodes it frees later (other objects' destructors) go to the pool's
    // list.
    void giveBackAtThreadEnd() noexcept
    {
        struct AtThreadEnd
        {
            PathSlotPool *pool;
            ~AtThreadEnd()
            {
                LocalSlots &local = s_local;
                local.closed = true;
                pool->giveBack(local, ~std::size_t(0));
            }
        };
        thread_local AtThreadEnd atEnd{this};
        (void)atEnd;
    }

    // Holds the lock for its lifetime. The lock is held for a few
    // instructions, so a waiting thread spins, and gives way to others
    // between its tries.
    class Guard
    {
    public:
        explicit Guard(std::atomic_flag &lock) noexcept : m_lock(lock)
        {
            while (m_lock.test_and_set(std::memory_order_acquire)) {
                while (m_lock.test(std::memory_order_relaxed))
                    std::this_thread::yield();
            }
        }
        ~Guard() { m_lock.clear(std::memory_order_release); }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        std::atomic_flag &m_lock;
    };

    bool newBlock() noexcept
    {
        auto *block = static_cast<PathBlockHeader *>(std::malloc(PathNodePool::blockSize));
        if (!block)
            return false;
        block->previous = m_blocks;
        m_blocks = block;
        char *base = reinterpret_cast<char *>(block);
        m_next = base + firstPathSlotOffset;
        const std::size_t slots = (PathNodePool::blockSize - firstPathSlotOffset) / SlotSize;
        m_end = m_next + slots * SlotSize;
        markPathSlotFree(m_next, std::size_t(m_end - m_next));
        return true;
    }

    std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
    FreePathSlot *m_free = nullptr;
    char *m_next = nullptr;
    char *m_end = nullptr;
    PathBlockHeader *m_blocks = nullptr;
};

// Set up before any code runs and never destroyed: nodes may be freed by
// the destructors of other static objects at the process's end.
constinit PathSlotPool<PathNodePool::slotSize> pathSlots;
constinit PathSlotPool<PathNodePool::keepingSlotSize> keepingPathSlots;

} // namespace

void *PathNodePool::allocate() noexcept
{
    return pathSlots.allocate();
}

void PathNodePool::release(void *slot) noexcept
{
    if (slot)
        pathSlots.release(slot);
}

void *PathNodePool::allocateKeeping() noexcept
{
    return keepingPathSlots.allocate();
}

void PathNodePool::releaseKeeping(void *slot) noexcept
{
    if (slot)
        keepingPathSlots.release(slot);
}

} // namespace PathEls
} // namespace Dom
} // namespace VZelJS
