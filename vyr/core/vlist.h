/*
 * Gives value semantics to a contiguous array by putting a std::vector behind copy-on-write
 * storage. Reading methods go through s.read() and leave sharing alone, while changing methods go
 * through s.write(), which detaches first. Since detaching or growing can move the elements,
 * methods that take an iterator turn it into an index before they write, and compute the returned
 * iterator afterwards. Several methods look first and write only when there is something to
 * change, so that a shared list isn't copied for nothing.
 */
#pragma once

// VList<T>: an implicitly shared array. Copies share one block (one atomic
// reference count); the first non-const access of a shared list detaches it.
// Elements are stored contiguously: while the list is neither written while
// shared nor resized, element addresses stay put; growing it may move them.

#include "vyr/core/vglobal.h"
#include "vyr/core/vhashfunctions.h"
#include "vyr/core/vshareddata.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <vector>

namespace VyrPrivate {

// Element stored for a VList<bool>: a plain byte-sized bool, so that elements
// are real objects with addresses (std::vector<bool> packs bits).
struct VListBool
{
    // Must stay the only member: the list reinterprets these objects as bool, which needs the same
    // size and the value at the start.
    bool value;
    VListBool(bool b = false) noexcept : value(b) {}
    operator bool() const noexcept { return value; }
};

template<class T> using VListElement = std::conditional_t<std::is_same_v<T, bool>, VListBool, T>;
// Element and value differ only for bool. Checked here rather than in VList,
// so that VList<T> can be named while T is still incomplete (a record that
// holds a list of its own type).
static_assert(sizeof(VListBool) == sizeof(bool));

} // namespace VyrPrivate

