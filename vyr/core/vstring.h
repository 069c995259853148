/*
 * Holds, edits, searches and formats text through one handle class whose single field points to a
 * shared block. Reading goes through a view made from that block: searches, counts, number parsing
 * and encoding hand the work to the view, so they never detach this string. Writing needs an
 * unshared block first, and the inline editing overloads only reshape their arguments before
 * calling a view-based form. The arg overloads narrow down in the same way, while the multi-text
 * form collects its arguments in an array for a single pass. The string list and string literal
 * headers are included last, after the class and its hash are complete.
 */
#pragma once

// VString: UTF-16 text, implicitly shared.
//
// A VString is one pointer to a reference-counted heap block of code units
// (atomic count). Copies share the block and never move the characters:
// data()/constData() keep their address for every copy until someone writes,
// and a write detaches first. There is no small-string optimisation. The
// default-constructed string is null; every empty non-null string made by a
// constructor, a conversion or a slice uses one process-wide shared empty
// block (a string emptied in place by truncate/chop/remove keeps its own
// unshared block). `==` compares characters only, so null equals empty.
// Lengths and indexes count UTF-16 code units.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vchar.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vlatin1stringview.h"
#include "vyr/core/vstringview.h"
#include "vyr/core/vtextblock_p.h"

#include <compare>
#include <string>
#include <string_view>
#include <type_traits>

class VRegularExpression;
class VString;
// Returned by value from split below. A declaration may name an incomplete return type, so this is
// enough inside the class; the include at the end of the header is there for callers, who need the
// full type.
class VStringList;

namespace VyrPrivate {

// The argument types of the multi-argument VString::arg.
template<class T>
concept ArgText =
    std::is_same_v<std::remove_cvref_t<T>, VString> ||
    std::is_same_v<std::remove_cvref_t<T>, VStringView> ||
    std::is_same_v<std::remove_cvref_t<T>, VLatin1StringView> ||
    std::is_same_v<std::remove_cvref_t<T>, VChar> || std::is_same_v < std::remove_cvref_t<T>,
char16_t > || std::is_convertible_v<const T &, const char *> ||
    std::is_convertible_v<const T &, const char16_t *>;

} // namespace VyrPrivate

// An object holds at most one counted reference, in d. Copy construction adds one, move
// construction hands it over and the destructor gives it up. A new member that writes to the units
// must make the block unshared first, because other strings may be reading the same memory.
class VString
{
public:
    using value_type = VChar;
    using size_type = vsizetype;
    using difference_type = vsizetype;
    using reference = VChar &;
    using const_reference = const VChar &;
    using pointer = VChar *;
    using const_pointer = const VChar *;
    using iterator = VChar *;
    using const_iterator = const VChar *;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // Shortest text that reads back as the same double (for number()).
    static constexpr int FloatingPointShortest = -128;

    // Takes no block, so isNull() and isEmpty() are both true afterwards, while constData() still
    // returns a readable terminator.
    VString() noexcept : d(nullptr) {}
    // UTF-8; a null pointer gives the null string, "" the empty one.
    VString(const char *utf8);
    explicit VString(const char16_t *utf16, vsizetype size = -1);
    explicit VString(const VChar *unicode, vsizetype size = -1);
    VString(VChar c);
    VString(vsizetype size, VChar c);
    VString(Vyr::Initialization, vsizetype size);
    // This conversion must be spelled out, whereas the way back from a string to a view is
    // implicit.
    explicit VString(VStringView v);
    explicit VString(VLatin1StringView latin1);
    explicit VString(const VByteArray &utf8);
    // Constant time whatever the length: the pointer is copied and the count raised. It also runs
    // when `other` is null, so textBlockRef has to accept a null pointer.
    VString(const VString &other) noexcept : d(other.d) { VyrPrivate::textBlockRef(d); }
    // Takes over the reference without touching the count. Resetting other.d is essential:
    // otherwise both destructors would release the one reference. The moved-from string is a valid
    // null string.
    VString(VString &&other) noexcept : d(other.d) { other.d = nullptr; }
    // Runs for null and moved-from strings too, so textBlockDeref has to accept a null pointer.
    ~VString() { VyrPrivate::textBlockDeref(d); }
    VString &operator=(const VString &other) noexcept;
    VString &operator=(VString &&other) noexcept
    {
        // Swapping needs no change to either count. The old block of this string now belongs to
        // `other` and is released when that object is destroyed or reassigned, at once for a
        // temporary. Moving a string onto itself swaps d with itself and changes nothing.
        std::swap(d, other.d);
        return *this;
    }
    VString &operator=(VChar c);
    VString &operator=(VLatin1StringView latin1);
    VString &operator=(const char *utf8);
    // Exchanges only the pointers, so the characters keep their addresses and merely change owner.
    void swap(VString &other) noexcept { std::swap(d, other.d); }

