#pragma once

// VCborMap: an implicitly shared CBOR map that keeps its entries in the order
// of insertion. Keys are CBOR values (text and integers in practice); lookup
// by text key compares the text exactly, so a text key never matches an
// integer key. Inserting an existing key replaces its value in place.
// Copies share one node; the first write to a shared map copies it.

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"

#include <initializer_list>
#include <utility>

class VJsonObject;
class VVariant;
template<class K, class V> class VMap;
template<class K, class V> class VHash;

namespace VCborPrivate {
struct Entry
{
    VCborValue key;
    VCborValue value;
};
} // namespace VCborPrivate

class VCborMap
{
public:
    VCborMap() noexcept = default;
    VCborMap(std::initializer_list<std::pair<VCborValue, VCborValue>> entries);
    VCborMap(const VCborMap &other) noexcept;
    VCborMap(VCborMap &&other) noexcept : d(other.d) { other.d = nullptr; }
    ~VCborMap();
    VCborMap &operator=(const VCborMap &other) noexcept;
    VCborMap &operator=(VCborMap &&other) noexcept
    {
        std::swap(d, other.d);
        return *this;
    }
    void swap(VCborMap &other) noexcept { std::swap(d, other.d); }

    static VCborMap fromVariantMap(const VMap<VString, VVariant> &map);
    static VCborMap fromVariantHash(const VHash<VString, VVariant> &hash);
    static VCborMap fromJsonObject(const VJsonObject &object);
    VMap<VString, VVariant> toVariantMap() const;
    VJsonObject toJsonObject() const;

    vsizetype size() const noexcept;
    vsizetype count() const noexcept { return size(); }
    bool isEmpty() const noexcept { return size() == 0; }
    bool empty() const noexcept { return isEmpty(); }
    // The keys in insertion order.
    VList<VCborValue> keys() const;

    // Undefined when absent.
    VCborValue value(const VString &key) const { return value(VStringView(key)); }
    VCborValue value(VStringView key) const;
    VCborValue value(VLatin1StringView key) const;
    VCborValue value(const char *utf8Key) const;
    VCborValue value(vint64 key) const;
    VCborValue value(int key) const { return value(vint64(key)); }
    VCborValue value(const VCborValue &key) const;
    VCborValue operator[](const VString &key) const { return value(VStringView(key)); }
    VCborValue operator[](VStringView key) const { return value(key); }
    VCborValue operator[](VLatin1StringView key) const { return value(key); }
    VCborValue operator[](const char *utf8Key) const { return value(utf8Key); }
    VCborValue operator[](vint64 key) const { return value(key); }
    VCborValue operator[](int key) const { return value(vint64(key)); }
    VCborValue operator[](const VCborValue &key) const { return value(key); }

    bool contains(const VString &key) const { return contains(VStringView(key)); }
    bool contains(VStringView key) const;
    bool contains(VLatin1StringView key) const;
    bool contains(const char *utf8Key) const;
    bool contains(vint64 key) const;
    bool contains(int key) const { return contains(vint64(key)); }
    bool contains(const VCborValue &key) const;

    class const_iterator;
    using iterator = const_iterator;
    using ConstIterator = const_iterator;
    using Iterator = const_iterator;

    // An existing key keeps its place and gets the new value; a new key goes last.
    const_iterator insert(const VCborValue &key, const VCborValue &value);
    void remove(const VCborValue &key);
    void remove(const VString &key) { remove(VCborValue(key)); }
    void remove(VLatin1StringView key) { remove(VCborValue(key)); }
    void remove(vint64 key) { remove(VCborValue(key)); }
    void remove(int key) { remove(VCborValue(key)); }
    // The removed value, or undefined.
    VCborValue take(const VCborValue &key);
    const_iterator erase(const_iterator it);
    const_iterator find(const VCborValue &key) const;
    const_iterator constFind(const VCborValue &key) const { return find(key); }

    // Iteration in insertion order: key() and value() give references into
    // the map; dereferencing gives the pair of them.
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using difference_type = vsizetype;
        using value_type = std::pair<VCborValueConstRef, VCborValueConstRef>;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        VCborValueConstRef key() const { return VCborValueConstRef(&e->key); }
        VCborValueConstRef value() const { return VCborValueConstRef(&e->value); }
        value_type operator*() const { return {key(), value()}; }
        const_iterator &operator++()
        {
            ++e;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator r = *this;
            ++e;
            return r;
        }
        const_iterator &operator--()
        {
            --e;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator r = *this;
            --e;
            return r;
        }
        const_iterator &operator+=(vsizetype n)
        {
            e += n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, vsizetype n) { return it += n; }
        friend vsizetype operator-(const_iterator a, const_iterator b) { return a.e - b.e; }
        friend bool operator==(const_iterator a, const_iterator b) { return a.e == b.e; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.e <=> b.e; }

    private:
        friend class VCborMap;
        explicit const_iterator(const VCborPrivate::Entry *entry) : e(entry) {}
        const VCborPrivate::Entry *e = nullptr;
    };

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_iterator constBegin() const noexcept { return begin(); }
    const_iterator constEnd() const noexcept { return end(); }

    // The same entries in the same order.
    friend bool operator==(const VCborMap &a, const VCborMap &b) noexcept;

private:
    friend class VCborValue;
    friend struct VCborPrivate::Access;
    explicit VCborMap(VCborPrivate::MapData *data) noexcept : d(data) {}
    VCborPrivate::MapData *detach();

    VCborPrivate::MapData *d = nullptr;
};

size_t vHash(const VCborMap &map, size_t seed = 0) noexcept;
