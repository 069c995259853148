#pragma once

// The members of an object node or the elements of an array node: a growable
// array that owns its storage, or a view of items that live in the block of
// a read document (see vjson_p.h). A view is never changed: a node holding
// one is copied before any write, and its items are released with the block.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace VJsonPrivate {

template<class T> class Items
{
public:
    Items() noexcept = default;
    Items(const Items &other) : Items() { append(other.data(), other.size()); }
    Items &operator=(const Items &other)
    {
        if (this != &other)
            *this = Items(other);
        return *this;
    }
    Items(Items &&other) noexcept
        : p(std::exchange(other.p, nullptr)), n(std::exchange(other.n, 0)),
          cap(std::exchange(other.cap, 0))
    {}
    Items &operator=(Items &&other) noexcept
    {
        std::swap(p, other.p);
        std::swap(n, other.n);
        std::swap(cap, other.cap);
        return *this;
    }
    ~Items()
    {
        if (cap) {
            destroy(0);
            std::free(p);
        }
    }

    // A view of `count` items at `items`, which the caller keeps alive.
    static Items view(T *items, size_t count) noexcept
    {
        Items r;
        r.p = items;
        r.n = count;
        return r;
    }

    size_t size() const noexcept { return n; }
    bool empty() const noexcept { return n == 0; }
    T *data() noexcept { return p; }
    const T *data() const noexcept { return p; }
    T *begin() noexcept { return p; }
    T *end() noexcept { return p + n; }
    const T *begin() const noexcept { return p; }
    const T *end() const noexcept { return p + n; }
    T &operator[](size_t i) noexcept { return p[i]; }
    const T &operator[](size_t i) const noexcept { return p[i]; }

    // Writes: only on items that own their storage.
    void reserve(size_t wanted)
    {
        if (wanted > cap)
            grow(wanted);
    }
    template<class... Args> T &emplace_back(Args &&...args)
    {
        if (n == cap) {
            // The arguments may refer to an item: make the new one first.
            T item(std::forward<Args>(args)...);
            grow(n + 1);
            return *new (p + n++) T(std::move(item));
        }
        return *new (p + n++) T(std::forward<Args>(args)...);
    }
    void push_back(T &&v) { emplace_back(std::move(v)); }
    // Inserts `v` before index `i` (at most size()).
    T &insert(size_t i, T &&v)
    {
        emplace_back(std::move(v));
        for (size_t k = n - 1; k > i; --k)
            std::swap(p[k], p[k - 1]);
        return p[i];
    }
    void erase(size_t i) { erase(i, i + 1); }
    // Removes the items [first, last).
    void erase(size_t first, size_t last)
    {
        if (first >= last)
            return;
        size_t out = first;
        for (size_t k = last; k < n; ++k)
            p[out++] = std::move(p[k]);
        destroy(out);
    }

private:
    void destroy(size_t from) noexcept
    {
        for (size_t k = from; k < n; ++k)
            p[k].~T();
        n = from;
    }
    void append(const T *items, size_t count)
    {
        reserve(n + count);
        for (size_t k = 0; k < count; ++k)
            emplace_back(items[k]);
    }
    void grow(size_t wanted)
    {
        size_t c = cap ? cap * 2 : 4;
        if (c < wanted)
            c = wanted;
        T *q = static_cast<T *>(std::malloc(c * sizeof(T)));
        if (!q)
            std::abort(); // as the text blocks do
        for (size_t k = 0; k < n; ++k) {
            new (q + k) T(std::move(p[k]));
            p[k].~T();
        }
        if (cap)
            std::free(p);
        p = q;
        cap = c;
    }

    T *p = nullptr;
    size_t n = 0;
    size_t cap = 0; // 0 with items: a view
};

} // namespace VJsonPrivate
