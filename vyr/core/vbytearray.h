/*
 * Holds a byte string behind one pointer to a reference-counted block, with a null pointer
 * standing for the null array. Reading starts from size() and constData(), which both cope with
 * that null pointer, while the writable accessors go through the non-const data(). Copies take
 * another reference to the block, and moves only pass the pointer along. Many overloads for
 * VByteArray, const char * and char are thin forwards to one std::string_view or
 * pointer-and-length version, so a change of behaviour belongs in that version. Pointers,
 * iterators and views point straight into the block and must not be kept across a change to the
 * array.
 */
#pragma once

// VByteArray: bytes, implicitly shared like VString (one atomic reference
// count per copy, detach on first write; the bytes are always followed by a
// zero byte). Ordering is by unsigned byte value, a proper prefix first.

#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vtextblock_p.h"

#include <compare>
#include <cstring>
#include <string>
#include <string_view>

class VByteArray
{
public:
    using value_type = char;
    using size_type = vsizetype;
    using difference_type = vsizetype;
    using reference = char &;
    using const_reference = const char &;
    using iterator = char *;
    using const_iterator = const char *;

    // Allocates nothing, so a default array costs one null pointer and can be made in a noexcept
    // context.
    VByteArray() noexcept : d(nullptr) {}
    // A null pointer gives the null array; `size` -1 reads up to the first zero byte.
    VByteArray(const char *data, vsizetype size = -1);
    VByteArray(vsizetype size, char c);
    VByteArray(Vyr::Initialization, vsizetype size);
    // Passes the length explicitly, so the view needs no terminating zero byte and may hold zero
    // bytes inside.
    explicit VByteArray(std::string_view sv) : VByteArray(sv.data(), vsizetype(sv.size())) {}
    // Shares the block instead of copying bytes. The helper is called even when `d` is null, so it
    // has to accept null, as textBlockDeref() must in the destructor.
    VByteArray(const VByteArray &other) noexcept : d(other.d) { VyrPrivate::textBlockRef(d); }
    // The source becomes the null array and stays usable; clearing its pointer keeps the one
    // reference from being dropped twice.
    VByteArray(VByteArray &&other) noexcept : d(other.d) { other.d = nullptr; }
    ~VByteArray() { VyrPrivate::textBlockDeref(d); }
    VByteArray &operator=(const VByteArray &other) noexcept;
    // Swapping hands the old block to `other`, which drops it when it is itself destroyed or
    // reassigned. The old bytes can therefore outlive this assignment, and moving an array onto
    // itself changes nothing.
    VByteArray &operator=(VByteArray &&other) noexcept
    {
        std::swap(d, other.d);
        return *this;
    }
    VByteArray &operator=(const char *str);
    void swap(VByteArray &other) noexcept { std::swap(d, other.d); }

    // A null array has size 0, so isEmpty() holds for it too. The reverse is not true: an array
    // with a block of size 0 is empty, yet isNull() gives false.
    vsizetype size() const noexcept { return d ? d->size : 0; }
    vsizetype length() const noexcept { return size(); }
    vsizetype count() const noexcept { return size(); }
    bool isEmpty() const noexcept { return size() == 0; }
    bool empty() const noexcept { return isEmpty(); }
    bool isNull() const noexcept { return d == nullptr; }
    // Static blocks report 0 like the null array, so a result of 0 does not mean that there are no
    // bytes to read.
    vsizetype capacity() const noexcept { return d && !d->isStatic() ? d->capacity : 0; }
    void reserve(vsizetype n);
    // Frees the capacity beyond the size.
    void squeeze();
    // Empties the array but keeps its allocated capacity for reuse.
    void clear();
    void resize(vsizetype n);
    void resize(vsizetype n, char c);
    VByteArray &fill(char c, vsizetype size = -1);
    void truncate(vsizetype pos);
    void chop(vsizetype n);
    void detach();
    // False for the null array as well, since it has no block of its own to write into.
    bool isDetached() const noexcept { return d && !d->needsDetach(); }
    // Compares block pointers, not bytes: two arrays with equal content in separate blocks give
    // false, and two null arrays give true.
    bool isSharedWith(const VByteArray &other) const noexcept { return d == other.d; }

    // Never null: a null array gives a pointer to a zero byte.
    char *data();
    const char *data() const noexcept { return constData(); }
    // The shared empty header stands in for a null `d`, so callers get a readable pointer without
    // testing isNull().
    const char *constData() const noexcept
    {
        return static_cast<const char *>((d ? d : VyrPrivate::sharedEmptyHeader())->units());
    }

