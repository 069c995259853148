#pragma once

// VMap<K, V>: an implicitly shared dictionary ordered by K's operator<, one
// value per key. Copies share one block; the first non-const access of a
// shared map detaches it. Entries never move while the map is not written
// while shared: find() and operator[] reach the same element.

#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vshareddata.h"

#include <initializer_list>
#include <map>
#include <utility>

template<class K, class V> class VMap
{
    using Store = std::map<K, V>;

public:
    using key_type = K;
    using mapped_type = V;
    using size_type = vsizetype;
    using difference_type = vsizetype;
    using iterator = VyrPrivate::VKeyValueIterator<typename Store::iterator, false>;
    using const_iterator = VyrPrivate::VKeyValueIterator<typename Store::const_iterator, true>;
    using Iterator = iterator;
    using ConstIterator = const_iterator;

    VMap() noexcept = default;
    VMap(std::initializer_list<std::pair<K, V>> init)
    {
        for (const auto &entry : init)
            insert(entry.first, entry.second);
    }
    explicit VMap(const std::map<K, V> &m)
    {
        if (!m.empty())
            s = Storage(std::in_place, m);
    }
    explicit VMap(std::map<K, V> &&m)
    {
        if (!m.empty())
            s = Storage(std::in_place, std::move(m));
    }

    vsizetype size() const noexcept { return vsizetype(s.read().size()); }
    vsizetype count() const noexcept { return size(); }
    vsizetype count(const K &key) const { return contains(key) ? 1 : 0; }
    bool isEmpty() const noexcept { return s.read().empty(); }
    bool empty() const noexcept { return isEmpty(); }
    void clear() { s.reset(); }

    bool contains(const K &key) const { return s.read().find(key) != s.read().end(); }
    V value(const K &key, const V &defaultValue = V()) const
    {
        const auto it = s.read().find(key);
        return it == s.read().end() ? defaultValue : it->second;
    }
    // The first key (in key order) whose value equals `value`.
    K key(const V &value, const K &defaultKey = K()) const
    {
        return VyrPrivate::vStoreKeyOf(s.read(), value, defaultKey);
    }
    VList<K> keys() const { return VyrPrivate::vStoreKeys<VList<K>>(s.read()); }
    VList<K> keys(const V &value) const
    {
        return VyrPrivate::vStoreKeysOf<VList<K>>(s.read(), value);
    }
    VList<V> values() const { return VyrPrivate::vStoreValues<VList<V>>(s.read()); }

    // Inserts a default value when the key is missing.
    V &operator[](const K &key) { return s.write()[key]; }
    V operator[](const K &key) const { return value(key); }

    // Replaces the value of an existing key.
    iterator insert(const K &key, const V &value)
    {
        return iterator(s.write().insert_or_assign(key, value).first);
    }
    iterator insert(const K &key, V &&value)
    {
        return iterator(s.write().insert_or_assign(key, std::move(value)).first);
    }
    void insert(const VMap &other)
    {
        if (other.isSharedWith(*this) || other.isEmpty())
            return;
        if (isEmpty()) {
            *this = other;
            return;
        }
        Store &m = s.write();
        for (const auto &[k, v] : other.s.read())
            m.insert_or_assign(k, v);
    }
    template<class... Args> iterator emplace(const K &key, Args &&...args)
    {
        return iterator(VyrPrivate::vStoreEmplace(s.write(), key, std::forward<Args>(args)...));
    }

    vsizetype remove(const K &key)
    {
        if (!contains(key))
            return 0;
        s.write().erase(key);
        return 1;
    }
    template<class Pred> // Pred(const_iterator) or Pred(const std::pair<const K, V> &)
    vsizetype removeIf(Pred pred)
    {
        return VyrPrivate::vStoreRemoveIf<const_iterator>(s.write(), pred);
    }
    V take(const K &key)
    {
        if (!contains(key))
            return V();
        Store &m = s.write();
        auto it = m.find(key);
        V v = std::move(it->second);
        m.erase(it);
        return v;
    }
    // Removes the entry at `pos` and returns an iterator to the next one.
    iterator erase(const_iterator pos) { return iterator(VyrPrivate::vStorageEraseUnique(s, pos)); }

    // Lookup by iterator. The non-const forms detach a shared map.
    iterator find(const K &key) { return iterator(s.write().find(key)); }
    const_iterator find(const K &key) const { return const_iterator(s.read().find(key)); }
    const_iterator constFind(const K &key) const { return find(key); }
    // The first entry whose key is not less than `key`.
    iterator lowerBound(const K &key) { return iterator(s.write().lower_bound(key)); }
    const_iterator lowerBound(const K &key) const
    {
        return const_iterator(s.read().lower_bound(key));
    }
    // The first entry whose key is greater than `key`.
    iterator upperBound(const K &key) { return iterator(s.write().upper_bound(key)); }
    const_iterator upperBound(const K &key) const
    {
        return const_iterator(s.read().upper_bound(key));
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

    friend bool operator==(const VMap &a, const VMap &b) requires requires(const K &k, const V &v)
    {
        k == k;
        v == v;
    }
    {
        return a.s.isSharedWith(b.s) || a.s.read() == b.s.read();
    }

    bool isSharedWith(const VMap &other) const noexcept { return s.isSharedWith(other.s); }
    bool isDetached() const noexcept { return !s.isShared(); }
    void detach() { s.write(); }
    void swap(VMap &other) noexcept { s.swap(other.s); }
    friend void swap(VMap &a, VMap &b) noexcept { a.swap(b); }

    std::map<K, V> toStdMap() const { return s.read(); }

private:
    using Storage = VyrPrivate::VCowStorage<Store>;
    Storage s;
};
