/*
 * Wraps std::unordered_set in copy-on-write storage, so copies of a set share their elements until
 * one of them changes. Lookups and iteration go through s.read() and leave the sharing alone,
 * while changes go through s.write(), which first gives the set a store of its own. Set operations
 * test isSharedWith() early, since sets with one store have equal elements. Iterators belong to
 * the store they were taken from, so a change that detaches the set leaves earlier ones pointing
 * into the old store.
 */
#pragma once

// VSet<T>: an implicitly shared unordered set, elements hashed with
// vHash(element, vGlobalHashSeed()). Iteration order as in VHash: not
// specified, the same for an unchanged container and from run to run.

#include "vyr/core/vglobal.h"
#include "vyr/core/vhashfunctions.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vshareddata.h"

#include <initializer_list>
#include <iterator>
#include <unordered_set>
#include <utility>

template<class T> class VSet
{
    using Store = std::unordered_set<T, VHasher<T>>;

public:
    using value_type = T;
    using key_type = T;
    using size_type = vsizetype;
    using difference_type = vsizetype;
    using reference = const T &;
    using const_reference = const T &;
    // Elements are constant: both iterator types read only.
    using const_iterator = typename Store::const_iterator;
    using iterator = const_iterator;
    using Iterator = iterator;
    using ConstIterator = const_iterator;

    VSet() noexcept = default;
    VSet(std::initializer_list<T> init)
    {
        // An empty list leaves the default storage in place.
        if (init.size())
            s = Storage(std::in_place, init);
    }
    template<std::input_iterator It> VSet(It first, It last)
    {
        if (first != last)
            s = Storage(std::in_place, first, last);
    }

    vsizetype size() const noexcept { return vsizetype(s.read().size()); }
    vsizetype count() const noexcept { return size(); }
    bool isEmpty() const noexcept { return s.read().empty(); }
    bool empty() const noexcept { return isEmpty(); }
    void clear() { s.reset(); }
    void reserve(vsizetype n) { s.write().reserve(size_t(n)); }
    // The number of hash buckets; with the standard load factor of 1 this is also how many
    // elements fit before a rehash.
    vsizetype capacity() const noexcept { return vsizetype(s.read().bucket_count()); }

    bool contains(const T &value) const { return s.read().find(value) != s.read().end(); }
    // Whether every element of `other` is in this set.
    bool contains(const VSet &other) const
    {
        // A larger set cannot be contained, so the element lookups are skipped. An empty `other`
        // is contained in any set.
        if (other.size() > size())
            return false;
        for (const T &v : other.s.read()) {
            if (!contains(v))
                return false;
        }
        return true;
    }
    bool intersects(const VSet &other) const
    {
        // Walks the smaller set and looks its elements up in the bigger one, which keeps the
        // number of lookups low; an empty set intersects nothing.
        const VSet &small = size() <= other.size() ? *this : other;
        const VSet &big = size() <= other.size() ? other : *this;
        for (const T &v : small.s.read()) {
            if (big.contains(v))
                return true;
        }
        return false;
    }

    // Adds `value` unless an equal element is there already.
    const_iterator insert(const T &value) { return s.write().insert(value).first; }
    // The iterator returned points to the element in the set, which is the older one when an equal
    // element was there.
    const_iterator insert(T &&value) { return s.write().insert(std::move(value)).first; }
    bool remove(const T &value)
    {
        // Tested through the reading side first, so removing an absent value does not detach a
        // shared set.
        if (!contains(value))
            return false;
        s.write().erase(value);
        return true;
    }
    template<class Pred> vsizetype removeIf(Pred pred)
    {
        vsizetype removed = 0;
        // Taken once before the loop, so that the iterators all belong to the detached store.
        Store &m = s.write();
        for (auto it = m.begin(); it != m.end();) {
            if (pred(*it)) {
                // erase() returns the element after the erased one; stepping on here as well would
                // skip it.
                it = m.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed;
    }
    const_iterator erase(const_iterator pos)
    {
        // `pos` points into the shared store, while write() switches to a separate copy. The value
        // is therefore copied out first and found again there, and the iterator returned belongs
        // to the new store. `pos` must point to an element, not to end().
        if (s.isShared()) {
            const T value = *pos;
            Store &m = s.write();
            return m.erase(m.find(value));
        }
        return s.write().erase(pos);
    }

    VSet &unite(const VSet &other)
    {
        if (isEmpty()) {
            *this = other;
        } else if (!isSharedWith(other)) {
            // Skipped for shared sets, which have nothing to add; this also avoids inserting into
            // the store being walked.
            for (const T &v : other.s.read())
                insert(v);
        }
        return *this;
    }
    VSet &intersect(const VSet &other)
    {
        if (isSharedWith(other))
            return *this;
        const VSet copy = other;
        removeIf([&copy](const T &v) { return !copy.contains(v); });
        return *this;
    }
    VSet &subtract(const VSet &other)
    {
        // Equal elements leave nothing over, and the loop below must not erase from the store it
        // walks.
        if (isSharedWith(other)) {
            clear();
            return *this;
        }
        for (const T &v : other.s.read())
            remove(v);
        return *this;
    }

    VList<T> values() const { return VList<T>(s.read().begin(), s.read().end()); }
    VList<T> toList() const { return values(); }

    const_iterator find(const T &value) const { return s.read().find(value); }
    const_iterator constFind(const T &value) const { return find(value); }
    const_iterator begin() const noexcept { return s.read().begin(); }
    const_iterator end() const noexcept { return s.read().end(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_iterator constBegin() const noexcept { return begin(); }
    const_iterator constEnd() const noexcept { return end(); }

    VSet &operator<<(const T &value)
    {
        insert(value);
        return *this;
    }
    VSet &operator+=(const T &value)
    {
        insert(value);
        return *this;
    }
    VSet &operator-=(const T &value)
    {
        remove(value);
        return *this;
    }
    VSet &operator|=(const VSet &other) { return unite(other); }
    VSet &operator+=(const VSet &other) { return unite(other); }
    VSet &operator&=(const VSet &other) { return intersect(other); }
    VSet &operator-=(const VSet &other) { return subtract(other); }
    // The left operand is taken by value, so the result is built in the copy and the caller's set
    // stays as it is.
    friend VSet operator|(VSet a, const VSet &b) { return a.unite(b); }
    friend VSet operator+(VSet a, const VSet &b) { return a.unite(b); }
    friend VSet operator&(VSet a, const VSet &b) { return a.intersect(b); }
    friend VSet operator-(VSet a, const VSet &b) { return a.subtract(b); }

    // Same elements, whatever the order.
    friend bool operator==(const VSet &a, const VSet &b)
    {
        // One shared store settles the answer without comparing elements.
        return a.s.isSharedWith(b.s) || a.s.read() == b.s.read();
    }

    bool isSharedWith(const VSet &other) const noexcept { return s.isSharedWith(other.s); }
    bool isDetached() const noexcept { return !s.isShared(); }
    void detach() { s.write(); }
    void swap(VSet &other) noexcept { s.swap(other.s); }
    friend void swap(VSet &a, VSet &b) noexcept { a.swap(b); }

private:
    using Storage = VyrPrivate::VCowStorage<Store>;
    Storage s;
};

template<class T> VSet(std::initializer_list<T>) -> VSet<T>;

// Independent of the iteration order, so equal sets hash equally.
template<class T> size_t vHash(const VSet<T> &set, size_t seed = 0)
{
    // Unsigned addition commutes and wraps on overflow, so {a, b} and {b, a} give the same sum; an
    // empty set contributes 0.
    size_t sum = 0;
    for (const T &v : set)
        sum += vHash(v, seed);
    return vHashCombine(seed, sum);
}