    // The view borrows the units and holds no reference to the block, so it must not outlive this
    // string or be used after a write to it. A null string gives a default-constructed view rather
    // than one on the shared empty block.
    operator VStringView() const noexcept
    {
        return d ? VStringView(static_cast<const char16_t *>(d->units()), d->size) : VStringView();
    }
    // Names the implicit conversion above, for places where a member of the view is to be called.
    VStringView view() const noexcept { return *this; }

    // Size and storage.
    vsizetype size() const noexcept { return d ? d->size : 0; }
    vsizetype length() const noexcept { return size(); }
    vsizetype count() const noexcept { return size(); }
    // True for the null string as well as for "". Use isNull() to tell the two apart: VString() is
    // null and empty, VString("") is empty but not null.
    bool isEmpty() const noexcept { return size() == 0; }
    bool empty() const noexcept { return isEmpty(); }
    bool isNull() const noexcept { return d == nullptr; }
    // Counts only storage that this string could write to. Null strings and strings on a static
    // block report 0 even when size() is larger, so capacity() >= size() is not an invariant.
    vsizetype capacity() const noexcept { return d && !d->isStatic() ? d->capacity : 0; }
    void reserve(vsizetype n);
    void squeeze();
    // Makes the string null.
    void clear() noexcept
    {
        // Gives up this string's reference before the pointer is forgotten; other strings sharing
        // the block keep their text. Unlike truncate(0), this leaves no block behind for reuse.
        VyrPrivate::textBlockDeref(d);
        d = nullptr;
    }
    // New units are left uninitialised by resize(n) and set to `fill` otherwise.
    void resize(vsizetype n);
    void resize(vsizetype n, VChar fill);
    VString &fill(VChar c, vsizetype size = -1);
    void truncate(vsizetype pos);
    void chop(vsizetype n);
    void detach();
    // False for a null string, which has no block at all, so a false result does not by itself
    // mean that another string shares the text.
    bool isDetached() const noexcept { return d && !d->needsDetach(); }
    // Compares block pointers, not text. Two null strings therefore count as shared, while two
    // equal strings built separately do not.
    bool isSharedWith(const VString &other) const noexcept { return d == other.d; }

    // The units, zero-terminated. Never null: the null string gives the
    // shared empty block's. The non-const forms detach first.
    VChar *data();
    const VChar *data() const noexcept { return constData(); }
    const VChar *constData() const noexcept
    {
        // The fallback applies to reading only. The shared empty block is process-wide, so nothing
        // may be written through this pointer, not even after casting the const away.
        return static_cast<const VChar *>((d ? d : VyrPrivate::sharedEmptyHeader())->units());
    }
    const VChar *unicode() const noexcept { return constData(); }
    // Exposes the same memory as constData(), as char16_t. This relies on VChar and char16_t
    // having the same size and layout. A zero unit inside the text looks like the end to code that
    // stops at the terminator.
    const char16_t *utf16() const noexcept
    {
        return static_cast<const char16_t *>((d ? d : VyrPrivate::sharedEmptyHeader())->units());
    }

    // No range check. An index from 0 to size() - 1 gives a unit of the text, and size() itself
    // reads the terminating zero.
    VChar at(vsizetype i) const noexcept { return constData()[i]; }
    VChar operator[](vsizetype i) const noexcept { return constData()[i]; }
    // Goes through the non-const data(), so on a non-const string even a plain read such as s[i]
    // detaches a shared block and may copy the whole text. Use at(i) to read without that cost.
    VChar &operator[](vsizetype i) { return data()[i]; }
    // On an empty string this reads the terminating zero, since constData() never returns null.
    VChar front() const noexcept { return at(0); }
    // The string must not be empty: with size() 0 the index would be -1, in front of the units.
    VChar back() const noexcept { return at(size() - 1); }
    VChar &front() { return data()[0]; }
    // Needs a non-empty string, as the const form does, and detaches first. The reference is good
    // only until the next change to the string.
    VChar &back() { return data()[size() - 1]; }

