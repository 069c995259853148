#pragma once

// VJsonObject: an implicitly shared JSON object. Members are held in
// ascending key order (code-point order) whatever the order of
// insertion, so iteration and serialised text list them by key. Inserting an
// existing key replaces its value; inserting Undefined removes the key.
// Copies share one node; the first write to a shared object copies it.

#include "vyr/core/vglobal.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlist.h"

#include <initializer_list>
#include <utility>

class VStringList;
class VVariant;
template<class K, class V> class VMap;
template<class K, class V> class VHash;

namespace VJsonPrivate {
struct Member
{
    Member() noexcept = default;
    Member(VString k, VJsonValue v) noexcept : key(std::move(k)), value(std::move(v)) {}
    // A member named `k` whose value is Null.
    Member(const VString &k, std::nullptr_t) noexcept : key(k), value(nullptr) {}
    Member(VString &&k, std::nullptr_t) noexcept : key(std::move(k)), value(nullptr) {}

    VString key;
    VJsonValue value;
};
} // namespace VJsonPrivate

class VJsonObject
{
public:
    VJsonObject() noexcept = default;
    // Later duplicates of a key replace earlier ones; Undefined values are skipped.
    VJsonObject(std::initializer_list<std::pair<VString, VJsonValue>> members);
    VJsonObject(const VJsonObject &other) noexcept;
    VJsonObject(VJsonObject &&other) noexcept : d(other.d) { other.d = nullptr; }
    ~VJsonObject();
    VJsonObject &operator=(const VJsonObject &other) noexcept;
    VJsonObject &operator=(VJsonObject &&other) noexcept
    {
        std::swap(d, other.d);
        return *this;
    }
    void swap(VJsonObject &other) noexcept { std::swap(d, other.d); }

    static VJsonObject fromVariantMap(const VMap<VString, VVariant> &map);
    static VJsonObject fromVariantHash(const VHash<VString, VVariant> &hash);
    VMap<VString, VVariant> toVariantMap() const;

    vsizetype size() const noexcept;
    vsizetype count() const noexcept { return size(); }
    vsizetype length() const noexcept { return size(); }
    bool isEmpty() const noexcept { return size() == 0; }
    bool empty() const noexcept { return isEmpty(); }
    // The keys in ascending order.
    VStringList keys() const;

    // Undefined when the key is absent.
    VJsonValue value(const VString &key) const { return value(VStringView(key)); }
    VJsonValue value(VStringView key) const;
    VJsonValue value(VLatin1StringView key) const;
    VJsonValue value(const char *utf8Key) const;
    VJsonValue operator[](const VString &key) const { return value(VStringView(key)); }
    VJsonValue operator[](VStringView key) const { return value(key); }
    VJsonValue operator[](VLatin1StringView key) const { return value(key); }
    VJsonValue operator[](const char *utf8Key) const { return value(utf8Key); }
    // A writable reference: reading it does not create the member; assigning
    // inserts (or, with Undefined, removes).
    VJsonValueRef operator[](const VString &key) { return VJsonValueRef(this, key); }
    VJsonValueRef operator[](VStringView key) { return VJsonValueRef(this, VString(key)); }
    VJsonValueRef operator[](VLatin1StringView key) { return VJsonValueRef(this, VString(key)); }
    VJsonValueRef operator[](const char *utf8Key)
    {
        return VJsonValueRef(this, VString::fromUtf8(utf8Key));
    }

    bool contains(const VString &key) const { return contains(VStringView(key)); }
    bool contains(VStringView key) const;
    bool contains(VLatin1StringView key) const;
    bool contains(const char *utf8Key) const;

    class const_iterator;
    using iterator = const_iterator;
    using ConstIterator = const_iterator;
    using Iterator = const_iterator;

    // Replaces the value of an existing key; an Undefined value removes the
    // key instead (and gives end()).
    const_iterator insert(const VString &key, const VJsonValue &value);
    void remove(const VString &key) { remove(VStringView(key)); }
    void remove(VStringView key);
    void remove(VLatin1StringView key);
    // The removed value, or Undefined when the key was absent.
    VJsonValue take(const VString &key) { return take(VStringView(key)); }
    VJsonValue take(VStringView key);
    VJsonValue take(VLatin1StringView key);
    // Removes the member at `it` and gives the iterator after it.
    const_iterator erase(const_iterator it);

    const_iterator find(const VString &key) const { return find(VStringView(key)); }
    const_iterator find(VStringView key) const;
    const_iterator find(VLatin1StringView key) const;
    const_iterator constFind(const VString &key) const { return find(VStringView(key)); }
    const_iterator constFind(VStringView key) const { return find(key); }
    const_iterator constFind(VLatin1StringView key) const { return find(key); }

    // Iteration in key order; dereferencing gives the value.
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using difference_type = vsizetype;
        using value_type = VJsonValue;
        using pointer = const VJsonValue *;
        using reference = const VJsonValue &;

        const_iterator() = default;
        const VString &key() const { return m->key; }
        const VJsonValue &value() const { return m->value; }
        const VJsonValue &operator*() const { return m->value; }
        const VJsonValue *operator->() const { return &m->value; }
        const VJsonValue &operator[](vsizetype n) const { return m[n].value; }

        const_iterator &operator++()
        {
            ++m;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator r = *this;
            ++m;
            return r;
        }
        const_iterator &operator--()
        {
            --m;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator r = *this;
            --m;
            return r;
        }
        const_iterator &operator+=(vsizetype n)
        {
            m += n;
            return *this;
        }
        const_iterator &operator-=(vsizetype n)
        {
            m -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, vsizetype n) { return it += n; }
        friend const_iterator operator+(vsizetype n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, vsizetype n) { return it -= n; }
        friend vsizetype operator-(const_iterator a, const_iterator b) { return a.m - b.m; }
        friend bool operator==(const_iterator a, const_iterator b) { return a.m == b.m; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.m <=> b.m; }

    private:
        friend class VJsonObject;
        explicit const_iterator(const VJsonPrivate::Member *member) : m(member) {}
        const VJsonPrivate::Member *m = nullptr;
    };

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_iterator constBegin() const noexcept { return begin(); }
    const_iterator constEnd() const noexcept { return end(); }

    // Deep equality: the same keys with equal values.
    friend bool operator==(const VJsonObject &a, const VJsonObject &b) noexcept;

private:
    friend class VJsonValue;
    friend struct VJsonPrivate::Access;
    explicit VJsonObject(VJsonPrivate::ObjectData *data) noexcept : d(data) {}
    VJsonPrivate::ObjectData *detach();

    VJsonPrivate::ObjectData *d = nullptr;
};

size_t vHash(const VJsonObject &object, size_t seed = 0) noexcept;
