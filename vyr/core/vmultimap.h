#pragma once

// VMultiMap<K, V>: an implicitly shared dictionary with any number of values
// per key. Keys ascend by K's operator<; within one key the values are newest
// first: an insertion goes before the values already stored under its key, so
// find(), value(), values(key) and iteration meet the newest value first.
// Copy-on-write and stable entries as in VMap.

#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vshareddata.h"

#include <initializer_list>
#include <iterator>
#include <map>
#include <utility>

template<class K, class V> class VMultiMap
{
    using Store = std::multimap<K, V>;

public:
    using key_type = K;
    using mapped_type = V;
    using size_type = vsizetype;
    using difference_type = vsizetype;
    using iterator = VyrPrivate::VKeyValueIterator<typename Store::iterator, false>;
    using const_iterator = VyrPrivate::VKeyValueIterator<typename Store::const_iterator, true>;
    using Iterator = iterator;
    using ConstIterator = const_iterator;

    VMultiMap() noexcept = default;
    // Inserts in list order, so a later entry of a key comes before earlier ones.
    VMultiMap(std::initializer_list<std::pair<K, V>> init)
    {
        for (const auto &entry : init)
            insert(entry.first, entry.second);
    }

    vsizetype size() const noexcept { return vsizetype(s.read().size()); }
    vsizetype count() const noexcept { return size(); }
    vsizetype count(const K &key) const { return vsizetype(s.read().count(key)); }
    vsizetype count(const K &key, const V &value) const
    {
        vsizetype n = 0;
        const auto [b, e] = s.read().equal_range(key);
        for (auto it = b; it != e; ++it) {
            if (it->second == value)
                ++n;
        }
        return n;
    }
    bool isEmpty() const noexcept { return s.read().empty(); }
    bool empty() const noexcept { return isEmpty(); }
    void clear() { s.reset(); }

    bool contains(const K &key) const { return s.read().find(key) != s.read().end(); }
    bool contains(const K &key, const V &value) const
    {
        return constFind(key, value) != constEnd();
    }
    // The newest value of `key`.
    V value(const K &key, const V &defaultValue = V()) const
    {
        const auto it = s.read().lower_bound(key);
        return it == s.read().end() || key < it->first ? defaultValue : it->second;
    }
    // Every value of `key`, newest first.
    VList<V> values(const K &key) const
    {
        VList<V> r;
        const auto [b, e] = s.read().equal_range(key);
        for (auto it = b; it != e; ++it)
            r.append(it->second);
        return r;
    }
    // Every value, in iteration order.
    VList<V> values() const { return VyrPrivate::vStoreValues<VList<V>>(s.read()); }
    // Every key once per value, ascending.
    VList<K> keys() const { return VyrPrivate::vStoreKeys<VList<K>>(s.read()); }
    // Every key once, ascending.
    VList<K> uniqueKeys() const
    {
        VList<K> r;
        const Store &m = s.read();
        for (auto it = m.begin(); it != m.end(); it = m.upper_bound(it->first))
            r.append(it->first);
        return r;
    }

    // Adds a value for `key` before the values already stored under it.
    iterator insert(const K &key, const V &value)
    {
        Store &m = s.write();
        return iterator(m.emplace_hint(m.lower_bound(key), key, value));
    }
    iterator insert(const K &key, V &&value)
    {
        Store &m = s.write();
        return iterator(m.emplace_hint(m.lower_bound(key), key, std::move(value)));
    }
    // Replaces the newest value of `key`, or inserts one when there is none.
    iterator replace(const K &key, const V &value)
    {
        Store &m = s.write();
        auto it = m.lower_bound(key);
        if (it != m.end() && !(key < it->first)) {
            it->second = value;
            return iterator(it);
        }
        return iterator(m.emplace_hint(it, key, value));
    }
    // Adds every entry of `other`; per key, other's values go before this map's
    // and keep their own order.
    VMultiMap &unite(const VMultiMap &other)
    {
        if (other.isEmpty())
            return *this;
        if (isEmpty()) {
            *this = other;
            return *this;
        }
        const VMultiMap copy = other; // `other` may be this map
        const Store &src = copy.s.read();
        Store &m = s.write();
        for (auto it = src.begin(); it != src.end();) {
            const auto next = src.upper_bound(it->first);
            const auto before = m.lower_bound(it->first);
            for (; it != next; ++it)
                m.emplace_hint(before, it->first, it->second);
        }
        return *this;
    }
    VMultiMap &operator+=(const VMultiMap &other) { return unite(other); }

    // Removes every value of `key`; returns how many.
    vsizetype remove(const K &key)
    {
        const vsizetype n = count(key);
        if (n)
            s.write().erase(key);
        return n;
    }
    // Removes every entry of `key` whose value equals `value`; returns how many.
    vsizetype remove(const K &key, const V &value)
    {
        if (!contains(key, value))
            return 0;
        const V copy = value; // `value` may refer to an entry that goes away
        Store &m = s.write();
        vsizetype n = 0;
        auto [it, e] = m.equal_range(key);
        while (it != e) {
            if (it->second == copy) {
                it = m.erase(it);
                ++n;
            } else {
                ++it;
            }
        }
        return n;
    }
    // Removes and returns the newest value of `key` (a default value when none).
    V take(const K &key)
    {
        if (!contains(key))
            return V();
        Store &m = s.write();
        const auto it = m.lower_bound(key);
        V v = std::move(it->second);
        m.erase(it);
        return v;
    }
    template<class Pred> // Pred(const_iterator) or Pred(const std::pair<const K, V> &)
    vsizetype removeIf(Pred pred)
    {
        return VyrPrivate::vStoreRemoveIf<const_iterator>(s.write(), pred);
    }
    iterator erase(const_iterator pos)
    {
        if (s.isShared()) {
            // Find the same entry (same key, same rank among its key) in the copy.
            const Store &old = s.read();
            const K key = pos.key();
            const auto rank = std::distance(old.lower_bound(key), pos.base());
            Store &m = s.write();
            auto it = m.lower_bound(key);
            std::advance(it, rank);
            return iterator(m.erase(it));
        }
        return iterator(s.write().erase(pos.base()));
    }

    // The newest entry of `key`; end() when there is none.
    iterator find(const K &key)
    {
        Store &m = s.write();
        auto it = m.lower_bound(key);
        return iterator(it != m.end() && !(key < it->first) ? it : m.end());
    }
    const_iterator find(const K &key) const
    {
        const Store &m = s.read();
        auto it = m.lower_bound(key);
        return const_iterator(it != m.end() && !(key < it->first) ? it : m.end());
    }
    const_iterator constFind(const K &key) const { return find(key); }
    // The newest entry of `key` with a value equal to `value`.
    iterator find(const K &key, const V &value)
    {
        Store &m = s.write();
        auto [it, e] = m.equal_range(key);
        for (; it != e; ++it) {
            if (it->second == value)
                return iterator(it);
        }
        return iterator(m.end());
    }
    const_iterator find(const K &key, const V &value) const { return constFind(key, value); }
    const_iterator constFind(const K &key, const V &value) const
    {
        const Store &m = s.read();
        auto [it, e] = m.equal_range(key);
        for (; it != e; ++it) {
            if (it->second == value)
                return const_iterator(it);
        }
        return const_iterator(m.end());
    }
    iterator lowerBound(const K &key) { return iterator(s.write().lower_bound(key)); }
    const_iterator lowerBound(const K &key) const
    {
        return const_iterator(s.read().lower_bound(key));
    }
    iterator upperBound(const K &key) { return iterator(s.write().upper_bound(key)); }
    const_iterator upperBound(const K &key) const
    {
        return const_iterator(s.read().upper_bound(key));
    }
    std::pair<iterator, iterator> equal_range(const K &key)
    {
        auto [b, e] = s.write().equal_range(key);
        return {iterator(b), iterator(e)};
    }
    std::pair<const_iterator, const_iterator> equal_range(const K &key) const
    {
        auto [b, e] = s.read().equal_range(key);
        return {const_iterator(b), const_iterator(e)};
    }

    // The map must not be empty.
    const K &firstKey() const { return s.read().begin()->first; }
    const K &lastKey() const { return s.read().rbegin()->first; }
    const V &first() const { return s.read().begin()->second; }
    V &first() { return s.write().begin()->second; }
    const V &last() const { return s.read().rbegin()->second; }
    V &last() { return s.write().rbegin()->second; }

    iterator begin() { return iterator(s.write().begin()); }
    iterator end() { return iterator(s.write().end()); }
    const_iterator begin() const noexcept { return const_iterator(s.read().begin()); }
    const_iterator end() const noexcept { return const_iterator(s.read().end()); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_iterator constBegin() const noexcept { return begin(); }
    const_iterator constEnd() const noexcept { return end(); }

    auto asKeyValueRange()
    {
        Store &m = s.write();
        return VyrPrivate::VKeyValueRange<typename Store::iterator>{m.begin(), m.end()};
    }
    auto asKeyValueRange() const
    {
        const Store &m = s.read();
        return VyrPrivate::VKeyValueRange<typename Store::const_iterator>{m.begin(), m.end()};
    }

    friend bool operator==(const VMultiMap &a, const VMultiMap &b) requires
        requires(const K &k, const V &v)
    {
        k == k;
        v == v;
    }
    {
        return a.s.isSharedWith(b.s) || a.s.read() == b.s.read();
    }

    bool isSharedWith(const VMultiMap &other) const noexcept { return s.isSharedWith(other.s); }
    bool isDetached() const noexcept { return !s.isShared(); }
    void detach() { s.write(); }
    void swap(VMultiMap &other) noexcept { s.swap(other.s); }
    friend void swap(VMultiMap &a, VMultiMap &b) noexcept { a.swap(b); }

private:
    using Storage = VyrPrivate::VCowStorage<Store>;
    Storage s;
};