    // Detaches, so a range-for over a non-const string may copy a shared block. The iterators are
    // bare pointers: copying the string while one is held makes the block shared again, and
    // writing through the old iterator would then change both strings. Use cbegin() and cend() to
    // read only.
    iterator begin() { return data(); }
    // Calls data() as begin() does. Whichever of the two runs first detaches, and the second finds
    // the block already unshared, so both point into the same one. Pairing this with a const
    // iterator taken earlier can mix two different blocks.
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

    // Editing.
    VString &append(const VString &s);
    VString &append(VStringView s);
    VString &append(VLatin1StringView s);
    VString &append(VChar c);
    // Wraps the pointer and length in a view, so the text need not be zero-terminated and may
    // contain zero units.
    VString &append(const VChar *s, vsizetype len) { return append(VStringView(s, len)); }
    VString &append(const char *utf8);
    VString &prepend(const VString &s) { return insert(0, VStringView(s)); }
    VString &prepend(VStringView s) { return insert(0, s); }
    VString &prepend(VLatin1StringView s) { return insert(0, s); }
    VString &prepend(VChar c) { return insert(0, c); }
    VString &prepend(const VChar *s, vsizetype len) { return insert(0, VStringView(s, len)); }
    VString &prepend(const char *utf8) { return insert(0, utf8); }
    // A position past the end pads with blanks up to it.
    VString &insert(vsizetype pos, VStringView s);
    VString &insert(vsizetype pos, const VString &s) { return insert(pos, VStringView(s)); }
    VString &insert(vsizetype pos, VLatin1StringView s);
    // The view points at the by-value parameter c, not into any string. It thus stays valid while
    // the block is reallocated, even for a call such as s.insert(0, s.at(3)).
    VString &insert(vsizetype pos, VChar c) { return insert(pos, VStringView(&c, 1)); }
    VString &insert(vsizetype pos, const VChar *s, vsizetype len)
    {
        return insert(pos, VStringView(s, len));
    }
    VString &insert(vsizetype pos, const char *utf8);
    void push_back(VChar c) { append(c); }
    void push_back(const VString &s) { append(s); }
    void push_front(VChar c) { prepend(c); }
    void push_front(const VString &s) { prepend(s); }
    VString &operator+=(const VString &s) { return append(s); }
    VString &operator+=(VStringView s) { return append(s); }
    VString &operator+=(VLatin1StringView s) { return append(s); }
    VString &operator+=(VChar c) { return append(c); }
    VString &operator+=(const char *utf8) { return append(utf8); }

    // Removal; out-of-range positions and lengths are clipped.
    VString &remove(vsizetype pos, vsizetype n);
    VString &remove(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive);
    VString &remove(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive);
    VString &remove(VLatin1StringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive);
    VString &remove(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive);
    VString &removeAt(vsizetype pos) { return remove(pos, 1); }
    VString &removeFirst() { return remove(0, 1); }
    // On an empty string this asks for remove(-1, 1) and so depends on the clipping promised
    // above.
    VString &removeLast() { return remove(size() - 1, 1); }
    // Removes the units for which pred returns true, in one pass and without a second buffer. The
    // units that stay keep their order. pred receives a reference into the unshared block and is
    // called once for each unit, from first to last.
    template<class Pred> VString &removeIf(Pred pred)
    {
        vsizetype n = size(), j = 0;
        // Returning before data() leaves an empty string as it was: a null string stays null and
        // one on the shared empty block stays there.
        if (!n)
            return *this;
        // Detaches once, before the loop, so that the writes below cannot reach other strings. The
        // pointer stays good only if pred does not modify this string. The detach happens even if
        // pred then matches nothing.
        VChar *p = data();
        for (vsizetype i = 0; i < n; ++i) {
            // j counts the units kept so far and never exceeds i, so a write cannot overwrite a
            // unit not yet tested. Removing '-' from "a-b-c" keeps indexes 0, 2 and 4, which move
            // to 0, 1 and 2, leaving j at 3.
            if (!pred(p[i]))
                p[j++] = p[i];
        }
        // Cuts off the stale units behind the kept ones. In the example the block holds "abc-c" at
        // this point, and truncate(3) makes it "abc".
        truncate(j);
        return *this;
    }

