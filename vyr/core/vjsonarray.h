#pragma once

// VJsonArray: an implicitly shared list of JSON values. Copies share one node
// (an atomic reference count); the first write to a shared array copies it.
// at() past the end gives Undefined. An Undefined value stored in an array
// becomes Null (JSON has no undefined element).

#include "vyr/core/vglobal.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlist.h"

#include <initializer_list>
#include <iterator>

class VStringList;
class VVariant;

class VJsonArray
{
public:
    VJsonArray() noexcept = default;
    VJsonArray(std::initializer_list<VJsonValue> values);
    VJsonArray(const VJsonArray &other) noexcept;
    VJsonArray(VJsonArray &&other) noexcept : d(other.d) { other.d = nullptr; }
    ~VJsonArray();
    VJsonArray &operator=(const VJsonArray &other) noexcept;
    VJsonArray &operator=(VJsonArray &&other) noexcept
    {
        std::swap(d, other.d);
        return *this;
    }
    void swap(VJsonArray &other) noexcept { std::swap(d, other.d); }

    static VJsonArray fromStringList(const VStringList &list);
    static VJsonArray fromVariantList(const VList<VVariant> &list);
    VList<VVariant> toVariantList() const;

    vsizetype size() const noexcept;
    vsizetype count() const noexcept { return size(); }
    bool isEmpty() const noexcept { return size() == 0; }
    bool empty() const noexcept { return isEmpty(); }

    // Undefined when `i` is out of range.
    VJsonValue at(vsizetype i) const;
    VJsonValue operator[](vsizetype i) const { return at(i); }
    // A writable reference; `i` must be in range when it is assigned.
    VJsonValueRef operator[](vsizetype i) { return VJsonValueRef(this, i); }
    VJsonValue first() const { return at(0); }
    VJsonValue last() const { return at(size() - 1); }

    void append(const VJsonValue &value);
    void prepend(const VJsonValue &value) { insert(0, value); }
    // `i` is clipped to 0..size().
    void insert(vsizetype i, const VJsonValue &value);
    // Out-of-range indexes change nothing.
    void replace(vsizetype i, const VJsonValue &value);
    void removeAt(vsizetype i);
    void removeFirst() { removeAt(0); }
    void removeLast() { removeAt(size() - 1); }
    // Undefined when `i` is out of range.
    VJsonValue takeAt(vsizetype i);
    bool contains(const VJsonValue &value) const;
    void push_back(const VJsonValue &value) { append(value); }
    void push_front(const VJsonValue &value) { prepend(value); }

    VJsonArray &operator+=(const VJsonValue &value)
    {
        append(value);
        return *this;
    }
    VJsonArray &operator<<(const VJsonValue &value)
    {
        append(value);
        return *this;
    }

    // Iteration yields the elements (const: writes go through the functions).
    using const_iterator = const VJsonValue *;
    using iterator = const_iterator;
    using ConstIterator = const_iterator;
    using Iterator = const_iterator;
    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_iterator constBegin() const noexcept { return begin(); }
    const_iterator constEnd() const noexcept { return end(); }

    friend bool operator==(const VJsonArray &a, const VJsonArray &b) noexcept;

private:
    friend class VJsonValue;
    friend struct VJsonPrivate::Access;
    explicit VJsonArray(VJsonPrivate::ArrayData *data) noexcept : d(data) {}
    VJsonPrivate::ArrayData *detach();

    VJsonPrivate::ArrayData *d = nullptr;
};

size_t vHash(const VJsonArray &array, size_t seed = 0) noexcept;