// Indexes and counts are signed, so negative arguments can carry a meaning (from the end, up to
// the end) or be clamped. They are converted to size_t only where the vector is called.
template<class T> class VList
{
    using Element = VyrPrivate::VListElement<T>;
    using Store = std::vector<Element>;

public:
    using value_type = T;
    using size_type = vsizetype;
    using difference_type = vsizetype;
    using reference = T &;
    using const_reference = const T &;
    using pointer = T *;
    using const_pointer = const T *;
    using iterator = T *;
    using const_iterator = const T *;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using Iterator = iterator;
    using ConstIterator = const_iterator;

    VList() noexcept = default;
    // A negative size counts as 0; without the clamp the cast to size_t would ask for a huge
    // array.
    explicit VList(vsizetype size) : s(std::in_place, size_t(std::max<vsizetype>(size, 0))) {}
    VList(vsizetype size, const T &value)
        : s(std::in_place, size_t(std::max<vsizetype>(size, 0)), value)
    {}
    VList(std::initializer_list<T> init)
    {
        // An empty source leaves the storage as it is in a default-constructed list, here and in
        // the constructors below.
        if (init.size())
            s = Storage(std::in_place, init.begin(), init.end());
    }
    template<std::input_iterator It> VList(It first, It last)
    {
        if (first != last)
            s = Storage(std::in_place, first, last);
    }
    explicit VList(const std::vector<T> &v)
    {
        if (!v.empty())
            s = Storage(std::in_place, v.begin(), v.end());
    }
    explicit VList(std::vector<T> &&v)
    {
        if (v.empty())
            return;
        // When the element type is T, the vector is moved in whole and no element is copied. For
        // bool, std::vector<bool> is a different type from Store, so its values are copied one by
        // one.
        if constexpr (std::is_same_v<Element, T>)
            s = Storage(std::in_place, std::move(v));
        else
            s = Storage(std::in_place, v.begin(), v.end());
    }

    // Size and capacity.
    vsizetype size() const noexcept { return vsizetype(s.read().size()); }
    vsizetype count() const noexcept { return size(); }
    vsizetype length() const noexcept { return size(); }
    bool isEmpty() const noexcept { return s.read().empty(); }
    bool empty() const noexcept { return isEmpty(); }
    vsizetype capacity() const noexcept { return vsizetype(s.read().capacity()); }
    void reserve(vsizetype n)
    {
        // Testing first means that a shared list which already has the room isn't detached.
        if (n > capacity())
            s.write().reserve(size_t(n));
    }
    void squeeze()
    {
        if (capacity() > size())
            s.write().shrink_to_fit();
    }
    void shrink_to_fit() { squeeze(); }

    // Resizing keeps the leading elements; new ones are default-constructed
    // (or copies of `value`).
    void resize(vsizetype n) { s.write().resize(size_t(std::max<vsizetype>(n, 0))); }
    // A negative size empties the list, as in the overload above.
    void resize(vsizetype n, const T &value)
    {
        s.write().resize(size_t(std::max<vsizetype>(n, 0)), value);
    }
    void clear()
    {
        // A shared block belongs to other lists too, so this list just lets go of it instead of
        // copying elements only to destroy them. An unshared block is emptied in place and keeps
        // its capacity for reuse.
        if (s.isShared())
            s.reset();
        else if (s.hasBlock())
            s.write().clear();
    }

    // Element access. Indexes must be valid (0 <= i < size()).
    const T &at(vsizetype i) const { return constData()[i]; }
    const T &operator[](vsizetype i) const { return at(i); }
    // Detaches a shared list even if the caller only reads the result; at() reads without that
    // cost.
    T &operator[](vsizetype i) { return data()[i]; }
    // Unlike at(), accepts any index: one outside the list gives a default-constructed T, or the
    // given default in the overload below.
    T value(vsizetype i) const { return i >= 0 && i < size() ? at(i) : T(); }
    T value(vsizetype i, const T &defaultValue) const
    {
        return i >= 0 && i < size() ? at(i) : defaultValue;
    }
    // The first and last accessors need a non-empty list. Their non-const forms detach it.
    const T &first() const { return *constData(); }
    T &first() { return *data(); }
    const T &last() const { return constData()[size() - 1]; }
    T &last() { return data()[size() - 1]; }
    const T &constFirst() const { return first(); }
    const T &constLast() const { return last(); }
    const T &front() const { return first(); }
    T &front() { return first(); }
    const T &back() const { return last(); }
    T &back() { return last(); }
    // The cast changes the type only for bool, where VListBool objects are viewed as plain bools.
    const T *constData() const noexcept { return reinterpret_cast<const T *>(s.read().data()); }
    const T *data() const noexcept { return constData(); }
    // Detaches first, so pointers taken earlier from a shared block don't point into the array
    // returned here.
    T *data() { return reinterpret_cast<T *>(s.write().data()); }

    // Sub-lists. mid() clips its arguments to the list; first(n), last(n) and
    // sliced() need valid arguments.
    VList mid(vsizetype pos, vsizetype len = -1) const
    {
        const vsizetype n = size();
        if (pos > n)
            return VList();
        if (pos < 0) {
            // A negative `pos` uses up part of `len` before the list starts. With 10 elements,
            // mid(-2, 5) has 5 - 2 = 3 left and gives the first three; mid(-2, 2) has nothing left
            // and gives an empty list.
            if (len < 0 || len + pos >= n)
                return *this;
            if (len + pos <= 0)
                return VList();
            len += pos;
            pos = 0;
        } else if (len < 0 || len > n - pos) {
            // Comparing `len` with n - pos, not pos + len with n, can't overflow for a very large
            // `len`. With 10 elements, mid(7, 100) and mid(7) both give the last 3.
            len = n - pos;
        }
        // The whole list is returned as a shared copy, without copying elements.
        if (pos == 0 && len == n)
            return *this;
        return VList(cbegin() + pos, cbegin() + pos + len);
    }
    // Nothing is clipped here: `n` must be from 0 to size(), or the iterators leave the array.
    VList first(vsizetype n) const { return VList(cbegin(), cbegin() + n); }
    VList last(vsizetype n) const { return VList(cend() - n, cend()); }
    VList sliced(vsizetype pos) const { return VList(cbegin() + pos, cend()); }
    VList sliced(vsizetype pos, vsizetype n) const
    {
        return VList(cbegin() + pos, cbegin() + pos + n);
    }

    // Adding elements.
    void append(const T &t) { s.write().push_back(t); }
    void append(T &&t) { s.write().push_back(std::move(t)); }
    void append(const VList &other)
    {
        if (other.isEmpty())
            return;
        // An empty list takes a share of the other one's block instead of copying the elements.
        if (isEmpty()) {
            *this = other;
            return;
        }
        if (other.s.isSharedWith(s)) { // appending a list to itself
            // The extra share keeps the old block alive and makes write() detach, so the source
            // iterators stay valid while the new array grows. Appending [1, 2] to itself gives [1,
            // 2, 1, 2]. The same path serves two separate lists that share a block.
            const VList copy = other;
            Store &v = s.write();
            v.insert(v.end(), copy.cbegin(), copy.cend());
            return;
        }
        Store &v = s.write();
        v.insert(v.end(), other.cbegin(), other.cend());
    }
    void append(VList &&other)
    {
        // Only an empty list can take over the other's storage. Otherwise the cast picks the
        // copying overload, since without it this method would call itself.
        if (isEmpty())
            *this = std::move(other);
        else
            append(static_cast<const VList &>(other));
    }
    // The returned reference holds until the list grows past its capacity, detaches or drops the
    // element.
    template<class... Args> T &emplaceBack(Args &&...args)
    {
        return reinterpret_cast<T &>(s.write().emplace_back(std::forward<Args>(args)...));
    }
    template<class... Args> T &emplace_back(Args &&...args)
    {
        return emplaceBack(std::forward<Args>(args)...);
    }
    void push_back(const T &t) { append(t); }
    void push_back(T &&t) { append(std::move(t)); }
    void prepend(const T &t) { insert(0, t); }
    void prepend(T &&t) { insert(0, std::move(t)); }
    void push_front(const T &t) { prepend(t); }
    void push_front(T &&t) { prepend(std::move(t)); }
    // `i` may be from 0 to size(); size() adds at the end.
    void insert(vsizetype i, const T &t)
    {
        Store &v = s.write();
        v.insert(v.begin() + i, t);
    }
    void insert(vsizetype i, T &&t)
    {
        Store &v = s.write();
        v.insert(v.begin() + i, std::move(t));
    }
    // `n` must not be negative, as the cast would turn it into a huge count.
    void insert(vsizetype i, vsizetype n, const T &t)
    {
        Store &v = s.write();
        v.insert(v.begin() + i, size_t(n), t);
    }
    // Iterator forms (`before` may come from a shared list's const iterators).
    template<class It>
    requires(std::is_same_v<It, iterator> || std::is_same_v<It, const_iterator>) iterator
        insert(It before, const T &t)
    {
        // The distance must be taken before insert() detaches or reallocates, after which `before`
        // may point into another block. The result is computed from the new array and points at
        // the inserted element.
        const vsizetype i = before - constData();
        insert(i, t);
        return data() + i;
    }
    template<class It>
    requires(std::is_same_v<It, iterator> || std::is_same_v<It, const_iterator>) iterator
        insert(It before, T &&t)
    {
        const vsizetype i = before - constData();
        insert(i, std::move(t));
        return data() + i;
    }
    // Constructs the element from `args`, with `i` from 0 to size() as for insert().
    template<class... Args> iterator emplace(vsizetype i, Args &&...args)
    {
        Store &v = s.write();
        v.emplace(v.begin() + i, std::forward<Args>(args)...);
        return data() + i;
    }
    void replace(vsizetype i, const T &t) { (*this)[i] = t; }
    void replace(vsizetype i, T &&t) { (*this)[i] = std::move(t); }
    // A negative `newSize` keeps the length: on [1, 2], fill(7) gives [7, 7] and fill(7, 3) gives
    // [7, 7, 7].
    void fill(const T &t, vsizetype newSize = -1)
    {
        const T copy = t; // `t` may be an element of this list
        Store &v = s.write();
        if (newSize >= 0)
            v.assign(size_t(newSize), copy);
        else
            std::fill(v.begin(), v.end(), copy);
    }

    // Removing elements.
    void removeAt(vsizetype i)
    {
        Store &v = s.write();
        v.erase(v.begin() + i);
    }
    // The range isn't clipped: `i` and `n` must not be negative, and i + n must not exceed size().
    void remove(vsizetype i, vsizetype n = 1)
    {
        Store &v = s.write();
        v.erase(v.begin() + i, v.begin() + i + n);
    }
    void removeFirst() { removeAt(0); }
    // Needs a non-empty list, like the other methods that remove or take an end element.
    void removeLast() { s.write().pop_back(); }
    void pop_front() { removeFirst(); }
    void pop_back() { removeLast(); }
    template<class U> vsizetype removeAll(const U &t)
    {
        // The search uses const iterators, so a list without a match is neither detached nor
        // changed.
        const auto cit = std::find(cbegin(), cend(), t);
        if (cit == cend())
            return 0;
        // Kept as an index because data() below may detach, which would leave `cit` pointing into
        // the old block.
        const vsizetype from = cit - cbegin();
        const T copy = *cit; // `t` may be an element of this list
        T *const b = data();
        T *const e = b + size();
        // Shifts the kept elements forward in order and gives their number; truncateTo() then
        // drops the tail. Removing 1 from [1, 2, 1, 3] keeps 2 elements, [2, 3], and returns 2.
        const vsizetype kept = std::remove(b + from, e, copy) - b;
        return truncateTo(kept);
    }
    // Removes the first match only, and doesn't detach the list when there is none.
    template<class U> bool removeOne(const U &t)
    {
        const vsizetype i = indexOf(t);
        if (i < 0)
            return false;
        removeAt(i);
        return true;
    }
    // Works like removeAll(). `pred` is called twice on the first match, once by the search and
    // once by the removal, so it must give the same answer both times.
    template<class Pred> vsizetype removeIf(Pred pred)
    {
        const auto cit = std::find_if(cbegin(), cend(), pred);
        if (cit == cend())
            return 0;
        const vsizetype from = cit - cbegin();
        T *const b = data();
        T *const e = b + size();
        const vsizetype kept = std::remove_if(b + from, e, pred) - b;
        return truncateTo(kept);
    }
    T takeAt(vsizetype i)
    {
        // The non-const index detaches first, so the value is moved out of this list's own copy
        // and the lists that shared it keep theirs.
        T t = std::move((*this)[i]);
        removeAt(i);
        return t;
    }
    T takeFirst() { return takeAt(0); }
    T takeLast()
    {
        T t = std::move(last());
        removeLast();
        return t;
    }
    // `pos`, `first` and `last` may come from a shared list's const iterators.
    iterator erase(const_iterator pos)
    {
        // The index outlives the detach that removeAt() may cause. The result points at the
        // element after the removed one, or equals end().
        const vsizetype i = pos - constData();
        removeAt(i);
        return data() + i;
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        const vsizetype i = first - constData();
        remove(i, last - first);
        return data() + i;
    }

    // Reordering.
    void move(vsizetype from, vsizetype to)
    {
        // Returns before data(), so a move that changes nothing doesn't detach.
        if (from == to)
            return;
        T *const b = data();
        // Rotating just the span between both places shifts the elements in between by one. In [a,
        // b, c, d], move(0, 2) gives [b, c, a, d] and move(3, 1) gives [a, d, b, c].
        if (from < to)
            std::rotate(b + from, b + from + 1, b + to + 1);
        else
            std::rotate(b + to, b + from, b + from + 1);
    }
    void swapItemsAt(vsizetype i, vsizetype j)
    {
        T *const b = data();
        std::swap(b[i], b[j]);
    }

    // Searching (needs T == U).
    template<class U> vsizetype indexOf(const U &t, vsizetype from = 0) const
    {
        const vsizetype n = size();
        // A negative start counts from the end and stops at the first element: with 5 elements, -2
        // starts at index 3 and -9 at index 0. A start past the end finds nothing.
        if (from < 0)
            from = std::max<vsizetype>(from + n, 0);
        for (vsizetype i = from; i < n; ++i) {
            if (at(i) == t)
                return i;
        }
        return -1;
    }
    template<class U> vsizetype lastIndexOf(const U &t, vsizetype from = -1) const
    {
        const vsizetype n = size();
        // With 5 elements, the default -1 becomes 4, the last index, and a start of 9 is cut to 4
        // as well. A start of -7 becomes -2, so the loop doesn't run and the result is -1, as it
        // is for an empty list.
        if (from < 0)
            from += n;
        else if (from >= n)
            from = n - 1;
        for (vsizetype i = from; i >= 0; --i) {
            if (at(i) == t)
                return i;
        }
        return -1;
    }
    template<class U> bool contains(const U &t) const
    {
        return std::find(cbegin(), cend(), t) != cend();
    }
    template<class U> vsizetype count(const U &t) const
    {
        return vsizetype(std::count(cbegin(), cend(), t));
    }
    // The empty test must come first, since first() and last() need an element.
    bool startsWith(const T &t) const { return !isEmpty() && first() == t; }
    bool endsWith(const T &t) const { return !isEmpty() && last() == t; }

    // Iterators. The non-const ones detach a shared list first.
    iterator begin() { return data(); }
    // On a shared list, don't pair this with an iterator from cbegin() taken earlier: the detach
    // puts the two in different arrays.
    iterator end() { return data() + size(); }
    const_iterator begin() const noexcept { return constData(); }
    const_iterator end() const noexcept { return constData() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_iterator constBegin() const noexcept { return begin(); }
    const_iterator constEnd() const noexcept { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    const_reverse_iterator crend() const noexcept { return rend(); }

    // Operators.
    VList &operator+=(const T &t)
    {
        append(t);
        return *this;
    }
    VList &operator+=(T &&t)
    {
        append(std::move(t));
        return *this;
    }
    VList &operator+=(const VList &other)
    {
        append(other);
        return *this;
    }
    VList &operator<<(const T &t)
    {
        append(t);
        return *this;
    }
    VList &operator<<(T &&t)
    {
        append(std::move(t));
        return *this;
    }
    VList &operator<<(const VList &other)
    {
        append(other);
        return *this;
    }
    friend VList operator+(const VList &a, const VList &b)
    {
        // `r` shares the block of `a` until append() has something to add and detaches it, so `a`
        // stays unchanged.
        VList r = a;
        r.append(b);
        return r;
    }

    // Lists on one block are equal without a look at their elements. Otherwise the four-iterator
    // std::equal also returns false for different lengths. The requires clause lets a T without ==
    // be stored and only leaves out this operator.
    friend bool operator==(const VList &a, const VList &b) requires requires(const T &x) { x == x; }
    {
        return a.s.isSharedWith(b.s) || std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    }
    // Compares element by element, and a list that is the start of a longer one comes first: [1,
    // 2] < [1, 2, 0] < [1, 3]. The three operators below are derived from this one, so T needs
    // only <.
    friend bool operator<(const VList &a, const VList &b) requires requires(const T &x) { x < x; }
    {
        return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    }
    friend bool operator>(const VList &a, const VList &b) requires requires(const T &x) { x < x; }
    {
        return b < a;
    }
    friend bool operator<=(const VList &a, const VList &b) requires requires(const T &x) { x < x; }
    {
        return !(b < a);
    }
    friend bool operator>=(const VList &a, const VList &b) requires requires(const T &x) { x < x; }
    {
        return !(a < b);
    }

    // Sharing.
    bool isSharedWith(const VList &other) const noexcept { return s.isSharedWith(other.s); }
    bool isDetached() const noexcept { return !s.isShared(); }
    void detach() { s.write(); }
    void swap(VList &other) noexcept { s.swap(other.s); }
    friend void swap(VList &a, VList &b) noexcept { a.swap(b); }

    std::vector<T> toStdVector() const { return std::vector<T>(cbegin(), cend()); }

private:
    // Drops the elements from `n` on; returns how many went.
    vsizetype truncateTo(vsizetype n)
    {
        Store &v = s.write();
        const vsizetype removed = vsizetype(v.size()) - n;
        // Erasing, unlike resize(), doesn't need T to be default-constructible.
        v.erase(v.begin() + n, v.end());
        return removed;
    }

    using Storage = VyrPrivate::VCowStorage<Store>;
    // The list's only state; copying, moving and destroying a list is left to this member.
    Storage s;
};

// Lets the element type be deduced: VList{1, 2} is a VList<int>, and the guide below takes the
// value type of an iterator pair.
template<class T> VList(std::initializer_list<T>) -> VList<T>;
template<std::input_iterator It>
VList(It, It) -> VList<typename std::iterator_traits<It>::value_type>;

// Works on the elements, not on the block, so sharing plays no part in the hash.
template<class T> size_t vHash(const VList<T> &list, size_t seed = 0)
{
    return vHashRange(list.cbegin(), list.cend(), seed);
}