    // Replacement of every occurrence, left to right, without rescanning
    // inserted text. An empty `before` changes nothing.
    VString &replace(vsizetype pos, vsizetype n, VStringView after);
    // `after` is a by-value copy, so the one-unit view on it stays valid while the string's own
    // units move.
    VString &replace(vsizetype pos, vsizetype n, VChar after)
    {
        return replace(pos, n, VStringView(&after, 1));
    }
    VString &replace(VChar before, VChar after, Vyr::CaseSensitivity cs = Vyr::CaseSensitive);
    // Treats the single character as a one-unit search text, so the rules for replacing a text
    // apply unchanged. The view refers to the parameter, which lives until the call returns.
    VString &replace(VChar before, VStringView after, Vyr::CaseSensitivity cs = Vyr::CaseSensitive)
    {
        return replace(VStringView(&before, 1), after, cs);
    }
    VString &replace(VStringView before, VStringView after,
                     Vyr::CaseSensitivity cs = Vyr::CaseSensitive);
    VString &replace(const VString &before, const VString &after,
                     Vyr::CaseSensitivity cs = Vyr::CaseSensitive)
    {
        return replace(VStringView(before), VStringView(after), cs);
    }
    VString &replace(VLatin1StringView before, VLatin1StringView after,
                     Vyr::CaseSensitivity cs = Vyr::CaseSensitive);
    VString &replace(VLatin1StringView before, VStringView after,
                     Vyr::CaseSensitivity cs = Vyr::CaseSensitive);
    // Every match of `re` replaced by `after`, in which "\1".."\99" stand for
    // the captured groups (defined with the regular expressions).
    VString &replace(const VRegularExpression &re, const VString &after);

