#pragma once

// Plumbing for the reference-counted nodes behind the implicitly shared value
// containers (arrays, maps, objects). A node type D has a member
// `std::atomic<int> ref` (1 when made) and one sequence of items; a null node
// pointer stands for an empty container. An item is either a value or an
// entry with members `key` and `value`.

#include "vyr/core/vglobal.h"
#include "vyr/core/vhashfunctions.h"

#include <atomic>
#include <cstddef>
#include <utility>

namespace VyrPrivate::Node {

template<class D> inline void ref(D *d) noexcept
{
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
}

// The only holder (a count of 1) frees the node without the atomic
// decrement: nobody else can take a reference to a node nobody else holds.
template<class D> inline void deref(D *d) noexcept
{
    if (d && (d->ref.load(std::memory_order_acquire) == 1 ||
              d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1))
        delete d;
}

// Makes `d` a node of this holder's own, ready to be changed: a new empty one
// when there is none, a copy of the items when the node is shared.
template<class D, class Seq> D *detach(D *&d, Seq D::*items)
{
    if (!d) {
        d = new D;
    } else if (d->ref.load(std::memory_order_acquire) != 1) {
        auto *copy = new D;
        copy->*items = d->*items;
        deref(std::exchange(d, copy));
    }
    return d;
}

template<class T> inline bool itemEqual(const T &a, const T &b)
{
    if constexpr (requires { a.key, a.value; })
        return a.key == b.key && a.value == b.value;
    else
        return a == b;
}

// Item-by-item equality of two nodes' sequences.
template<class D, class Seq> bool equal(const D *a, const D *b, Seq D::*items) noexcept
{
    if (a == b)
        return true;
    const size_t na = a ? (a->*items).size() : 0;
    const size_t nb = b ? (b->*items).size() : 0;
    if (na != nb)
        return false;
    for (size_t i = 0; i < na; ++i) {
        if (!itemEqual((a->*items)[i], (b->*items)[i]))
            return false;
    }
    return true;
}

// A hash of the item count and of every item in order.
template<class D, class Seq> size_t hash(const D *d, size_t seed, Seq D::*items) noexcept
{
    size_t h = vHash(vsizetype(d ? (d->*items).size() : 0), seed);
    if (d) {
        for (const auto &item : d->*items) {
            if constexpr (requires { item.key, item.value; }) {
                h = vHashCombine(h, vHash(item.key, seed));
                h = vHashCombine(h, vHash(item.value, seed));
            } else {
                h = vHashCombine(h, vHash(item, seed));
            }
        }
    }
    return h;
}

} // namespace VyrPrivate::Node
