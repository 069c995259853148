/*
 * Declares a list of CBOR values that is one pointer to a shared node, plus a read-only
 * random-access iterator over it. Elements are returned by value from at() and the functions built
 * on it, while iteration hands out constant references made from element pointers. Changes go
 * through the member functions, which detach the node in the source file; the inline ones here
 * only forward to those. Iterators do not keep the node alive, so they must not be used after the
 * array is changed or destroyed.
 */
#pragma once

// VCborArray: an implicitly shared list of CBOR values. Copies share one
// node; the first write to a shared array copies it. at() past the end gives
// undefined.

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"

#include <initializer_list>

// Forward declarations are enough for the references and return types below; code that calls a
// conversion needs the full header of the type concerned.
class VJsonArray;
class VStringList;
class VVariant;

class VCborArray
{
public:
    VCborArray() noexcept = default;
    VCborArray(std::initializer_list<VCborValue> values);
    VCborArray(const VCborArray &other) noexcept;
    // Takes over the source's reference, so no count changes, and leaves the source as a usable
    // empty array.
    VCborArray(VCborArray &&other) noexcept : d(other.d) { other.d = nullptr; }
    ~VCborArray();
    VCborArray &operator=(const VCborArray &other) noexcept;
    // The old node goes to `other` and is released when `other` is destroyed or reassigned, not at
    // this point.
    VCborArray &operator=(VCborArray &&other) noexcept
    {
        std::swap(d, other.d);
        return *this;
    }
    void swap(VCborArray &other) noexcept { std::swap(d, other.d); }

    static VCborArray fromStringList(const VStringList &list);
    static VCborArray fromVariantList(const VList<VVariant> &list);
    static VCborArray fromJsonArray(const VJsonArray &array);
    VList<VVariant> toVariantList() const;
    VJsonArray toJsonArray() const;

    vsizetype size() const noexcept;
    vsizetype count() const noexcept { return size(); }
    bool isEmpty() const noexcept { return size() == 0; }
    bool empty() const noexcept { return isEmpty(); }

    VCborValue at(vsizetype i) const;
    VCborValue operator[](vsizetype i) const { return at(i); }
    VCborValue first() const { return at(0); }
    // On an empty array this asks for index -1, which at() answers with undefined, so no size test
    // is needed.
    VCborValue last() const { return at(size() - 1); }

    void append(const VCborValue &value);
    void prepend(const VCborValue &value) { insert(0, value); }
    // `i` is clipped to 0..size().
    void insert(vsizetype i, const VCborValue &value);
    // Out-of-range indexes change nothing.
    void replace(vsizetype i, const VCborValue &value);
    void removeAt(vsizetype i);
    void removeFirst() { removeAt(0); }
    // On an empty array the index is -1, which removeAt() ignores.
    void removeLast() { removeAt(size() - 1); }
    VCborValue takeAt(vsizetype i);
    bool contains(const VCborValue &value) const;
    void push_back(const VCborValue &value) { append(value); }

    VCborArray &operator+=(const VCborValue &value)
    {
        append(value);
        return *this;
    }
    VCborArray &operator<<(const VCborValue &value)
    {
        append(value);
        return *this;
    }

    // Iteration gives references to the elements; writes go through the functions.
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using difference_type = vsizetype;
        using value_type = VCborValueConstRef;
        using pointer = const VCborValue *;
        using reference = VCborValueConstRef;

        const_iterator() = default;
        // Builds the reference object from the element pointer, so it is only valid as long as the
        // iterator is. end() must not be dereferenced.
        VCborValueConstRef operator*() const { return VCborValueConstRef(p); }
        const VCborValue *operator->() const { return p; }
        VCborValueConstRef operator[](vsizetype n) const { return VCborValueConstRef(p + n); }
        const_iterator &operator++()
        {
            ++p;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator r = *this;
            ++p;
            return r;
        }
        const_iterator &operator--()
        {
            --p;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator r = *this;
            --p;
            return r;
        }
        const_iterator &operator+=(vsizetype n)
        {
            p += n;
            return *this;
        }
        const_iterator &operator-=(vsizetype n)
        {
            p -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, vsizetype n) { return it += n; }
        friend const_iterator operator-(const_iterator it, vsizetype n) { return it -= n; }
        // Both iterators must come from the same array and the same state of it, since this is
        // plain pointer subtraction; the ordering below has the same condition.
        friend vsizetype operator-(const_iterator a, const_iterator b) { return a.p - b.p; }
        friend bool operator==(const_iterator a, const_iterator b) { return a.p == b.p; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.p <=> b.p; }

    private:
        friend class VCborArray;
        // Private, so that only VCborArray can make an iterator that points at an element.
        explicit const_iterator(const VCborValue *value) : p(value) {}
        // A bare pointer into the node's vector; null in a default iterator and in those of an
        // array without a node.
        const VCborValue *p = nullptr;
    };
    using iterator = const_iterator;
    using ConstIterator = const_iterator;
    using Iterator = const_iterator;
    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_iterator constBegin() const noexcept { return begin(); }
    const_iterator constEnd() const noexcept { return end(); }

    friend bool operator==(const VCborArray &a, const VCborArray &b) noexcept;

private:
    friend class VCborValue;
    friend struct VCborPrivate::Access;
    // Adopts the caller's reference: the count is not raised here, yet the destructor will drop
    // it. Whoever passes a node that it also keeps must add a reference first.
    explicit VCborArray(VCborPrivate::ArrayData *data) noexcept : d(data) {}
    VCborPrivate::ArrayData *detach();

    // Null means an empty array; a node with no elements is equally valid, for example after the
    // last one is removed.
    VCborPrivate::ArrayData *d = nullptr;
};

size_t vHash(const VCborArray &array, size_t seed = 0) noexcept;