    // Searches; `from` may be negative (counted from the end).
    bool startsWith(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().startsWith(s, cs);
    }
    bool startsWith(VLatin1StringView s,
                    Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().startsWith(s, cs);
    }
    bool startsWith(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().startsWith(c, cs);
    }
    bool startsWith(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const
    {
        return view().startsWith(utf8, cs);
    }
    bool endsWith(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().endsWith(s, cs);
    }
    bool endsWith(VLatin1StringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().endsWith(s, cs);
    }
    bool endsWith(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().endsWith(c, cs);
    }
    bool endsWith(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const
    {
        return view().endsWith(utf8, cs);
    }
    vsizetype indexOf(VStringView s, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().indexOf(s, from, cs);
    }
    // Latin-1 text is passed on as it is, without first being turned into a VString.
    vsizetype indexOf(VLatin1StringView s, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().indexOf(s, from, cs);
    }
    vsizetype indexOf(VChar c, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().indexOf(c, from, cs);
    }
    // The result counts UTF-16 units of this string, not bytes of the UTF-8 argument: in "éa" the
    // "a" is at index 1, although it is byte 2 of the UTF-8 form.
    vsizetype indexOf(const char *utf8, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const
    {
        return view().indexOf(utf8, from, cs);
    }
    // The default -1 counts from the end and names the last unit, so without `from` the search
    // covers the string from its end backwards.
    vsizetype lastIndexOf(VStringView s, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().lastIndexOf(s, from, cs);
    }
    vsizetype lastIndexOf(VLatin1StringView s, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().lastIndexOf(s, from, cs);
    }
    vsizetype lastIndexOf(VChar c, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().lastIndexOf(c, from, cs);
    }
    vsizetype lastIndexOf(const char *utf8, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const
    {
        return view().lastIndexOf(utf8, from, cs);
    }
    // Tests against -1 because 0 is a hit, at the very start of the string.
    bool contains(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().indexOf(s, 0, cs) != -1;
    }
    bool contains(VLatin1StringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().indexOf(s, 0, cs) != -1;
    }
    bool contains(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().indexOf(c, 0, cs) != -1;
    }
    bool contains(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const
    {
        return view().indexOf(utf8, 0, cs) != -1;
    }
    // Counts occurrences, whereas count() without an argument is the length. For "banana", count()
    // is 6 and counting "a" gives 3.
    vsizetype count(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().count(s, cs);
    }
    vsizetype count(VLatin1StringView s,
                    Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().count(s, cs);
    }
    vsizetype count(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().count(c, cs);
    }
    vsizetype count(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const
    {
        return view().count(utf8, cs);
    }

    // Negative, zero or positive; case-sensitive order is by code unit.
    int compare(VStringView other, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return VyrPrivate::compareStrings(*this, other, cs);
    }
    int compare(VLatin1StringView other,
                Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return VyrPrivate::compareStrings(*this, other, cs);
    }
    int compare(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return view().compare(c, cs);
    }
    int compare(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return VyrPrivate::compareStrings(*this, utf8, cs);
    }
    // Both strings are compared by their text, so a null and an empty string come out as equal
    // here too.
    static int compare(const VString &a, const VString &b,
                       Vyr::CaseSensitivity cs = Vyr::CaseSensitive) noexcept
    {
        return VyrPrivate::compareStrings(a, b, cs);
    }

    // Slices (copies). `mid` clips: a start past the end gives a null string,
    // a negative start shortens the length; the others clip as well.
    VString mid(vsizetype pos, vsizetype n = -1) const;
    VString left(vsizetype n) const;
    VString right(vsizetype n) const;
    // Turns a negative count into 0 before calling left, so first(-3) is left(0).
    VString first(vsizetype n) const { return left(n < 0 ? 0 : n); }
    VString last(vsizetype n) const { return right(n < 0 ? 0 : n); }
    // Moves a negative start to 0 before calling mid, so sliced(-2) begins at the first unit. The
    // length is left at mid's default.
    VString sliced(vsizetype pos) const { return mid(pos < 0 ? 0 : pos); }
    VString sliced(vsizetype pos, vsizetype n) const;
    VString chopped(vsizetype n) const { return left(size() - (n < 0 ? 0 : n)); }
    // Padded with `fill` to `width`; longer texts are cut only when `truncate`.
    VString leftJustified(vsizetype width, VChar fill = VChar(u' '), bool truncate = false) const;
    VString rightJustified(vsizetype width, VChar fill = VChar(u' '), bool truncate = false) const;

    // White space as VChar::isSpace. trimmed: without leading and trailing
    // white space; simplified: also every inner run turned into one blank.
    VString trimmed() const;
    VString simplified() const;
    VString toLower() const;
    VString toUpper() const;
    VString toCaseFolded() const;
    VString repeated(vsizetype times) const;
    bool isUpper() const noexcept; // no character changes with toUpper
    bool isLower() const noexcept; // no character changes with toLower

    // Pieces between separators; SkipEmptyParts drops the empty ones.
    VStringList split(VChar sep, Vyr::SplitBehaviorFlags behavior = Vyr::KeepEmptyParts,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    VStringList split(VStringView sep, Vyr::SplitBehaviorFlags behavior = Vyr::KeepEmptyParts,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    VStringList split(const VString &sep, Vyr::SplitBehaviorFlags behavior = Vyr::KeepEmptyParts,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    VStringList split(VLatin1StringView sep, Vyr::SplitBehaviorFlags behavior = Vyr::KeepEmptyParts,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    VStringList split(const char *utf8sep, Vyr::SplitBehaviorFlags behavior = Vyr::KeepEmptyParts,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    // Pieces between matches of `sep` (defined with the regular expressions).
    VStringList split(const VRegularExpression &sep,
                      Vyr::SplitBehaviorFlags behavior = Vyr::KeepEmptyParts) const;

    // Conversions. Invalid UTF-8 gives one U+FFFD per ill-formed sequence
    // (maximal subpart); a lone surrogate is written to UTF-8 as U+FFFD;
    // toLatin1 writes '?' for characters above U+00FF. The 8-bit local
    // encoding is UTF-8. A null input gives a null string.
    VByteArray toUtf8() const { return view().toUtf8(); }
    VByteArray toLatin1() const { return view().toLatin1(); }
    VByteArray toLocal8Bit() const { return view().toUtf8(); }
    std::string toStdString() const { return view().toStdString(); }
    std::u16string toStdU16String() const { return view().toStdU16String(); }
    static VString fromUtf8(const char *utf8, vsizetype size = -1);
    static VString fromUtf8(const VByteArray &utf8);
    static VString fromUtf8(std::string_view utf8);
    static VString fromLatin1(const char *latin1, vsizetype size = -1);
    static VString fromLatin1(const VByteArray &latin1);
    static VString fromLatin1(std::string_view latin1);
    static VString fromLocal8Bit(const char *local, vsizetype size = -1)
    {
        return fromUtf8(local, size);
    }
    static VString fromLocal8Bit(const VByteArray &local) { return fromUtf8(local); }
    static VString fromUtf16(const char16_t *utf16, vsizetype size = -1);
    // Going through string_view carries the length along, so a zero byte inside the text does not
    // end it as it would with a bare c_str().
    static VString fromStdString(const std::string &utf8)
    {
        return fromUtf8(std::string_view(utf8));
    }
    // Passes the length explicitly, so zero units inside `s` do not cut the text short.
    static VString fromStdU16String(const std::u16string &s)
    {
        return VString(s.data(), vsizetype(s.size()));
    }
    // UTF-32 code points; invalid ones become U+FFFD.
    static VString fromUcs4(const char32_t *ucs4, vsizetype size = -1);
    VList<uint> toUcs4() const;

    // Numbers (see VStringView).
    short toShort(bool *ok = nullptr, int base = 10) const noexcept
    {
        return view().toShort(ok, base);
    }
    ushort toUShort(bool *ok = nullptr, int base = 10) const noexcept
    {
        return view().toUShort(ok, base);
    }
    int toInt(bool *ok = nullptr, int base = 10) const noexcept { return view().toInt(ok, base); }
    uint toUInt(bool *ok = nullptr, int base = 10) const noexcept
    {
        return view().toUInt(ok, base);
    }
    long toLong(bool *ok = nullptr, int base = 10) const noexcept
    {
        return view().toLong(ok, base);
    }
    ulong toULong(bool *ok = nullptr, int base = 10) const noexcept
    {
        return view().toULong(ok, base);
    }
    vint64 toLongLong(bool *ok = nullptr, int base = 10) const noexcept
    {
        return view().toLongLong(ok, base);
    }
    vuint64 toULongLong(bool *ok = nullptr, int base = 10) const noexcept
    {
        return view().toULongLong(ok, base);
    }
    double toDouble(bool *ok = nullptr) const noexcept { return view().toDouble(ok); }
    float toFloat(bool *ok = nullptr) const noexcept { return view().toFloat(ok); }

    // Integers: "-" for negatives, no grouping, lower-case digits beyond 9.
    static VString number(int n, int base = 10);
    static VString number(uint n, int base = 10);
    static VString number(long n, int base = 10);
    static VString number(ulong n, int base = 10);
    static VString number(long long n, int base = 10);
    static VString number(unsigned long long n, int base = 10);
    // As the C conversions "%g", "%f", "%e" (upper-case 'G', 'E' too) in the C
    // locale; a negative precision other than FloatingPointShortest means 6.
    static VString number(double n, char format = 'g', int precision = 6);
    // The assignment picks the move operator, which swaps blocks with the temporary; the old text
    // of this string is released at the end of the statement. The other setNum overloads work the
    // same way.
    VString &setNum(int n, int base = 10) { return *this = number(n, base); }
    VString &setNum(uint n, int base = 10) { return *this = number(n, base); }
    VString &setNum(long n, int base = 10) { return *this = number(n, base); }
    VString &setNum(ulong n, int base = 10) { return *this = number(n, base); }
    VString &setNum(long long n, int base = 10) { return *this = number(n, base); }
    VString &setNum(unsigned long long n, int base = 10) { return *this = number(n, base); }
    VString &setNum(double n, char format = 'g', int precision = 6)
    {
        return *this = number(n, format, precision);
    }

    // Placeholder substitution. arg(a) replaces every occurrence of the
    // lowest-numbered placeholder present ("%0" to "%99"; "%10" is ten, not
    // one followed by "0") by `a`. A text without placeholder is returned
    // unchanged. `fieldWidth` pads with `fill`: on the left when positive,
    // on the right when negative.
    VString arg(const VString &a, int fieldWidth = 0, VChar fill = VChar(u' ')) const
    {
        return arg(VStringView(a), fieldWidth, fill);
    }
    // For example, "%3 %1 %1" with "x" becomes "%3 x x": only the lowest number is filled, at each
    // place it occurs. With a field width, "[%1]" and "ab" give "[   ab]" for 5 and "[ab   ]" for
    // -5.
    VString arg(VStringView a, int fieldWidth = 0, VChar fill = VChar(u' ')) const;
    VString arg(VLatin1StringView a, int fieldWidth = 0, VChar fill = VChar(u' ')) const;
    // The view on the parameter is valid for the whole call, and the result is a separate string
    // that does not refer to it.
    VString arg(VChar a, int fieldWidth = 0, VChar fill = VChar(u' ')) const
    {
        return arg(VStringView(&a, 1), fieldWidth, fill);
    }
    // Keeps a char a character: without this overload it could be promoted to int and inserted as
    // a number.
    VString arg(char a, int fieldWidth = 0, VChar fill = VChar(u' ')) const
    {
        return arg(VChar(a), fieldWidth, fill);
    }
    VString arg(char16_t a, int fieldWidth = 0, VChar fill = VChar(u' ')) const
    {
        return arg(VChar(a), fieldWidth, fill);
    }
    // Decodes the UTF-8 into a temporary string, which lives until the inner call has returned.
    VString arg(const char *utf8, int fieldWidth = 0, VChar fill = VChar(u' ')) const
    {
        return arg(VString(utf8), fieldWidth, fill);
    }
    // Widening keeps the sign, so the narrow signed types can share the long long form. For
    // integers the third argument is the base and the fill comes fourth: arg(7, 3, 10,
    // VChar(u'0')) inserts "007".
    VString arg(short a, int fieldWidth = 0, int base = 10, VChar fill = VChar(u' ')) const
    {
        return arg(static_cast<long long>(a), fieldWidth, base, fill);
    }
    // Widened as unsigned, so 65535 stays 65535 and cannot turn negative. The other unsigned
    // overloads do the same.
    VString arg(ushort a, int fieldWidth = 0, int base = 10, VChar fill = VChar(u' ')) const
    {
        return arg(static_cast<unsigned long long>(a), fieldWidth, base, fill);
    }
    VString arg(int a, int fieldWidth = 0, int base = 10, VChar fill = VChar(u' ')) const
    {
        return arg(static_cast<long long>(a), fieldWidth, base, fill);
    }
    VString arg(uint a, int fieldWidth = 0, int base = 10, VChar fill = VChar(u' ')) const
    {
        return arg(static_cast<unsigned long long>(a), fieldWidth, base, fill);
    }
    VString arg(long a, int fieldWidth = 0, int base = 10, VChar fill = VChar(u' ')) const
    {
        return arg(static_cast<long long>(a), fieldWidth, base, fill);
    }
    VString arg(ulong a, int fieldWidth = 0, int base = 10, VChar fill = VChar(u' ')) const
    {
        return arg(static_cast<unsigned long long>(a), fieldWidth, base, fill);
    }
    VString arg(long long a, int fieldWidth = 0, int base = 10, VChar fill = VChar(u' ')) const;
    VString arg(unsigned long long a, int fieldWidth = 0, int base = 10,
                VChar fill = VChar(u' ')) const;
    // Formatted as number(a, format, precision): 'g' with precision 6 by default.
    VString arg(double a, int fieldWidth = 0, char format = 'g', int precision = -1,
                VChar fill = VChar(u' ')) const;
    // The value is converted to double first, so FloatingPointShortest gives the digits that
    // identify the double: 0.1f becomes 0.10000000149011612. The default precision of six digits
    // hides this and gives 0.1.
    VString arg(float a, int fieldWidth = 0, char format = 'g', int precision = -1,
                VChar fill = VChar(u' ')) const
    {
        return arg(double(a), fieldWidth, format, precision, fill);
    }

    // arg(a1, a2, ...) with two or more texts: the lowest placeholder gets a1,
    // the next-lowest a2, and so on, all in one pass, so a "%1" inside an
    // argument is not expanded again. Placeholders beyond the arguments stay.
    template<class A1, class A2, class... Rest>
    requires(VyrPrivate::ArgText<A1> &&VyrPrivate::ArgText<A2> &&
             (VyrPrivate::ArgText<Rest> && ...)) VString
        arg(const A1 &a1, const A2 &a2, const Rest &...rest)
    const
    {
        // Brings the mixed argument types to one array of strings, in call order. VString
        // arguments only share their block, while the others are converted to new strings. ArgText
        // admits no int, so arg(s, 8) still means a field width rather than a second text.
        const VString args[] = {argString(a1), argString(a2), argString(rest)...};
        // The two named arguments plus the pack: arg(a, b, c) has one element in Rest and passes
        // 3. The single pass matters for "%1 %2" with "%2" and "b": it gives "%2 b", while two
        // chained arg calls would give "b b".
        return multiArg(vsizetype(sizeof...(Rest) + 2), args);
    }

    friend bool operator==(const VString &a, const VString &b) noexcept
    {
        return VStringView(a) == VStringView(b);
    }
    // compareStrings returns an int whose sign is the order, and comparing it with 0 turns that
    // sign into a strong_ordering. The language derives <, <=, > and >= from this operator, and !=
    // from the == above.
    friend std::strong_ordering operator<=>(const VString &a, const VString &b) noexcept
    {
        return VyrPrivate::compareStrings(a, b, Vyr::CaseSensitive) <=> 0;
    }
    // C++20 also tries these operators with the operands exchanged, so one definition serves
    // string == view and view == string.
    friend bool operator==(const VString &a, VStringView b) noexcept { return VStringView(a) == b; }
    friend std::strong_ordering operator<=>(const VString &a, VStringView b) noexcept
    {
        return VyrPrivate::compareStrings(a, b, Vyr::CaseSensitive) <=> 0;
    }
    friend bool operator==(const VString &a, VLatin1StringView b) noexcept
    {
        // One Latin-1 byte is exactly one UTF-16 unit, so texts of different length cannot be
        // equal and the size test settles those cases without looking at characters.
        return a.size() == b.size() && VyrPrivate::equalStrings(a, b);
    }
    friend std::strong_ordering operator<=>(const VString &a, VLatin1StringView b) noexcept
    {
        return VyrPrivate::compareStrings(a, b, Vyr::CaseSensitive) <=> 0;
    }
    friend bool operator==(const VString &a, const char16_t *b) noexcept
    {
        return VStringView(a) == VStringView(b);
    }
    friend std::strong_ordering operator<=>(const VString &a, const char16_t *b) noexcept
    {
        return VyrPrivate::compareStrings(a, VStringView(b), Vyr::CaseSensitive) <=> 0;
    }
    // No size test here, because UTF-8 bytes and UTF-16 units do not correspond one to one: "é" is
    // two bytes but one unit.
    friend bool operator==(const VString &a, const char *utf8) noexcept
    {
        return VyrPrivate::equalStrings(a, utf8);
    }
    friend std::strong_ordering operator<=>(const VString &a, const char *utf8) noexcept
    {
        return VyrPrivate::compareStrings(a, utf8, Vyr::CaseSensitive) <=> 0;
    }

    // The left operand is taken by value. A named string is shared and then detached by append,
    // while a temporary is moved in, so a chain such as a + b + c can go on growing the same
    // block. append returns an lvalue reference, and without std::move the result would be a copy
    // instead of a handover.
    friend VString operator+(VString a, const VString &b) { return std::move(a.append(b)); }
    friend VString operator+(VString a, VStringView b) { return std::move(a.append(b)); }
    friend VString operator+(VString a, VLatin1StringView b) { return std::move(a.append(b)); }
    friend VString operator+(VString a, VChar b) { return std::move(a.append(b)); }
    friend VString operator+(VString a, const char16_t *b)
    {
        return std::move(a.append(VStringView(b)));
    }
    friend VString operator+(VString a, const char *utf8) { return std::move(a.append(utf8)); }
    // append returns a reference to the temporary, so the result is copy-constructed from it. That
    // only raises the count, and the temporary's destructor lowers it again.
    friend VString operator+(VStringView a, const VString &b) { return VString(a).append(b); }
    friend VString operator+(VLatin1StringView a, const VString &b) { return VString(a).append(b); }
    friend VString operator+(VChar a, const VString &b) { return VString(a).append(b); }
    friend VString operator+(const char16_t *a, const VString &b)
    {
        return VString(VStringView(a)).append(b);
    }
    friend VString operator+(const char *utf8, const VString &b) { return VString(utf8).append(b); }

private:
    // Returned by reference, so only the copy into the args array touches the count. Whatever
    // ArgText accepts has to match one of these overloads; extending the concept may need another
    // one here.
    static const VString &argString(const VString &a) noexcept { return a; }
    static VString argString(VStringView a) { return VString(a); }
    static VString argString(VLatin1StringView a) { return VString(a); }
    static VString argString(VChar a) { return VString(a); }
    static VString argString(const char *utf8) { return VString(utf8); }
    static VString argString(const char16_t *utf16) { return VString(VStringView(utf16)); }
    VString multiArg(vsizetype count, const VString *args) const;
    // Makes the block unshared and able to hold `size` units; keeps the content.
    char16_t *prepareWrite(vsizetype size);
    void reallocData(vsizetype capacity);
    // Adopts the reference that the caller holds: the count is not raised here, yet the destructor
    // of the result will lower it. The caller must therefore own a reference and must not release
    // it afterwards.
    static VString fromBlock(VTextBlockHeader *d) noexcept
    {
        VString s;
        s.d = d;
        return s;
    }
    // Needs friend access to build a string directly on a given block, since d and fromBlock are
    // private.
    friend VString vStaticString(const VTextBlockHeader *block) noexcept;

    // Null stands for the null string; otherwise it points to the header of the block, which
    // carries the size and the count. The size lives in the block, not in the string, so strings
    // sharing a block also share the length, and changing it calls for a detach just as changing a
    // character does.
    VTextBlockHeader *d = nullptr;
};

// Has to give the same value for strings that compare equal. As == ignores the difference between
// null and empty, both must hash alike for any one seed.
size_t vHash(const VString &s, size_t seed = 0) noexcept;

// Lets VString serve as a key in std::unordered_map and std::unordered_set without naming a
// hasher. The fixed seed 0 makes the value agree with vHash(s) called without a seed.
template<> struct std::hash<VString>
{
    size_t operator()(const VString &s) const noexcept { return vHash(s, 0); }
};

#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringliteral.h"
