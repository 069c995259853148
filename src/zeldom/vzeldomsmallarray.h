#pragma once

// SmallArray<T, N>: a growable array that keeps its first N elements inside
// itself and moves them to the heap only when it outgrows them. Meant for the
// many short sequences of the file-location tree (a node's token regions and
// children), where a heap block per sequence would cost more than the data.
//
// Only what those users need: append-style insertion at any position,
// iteration by pointer, copies and moves. Inserting may move the elements.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace VZelJS {
namespace Dom {

template<class T, std::size_t N> class SmallArray
{
    static_assert(N > 0, "SmallArray needs room for one element");

public:
    SmallArray() noexcept = default;
    SmallArray(const SmallArray &o) { appendCopies(o); }
    SmallArray(SmallArray &&o) noexcept { takeFrom(o); }
    SmallArray &operator=(const SmallArray &o)
    {
        if (this != &o) {
            clear();
            appendCopies(o);
        }
        return *this;
    }
    SmallArray &operator=(SmallArray &&o) noexcept
    {
        if (this != &o) {
            clear();
            releaseHeap();
            takeFrom(o);
        }
        return *this;
    }
    ~SmallArray()
    {
        clear();
        releaseHeap();
    }

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    T *data() noexcept { return m_capacity ? m_storage.heap : inlineData(); }
    const T *data() const noexcept { return m_capacity ? m_storage.heap : inlineData(); }
    T *begin() noexcept { return data(); }
    T *end() noexcept { return data() + m_size; }
    const T *begin() const noexcept { return data(); }
    const T *end() const noexcept { return data() + m_size; }
    T &operator[](std::size_t i) noexcept { return data()[i]; }
    const T &operator[](std::size_t i) const noexcept { return data()[i]; }

    // Room for n elements: an array with less moves to a block of exactly n.
    void reserve(std::size_t n)
    {
        if (n > capacity())
            growTo(n);
    }

    // Inserts v before position pos (0 to size()); returns the new element.
    T &insert(std::size_t pos, T v)
    {
        if (m_size == capacity())
            grow();
        T *d = data();
        if (pos == m_size) {
            ::new (static_cast<void *>(d + m_size)) T(std::move(v));
        } else {
            ::new (static_cast<void *>(d + m_size)) T(std::move(d[m_size - 1]));
            std::move_backward(d + pos, d + m_size - 1, d + m_size);
            d[pos] = std::move(v);
        }
        ++m_size;
        return d[pos];
    }

    void clear() noexcept
    {
        std::destroy_n(data(), m_size);
        m_size = 0;
    }

    friend bool operator==(const SmallArray &a, const SmallArray &b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::size_t capacity() const noexcept { return m_capacity ? m_capacity : N; }
    T *inlineData() noexcept { return std::launder(reinterpret_cast<T *>(m_storage.inlineRoom)); }
    const T *inlineData() const noexcept
    {
        return std::launder(reinterpret_cast<const T *>(m_storage.inlineRoom));
    }

    void grow() { growTo(capacity() * 2); }

    void growTo(std::size_t newCapacity)
    {
        T *block = allocateBlock(newCapacity);
        T *old = data();
        std::uninitialized_move_n(old, m_size, block);
        std::destroy_n(old, m_size);
        releaseHeap();
        m_storage.heap = block;
        m_capacity = std::uint32_t(newCapacity);
    }

    void releaseHeap() noexcept
    {
        if (m_capacity)
            freeBlock(m_storage.heap);
        m_capacity = 0;
    }

    // Blocks for elements the plain allocation aligns well enough come from
    // it: the aligned one costs more per call, and the regions of a
    // file-location tree outgrow their inline room by the ten thousand.
    static constexpr bool plainAlignment = alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    static T *allocateBlock(std::size_t n)
    {
        if constexpr (plainAlignment)
            return static_cast<T *>(::operator new(n * sizeof(T)));
        else
            return static_cast<T *>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    }
    static void freeBlock(T *block) noexcept
    {
        if constexpr (plainAlignment)
            ::operator delete(block);
        else
            ::operator delete(block, std::align_val_t(alignof(T)));
    }

    void appendCopies(const SmallArray &o)
    {
        for (const T &v : o)
            insert(m_size, v);
    }

    // Takes o's elements (its block, or moves of its inline ones); this array
    // is empty and has no block of its own.
    void takeFrom(SmallArray &o) noexcept
    {
        if (o.m_capacity) {
            m_storage.heap = o.m_storage.heap;
            m_capacity = o.m_capacity;
            m_size = o.m_size;
            o.m_capacity = 0;
            o.m_size = 0;
            return;
        }
        std::uninitialized_move_n(o.inlineData(), o.m_size, inlineData());
        m_size = o.m_size;
        o.clear();
    }

    // The block's address shares its room with the inline elements: an array
    // holds one or the other, told by m_capacity (0 while inline). The file-
    // location tree keeps hundreds of thousands of these, so the bytes count.
    union Storage {
        T *heap;
        alignas(T) unsigned char inlineRoom[N * sizeof(T)];
    };
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
    Storage m_storage;
};

} // namespace Dom
} // namespace VZelJS