    // The index is not checked. Index size() is still readable and gives the terminating zero
    // byte; beyond that or below 0 is outside the content.
    char at(vsizetype i) const noexcept { return constData()[i]; }
    char operator[](vsizetype i) const noexcept { return constData()[i]; }
    // Goes through the non-const data() even if the caller only reads. Use at() for reading from a
    // non-const array, as it stays on the constData() path.
    char &operator[](vsizetype i) { return data()[i]; }
    char front() const noexcept { return at(0); }
    // The array must not be empty, because size() - 1 would then be index -1. front() differs: on
    // an empty array it reads the terminating zero byte.
    char back() const noexcept { return at(size() - 1); }

    iterator begin() { return data(); }
    // Calls data() just as begin() does, so both ends of a range are taken from the writable
    // block.
    iterator end() { return data() + size(); }
    const_iterator begin() const noexcept { return constData(); }
    const_iterator end() const noexcept { return constData() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_iterator constBegin() const noexcept { return begin(); }
    const_iterator constEnd() const noexcept { return end(); }

    VByteArray &append(const VByteArray &a);
    VByteArray &append(const char *s, vsizetype len);
    // The -1 selects the zero-terminated reading, so bytes after the first zero byte of `s` are
    // not appended. Use the overload with a length for binary data.
    VByteArray &append(const char *s) { return append(s, -1); }
    VByteArray &append(std::string_view sv) { return append(sv.data(), vsizetype(sv.size())); }
    VByteArray &append(char c);
    VByteArray &append(vsizetype count, char c);
    VByteArray &prepend(const VByteArray &a) { return insert(0, a); }
    VByteArray &prepend(const char *s, vsizetype len = -1) { return insert(0, s, len); }
    // Passes the address of the parameter with length 1; without the length, the single byte would
    // be read as a zero-terminated string.
    VByteArray &prepend(char c) { return insert(0, &c, 1); }
    VByteArray &insert(vsizetype pos, const VByteArray &a);
    VByteArray &insert(vsizetype pos, const char *s, vsizetype len = -1);
    VByteArray &insert(vsizetype pos, char c) { return insert(pos, &c, 1); }
    VByteArray &remove(vsizetype pos, vsizetype len);
    VByteArray &removeAt(vsizetype pos) { return remove(pos, 1); }
    void push_back(char c) { append(c); }
    void push_back(const VByteArray &a) { append(a); }
    VByteArray &operator+=(const VByteArray &a) { return append(a); }
    VByteArray &operator+=(const char *s) { return append(s); }
    VByteArray &operator+=(char c) { return append(c); }

    // Every occurrence, left to right; an empty `before` changes nothing.
    VByteArray &replace(std::string_view before, std::string_view after);
    VByteArray &replace(const VByteArray &before, const VByteArray &after)
    {
        return replace(before.view(), after.view());
    }
    // Neither pointer may be null, because the std::string_view constructor measures the string by
    // looking for its zero byte.
    VByteArray &replace(const char *before, const char *after)
    {
        return replace(std::string_view(before), std::string_view(after));
    }
    VByteArray &replace(char before, char after);
    // The one-byte view points at the parameter `before`, which lives until the call returns.
    VByteArray &replace(char before, std::string_view after)
    {
        return replace(std::string_view(&before, 1), after);
    }
    VByteArray &replace(vsizetype pos, vsizetype len, std::string_view after);

    VByteArray mid(vsizetype pos, vsizetype len = -1) const;
    VByteArray left(vsizetype len) const;
    VByteArray right(vsizetype len) const;
    // Negative counts are clipped to 0 here, before left() sees them, so first(-3) is the same as
    // left(0). last() does the same with right().
    VByteArray first(vsizetype n) const { return left(n < 0 ? 0 : n); }
    VByteArray last(vsizetype n) const { return right(n < 0 ? 0 : n); }
    VByteArray sliced(vsizetype pos) const { return mid(pos < 0 ? 0 : pos); }
    VByteArray sliced(vsizetype pos, vsizetype n) const;
    // On 5 bytes, chopped(2) becomes left(3). A negative `n` counts as 0 and asks left() for the
    // full size.
    VByteArray chopped(vsizetype n) const { return left(size() - (n < 0 ? 0 : n)); }

    bool startsWith(std::string_view s) const noexcept;
    bool startsWith(const VByteArray &s) const noexcept { return startsWith(s.view()); }
    // `s` must not be null: the view is built by measuring the string. The same holds for the
    // const char * forms of endsWith(), indexOf(), lastIndexOf(), contains() and count().
    bool startsWith(const char *s) const noexcept { return startsWith(std::string_view(s)); }
    // The size test comes first because front() of an empty array reads the terminating zero byte,
    // which would make startsWith('\0') true.
    bool startsWith(char c) const noexcept { return size() && front() == c; }
    bool endsWith(std::string_view s) const noexcept;
    bool endsWith(const VByteArray &s) const noexcept { return endsWith(s.view()); }
    bool endsWith(const char *s) const noexcept { return endsWith(std::string_view(s)); }
    // The size test keeps back() from reading index -1 on an empty array.
    bool endsWith(char c) const noexcept { return size() && back() == c; }
    vsizetype indexOf(std::string_view s, vsizetype from = 0) const noexcept;
    vsizetype indexOf(const VByteArray &s, vsizetype from = 0) const noexcept
    {
        return indexOf(s.view(), from);
    }
    vsizetype indexOf(const char *s, vsizetype from = 0) const noexcept
    {
        return indexOf(std::string_view(s), from);
    }
    vsizetype indexOf(char c, vsizetype from = 0) const noexcept;
    vsizetype lastIndexOf(std::string_view s, vsizetype from = -1) const noexcept;
    vsizetype lastIndexOf(const VByteArray &s, vsizetype from = -1) const noexcept
    {
        return lastIndexOf(s.view(), from);
    }
    vsizetype lastIndexOf(const char *s, vsizetype from = -1) const noexcept
    {
        return lastIndexOf(std::string_view(s), from);
    }
    vsizetype lastIndexOf(char c, vsizetype from = -1) const noexcept;
    bool contains(std::string_view s) const noexcept { return indexOf(s) != -1; }
    bool contains(const VByteArray &s) const noexcept { return indexOf(s.view()) != -1; }
    bool contains(const char *s) const noexcept { return indexOf(std::string_view(s)) != -1; }
    bool contains(char c) const noexcept { return indexOf(c) != -1; }
    vsizetype count(std::string_view s) const noexcept;
    vsizetype count(const VByteArray &s) const noexcept { return count(s.view()); }
    vsizetype count(const char *s) const noexcept { return count(std::string_view(s)); }
    vsizetype count(char c) const noexcept;

    // Negative, zero or positive; CaseInsensitive folds ASCII letters only.
    int compare(std::string_view other,
                Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    int compare(const VByteArray &other,
                Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return compare(other.view(), cs);
    }
    // Unlike the search functions, this accepts a null pointer and treats it as the empty string.
    int compare(const char *other, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return compare(std::string_view(other ? other : ""), cs);
    }

    // Pieces between the separators, empty pieces kept ("a\n" gives "a" and "").
    VList<VByteArray> split(char sep) const;

    VByteArray trimmed() const;    // without leading and trailing ASCII white space
    VByteArray simplified() const; // and every inner run of it turned into one blank
    VByteArray toLower() const;    // ASCII
    VByteArray toUpper() const;    // ASCII
    VByteArray repeated(vsizetype times) const;
    bool isLower() const noexcept;
    bool isUpper() const noexcept;

    // Numbers, as VString's: the whole array must be a number that fits.
    short toShort(bool *ok = nullptr, int base = 10) const noexcept;
    ushort toUShort(bool *ok = nullptr, int base = 10) const noexcept;
    int toInt(bool *ok = nullptr, int base = 10) const noexcept;
    uint toUInt(bool *ok = nullptr, int base = 10) const noexcept;
    long toLong(bool *ok = nullptr, int base = 10) const noexcept;
    ulong toULong(bool *ok = nullptr, int base = 10) const noexcept;
    vint64 toLongLong(bool *ok = nullptr, int base = 10) const noexcept;
    vuint64 toULongLong(bool *ok = nullptr, int base = 10) const noexcept;
    double toDouble(bool *ok = nullptr) const noexcept;
    float toFloat(bool *ok = nullptr) const noexcept;

    static VByteArray number(int n, int base = 10);
    static VByteArray number(uint n, int base = 10);
    static VByteArray number(long n, int base = 10);
    static VByteArray number(ulong n, int base = 10);
    static VByteArray number(long long n, int base = 10);
    static VByteArray number(unsigned long long n, int base = 10);
    static VByteArray number(double n, char format = 'g', int precision = 6);
    // The number is built in a temporary and swapped in by the move assignment, so the previous
    // block is let go when the temporary dies. Other arrays sharing that block keep their bytes.
    VByteArray &setNum(int n, int base = 10) { return *this = number(n, base); }
    VByteArray &setNum(long long n, int base = 10) { return *this = number(n, base); }
    VByteArray &setNum(double n, char format = 'g', int precision = 6)
    {
        return *this = number(n, format, precision);
    }

    // Lower-case hexadecimal, optionally with a separator between bytes.
    VByteArray toHex(char separator = '\0') const;
    // Pairs of hexadecimal digits; other characters are skipped.
    static VByteArray fromHex(const VByteArray &hex);
    VByteArray toBase64() const;
    static VByteArray fromBase64(const VByteArray &base64);
    // Bytes outside A-Z a-z 0-9 - . _ ~ (and `exclude`) written as %XX.
    VByteArray toPercentEncoding(const VByteArray &exclude = VByteArray(),
                                 const VByteArray &include = VByteArray(),
                                 char percent = '%') const;
    static VByteArray fromPercentEncoding(const VByteArray &input, char percent = '%');

    // Built from pointer and length, so zero bytes inside the array are kept instead of ending the
    // string.
    std::string toStdString() const { return std::string(constData(), size_t(size())); }
    static VByteArray fromStdString(const std::string &s)
    {
        return VByteArray(s.data(), vsizetype(s.size()));
    }
    // Borrows the bytes without taking a reference. The view is valid only while this block lives
    // and stays unchanged, so do not take one from a temporary and keep it.
    std::string_view view() const noexcept { return std::string_view(constData(), size_t(size())); }

    // The sizes are compared first, so memcmp() never reads past the shorter array. A null array
    // equals an empty one: both sizes are 0, and constData() still supplies valid pointers.
    friend bool operator==(const VByteArray &a, const VByteArray &b) noexcept
    {
        return a.size() == b.size() &&
               std::memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
    }
    // Comparing the int result with 0 turns it into an ordering; a result of -3, for example,
    // becomes less.
    friend std::strong_ordering operator<=>(const VByteArray &a, const VByteArray &b) noexcept
    {
        return a.compare(b.view()) <=> 0;
    }
    // A null `b` counts as the empty string, so it equals both a null and an empty array.
    friend bool operator==(const VByteArray &a, const char *b) noexcept
    {
        return a.view() == std::string_view(b ? b : "");
    }
    friend std::strong_ordering operator<=>(const VByteArray &a, const char *b) noexcept
    {
        return a.compare(b) <=> 0;
    }
    // `a` is taken by value, so a temporary on the left is moved in and its block can be extended
    // along a chain such as x + y + z. The std::move is needed because append() returns a
    // reference, which would otherwise be copied.
    friend VByteArray operator+(VByteArray a, const VByteArray &b)
    {
        return std::move(a.append(b));
    }
    friend VByteArray operator+(VByteArray a, const char *b) { return std::move(a.append(b)); }
    friend VByteArray operator+(VByteArray a, char b) { return std::move(a.append(b)); }
    friend VByteArray operator+(const char *a, const VByteArray &b) { return VByteArray(a) + b; }
    // The length 1 is required: `a` is a lone byte with no zero byte after it.
    friend VByteArray operator+(char a, const VByteArray &b) { return VByteArray(&a, 1) + b; }

private:
    void reallocData(vsizetype capacity);
    // Makes the block unshared and able to hold `size` bytes; keeps the content.
    char *prepareWrite(vsizetype size);

    // Null for the null array; otherwise this object owns one reference to the block, dropped by
    // the destructor.
    VTextBlockHeader *d = nullptr;
};

using VByteArrayList = VList<VByteArray>;

size_t vHash(const VByteArray &key, size_t seed = 0) noexcept;

// Lets the type be a key in the standard unordered containers. The fixed seed 0 gives the same
// result as vHash() with its default seed.
template<> struct std::hash<VByteArray>
{
    size_t operator()(const VByteArray &b) const noexcept { return vHash(b, 0); }
};

namespace Vyr {
inline namespace Literals {
inline namespace StringLiterals {

// The compiler supplies the length, so zero bytes inside the literal survive: "a\0b"_ba asks for 3
// bytes, where the plain const char * constructor would stop after the first.
inline VByteArray operator""_ba(const char *str, size_t size)
{
    return VByteArray(str, vsizetype(size));
}

} // namespace StringLiterals
} // namespace Literals
} // namespace Vyr
