#pragma once

// Copy-on-write storage shared by the containers: a pointer to a heap block
// holding one atomic reference count and the payload (a std::vector, std::map,
// ...). Copies share the block; write() detaches a shared block first, so a
// writer never changes what other copies see. A default-constructed storage
// holds no block and reads as an empty payload.

#include <atomic>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace VyrPrivate {

template<class Payload> class VCowStorage
{
    struct Block
    {
        std::atomic<int> ref{1};
        Payload payload;

        Block() = default;
        template<class... Args>
        explicit Block(std::in_place_t, Args &&...args) : payload(std::forward<Args>(args)...)
        {}
    };

public:
    VCowStorage() noexcept = default;
    VCowStorage(const VCowStorage &other) noexcept : d(other.d)
    {
        if (d)
            d->ref.fetch_add(1, std::memory_order_relaxed);
    }
    VCowStorage(VCowStorage &&other) noexcept : d(std::exchange(other.d, nullptr)) {}
    template<class... Args>
    explicit VCowStorage(std::in_place_t, Args &&...args)
        : d(new Block(std::in_place, std::forward<Args>(args)...))
    {}
    ~VCowStorage() { release(d); }

    VCowStorage &operator=(const VCowStorage &other) noexcept
    {
        if (other.d)
            other.d->ref.fetch_add(1, std::memory_order_relaxed);
        release(std::exchange(d, other.d));
        return *this;
    }
    VCowStorage &operator=(VCowStorage &&other) noexcept
    {
        if (this != &other)
            release(std::exchange(d, std::exchange(other.d, nullptr)));
        return *this;
    }

    void swap(VCowStorage &other) noexcept { std::swap(d, other.d); }

    // Read access: never detaches, never allocates.
    const Payload &read() const noexcept { return d ? d->payload : emptyPayload(); }

    // Write access: the block is this storage's own afterwards.
    Payload &write()
    {
        if (!d)
            d = new Block();
        else if (d->ref.load(std::memory_order_acquire) != 1)
            detach();
        return d->payload;
    }

    // Drops this storage's reference (the container becomes empty) without
    // copying a shared block first.
    void reset() noexcept { release(std::exchange(d, nullptr)); }

    bool isShared() const noexcept { return d && d->ref.load(std::memory_order_acquire) != 1; }
    bool isSharedWith(const VCowStorage &other) const noexcept { return d == other.d; }
    bool hasBlock() const noexcept { return d != nullptr; }

private:
    static const Payload &emptyPayload() noexcept
    {
        // Never destroyed, so reads stay valid during static destruction.
        static const Payload *const empty = new Payload();
        return *empty;
    }

    static void release(Block *b) noexcept
    {
        if (b && b->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete b;
    }

    void detach()
    {
        Block *copy = new Block(std::in_place, d->payload);
        release(std::exchange(d, copy));
    }

    Block *d = nullptr;
};

// Iterator of the keyed containers over a standard map's iterator `Base`:
// dereferencing gives the value (so range-for yields values), key() and
// value() give the entry's parts. A mutable iterator converts to a constant one.
template<class Base, bool Const> class VKeyValueIterator
{
    using Pair = typename std::iterator_traits<Base>::value_type;
    using Key = typename Pair::first_type;
    using Mapped = typename Pair::second_type;

public:
    using iterator_category = typename std::iterator_traits<Base>::iterator_category;
    using difference_type = std::ptrdiff_t;
    using value_type = Mapped;
    using pointer = std::conditional_t<Const, const Mapped *, Mapped *>;
    using reference = std::conditional_t<Const, const Mapped &, Mapped &>;

    VKeyValueIterator() = default;
    explicit VKeyValueIterator(Base it) : i(it) {}
    template<class Other, std::enable_if_t<Const && std::is_convertible_v<Other, Base>, int> = 0>
    VKeyValueIterator(const VKeyValueIterator<Other, false> &other) : i(other.base())
    {}

    const Key &key() const { return i->first; }
    reference value() const { return i->second; }
    reference operator*() const { return i->second; }
    pointer operator->() const { return &i->second; }

    VKeyValueIterator &operator++()
    {
        ++i;
        return *this;
    }
    VKeyValueIterator operator++(int)
    {
        VKeyValueIterator r = *this;
        ++i;
        return r;
    }
    VKeyValueIterator &operator--() requires std::bidirectional_iterator<Base>
    {
        --i;
        return *this;
    }
    VKeyValueIterator operator--(int) requires std::bidirectional_iterator<Base>
    {
        VKeyValueIterator r = *this;
        --i;
        return r;
    }
    friend bool operator==(const VKeyValueIterator &a, const VKeyValueIterator &b)
    {
        return a.i == b.i;
    }

    const Base &base() const { return i; }

private:
    Base i{};
};

// A range over a standard map's entries (std::pair<const K, V>), for
// `for (auto &[key, value] : map.asKeyValueRange())`.
template<class It> struct VKeyValueRange
{
    It b, e;
    It begin() const { return b; }
    It end() const { return e; }
};

// Algorithms shared by the keyed containers, over their standard map payload.

template<class List, class Store> List vStoreKeys(const Store &m)
{
    List r;
    r.reserve(std::ptrdiff_t(m.size()));
    for (const auto &entry : m)
        r.append(entry.first);
    return r;
}

template<class List, class Store> List vStoreValues(const Store &m)
{
    List r;
    r.reserve(std::ptrdiff_t(m.size()));
    for (const auto &entry : m)
        r.append(entry.second);
    return r;
}

// Every key whose value equals `value`, in iteration order.
template<class List, class Store, class V> List vStoreKeysOf(const Store &m, const V &value)
{
    List r;
    for (const auto &[k, v] : m) {
        if (v == value)
            r.append(k);
    }
    return r;
}

// The first key (in iteration order) whose value equals `value`.
template<class K, class Store, class V>
K vStoreKeyOf(const Store &m, const V &value, const K &defaultKey)
{
    for (const auto &[k, v] : m) {
        if (v == value)
            return k;
    }
    return defaultKey;
}

// Erases the entries `pred` accepts; `pred` takes a ConstIt or the entry.
template<class ConstIt, class Store, class Pred> std::ptrdiff_t vStoreRemoveIf(Store &m, Pred &pred)
{
    std::ptrdiff_t removed = 0;
    for (auto it = m.begin(); it != m.end();) {
        bool drop;
        if constexpr (std::is_invocable_v<Pred &, ConstIt>)
            drop = pred(ConstIt(typename Store::const_iterator(it)));
        else
            drop = pred(*it);
        if (drop) {
            it = m.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

// Sets the value of `key` (one value per key) to V(args...).
template<class Store, class K, class... Args>
typename Store::iterator vStoreEmplace(Store &m, const K &key, Args &&...args)
{
    using V = typename Store::mapped_type;
    auto it = m.find(key);
    if (it != m.end())
        it->second = V(std::forward<Args>(args)...);
    else
        it = m.emplace(key, V(std::forward<Args>(args)...)).first;
    return it;
}

// Erases the entry at `pos` of a container with one value per key. When the
// block is shared, `pos` points into the old block, so the entry is found
// again by key in the detached copy.
template<class Storage, class ConstIt> auto vStorageEraseUnique(Storage &s, const ConstIt &pos)
{
    if (s.isShared()) {
        const auto key = pos.key();
        auto &m = s.write();
        return m.erase(m.find(key));
    }
    return s.write().erase(pos.base());
}

} // namespace VyrPrivate
