/*
 * Provides a read-only window, a pointer and a length, over bytes that must outlive it. Slicing
 * returns further windows on the same memory, and truncate() and chop() shorten just this one.
 * Comparisons go through the VyrPrivate helpers, whose mixed form takes the UTF-16 operand first,
 * so the wrappers here reverse the result. Element access does no bounds checks, whereas slices
 * clip their arguments.
 */
#pragma once

// VLatin1StringView (also VLatin1String): pointer and length of 8-bit text read
// as Latin-1, usually a literal; never copied. Each byte is one character, so
// comparisons with UTF-16 text go code point by code point.

#include "vyr/core/vstringview.h"

class VLatin1StringView
{
public:
    using value_type = const char;
    using size_type = vsizetype;
    using iterator = const char *;
    using const_iterator = const char *;

    constexpr VLatin1StringView() noexcept = default;
    constexpr VLatin1StringView(std::nullptr_t) noexcept {}
    // Measures up to the first NUL, so text with embedded zeros needs a constructor that takes the
    // length. Explicit, so a plain char pointer is not silently read as Latin-1.
    constexpr explicit VLatin1StringView(const char *s) noexcept
        : m_size(s ? vsizetype(std::char_traits<char>::length(s)) : 0), m_data(s)
    {}
    // A null pointer forces the size to 0. Otherwise len is stored as given and must be neither
    // negative nor longer than the buffer.
    constexpr VLatin1StringView(const char *s, vsizetype len) noexcept
        : m_size(s ? len : 0), m_data(s)
    {}
    // Half-open range: `last` points one past the final byte, and both pointers must belong to the
    // same buffer.
    constexpr VLatin1StringView(const char *first, const char *last) noexcept
        : m_size(last - first), m_data(first)
    {}
    constexpr explicit VLatin1StringView(std::string_view sv) noexcept
        : m_size(vsizetype(sv.size())), m_data(sv.data())
    {}
    explicit VLatin1StringView(const VByteArray &bytes) noexcept;

    VString toString() const;

    constexpr const char *latin1() const noexcept { return m_data; }
    constexpr const char *data() const noexcept { return m_data; }
    constexpr vsizetype size() const noexcept { return m_size; }
    constexpr vsizetype length() const noexcept { return m_size; }
    constexpr bool isNull() const noexcept { return !m_data; }
    constexpr bool isEmpty() const noexcept { return m_size == 0; }
    constexpr bool empty() const noexcept { return m_size == 0; }

    // The index is not checked; it must be at least 0 and below size(). front() and back()
    // therefore need a non-empty view.
    constexpr VChar at(vsizetype i) const noexcept { return VChar(m_data[i]); }
    constexpr VChar operator[](vsizetype i) const noexcept { return VChar(m_data[i]); }
    constexpr VChar front() const noexcept { return at(0); }
    constexpr VChar back() const noexcept { return at(m_size - 1); }

    // Iteration yields raw char, which may be negative for bytes from 0x80 up, while indexing
    // yields a VChar.
    constexpr const char *begin() const noexcept { return m_data; }
    constexpr const char *end() const noexcept { return m_data + m_size; }
    constexpr const char *cbegin() const noexcept { return begin(); }
    constexpr const char *cend() const noexcept { return end(); }

    // Slices clip their arguments like VStringView's.
    VLatin1StringView mid(vsizetype pos, vsizetype n = -1) const noexcept;
    VLatin1StringView left(vsizetype n) const noexcept;
    VLatin1StringView right(vsizetype n) const noexcept;
    // Differs from left() for a negative count: that returns the whole text, this an empty view.
    VLatin1StringView first(vsizetype n) const noexcept { return left(n < 0 ? 0 : n); }
    VLatin1StringView last(vsizetype n) const noexcept { return right(n < 0 ? 0 : n); }
    // A start past the end gives a null view through mid(), while the two-argument form gives an
    // empty view at the end.
    VLatin1StringView sliced(vsizetype pos) const noexcept { return mid(pos < 0 ? 0 : pos); }
    VLatin1StringView sliced(vsizetype pos, vsizetype n) const noexcept;
    VLatin1StringView chopped(vsizetype n) const noexcept { return left(m_size - (n < 0 ? 0 : n)); }
    void truncate(vsizetype n) noexcept { m_size = n < 0 ? 0 : (n < m_size ? n : m_size); }
    // Removing more than there is leaves an empty view: chop(5) on 3 characters calls
    // truncate(-2), which sets the size to 0. A negative n changes nothing.
    void chop(vsizetype n) noexcept { truncate(m_size - (n < 0 ? 0 : n)); }
    VLatin1StringView trimmed() const noexcept;

    bool startsWith(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool startsWith(VLatin1StringView s,
                    Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool startsWith(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool endsWith(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool endsWith(VLatin1StringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool endsWith(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype indexOf(VStringView s, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype indexOf(VLatin1StringView s, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype indexOf(VChar c, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype lastIndexOf(VStringView s, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype lastIndexOf(VLatin1StringView s, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype lastIndexOf(VChar c, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool contains(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        // An empty match at position 0 counts as found, so the test is against -1 and not for a
        // positive index.
        return indexOf(s, 0, cs) != -1;
    }
    bool contains(VLatin1StringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return indexOf(s, 0, cs) != -1;
    }
    bool contains(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return indexOf(c, 0, cs) != -1;
    }

    int compare(VStringView other, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        // The helper compares `other` with this text, so its sign is flipped: for "a" against "b"
        // it reports greater, and the negated result says less.
        return -VyrPrivate::compareStrings(other, *this, cs);
    }
    int compare(VLatin1StringView other,
                Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return VyrPrivate::compareStrings(*this, other, cs);
    }

    int toInt(bool *ok = nullptr, int base = 10) const noexcept;
    vint64 toLongLong(bool *ok = nullptr, int base = 10) const noexcept;
    double toDouble(bool *ok = nullptr) const noexcept;

    friend bool operator==(VLatin1StringView a, VLatin1StringView b) noexcept
    {
        // memcmp must not be given null pointers even for zero bytes, so size 0 is settled first.
        // A null view thus equals an empty one.
        return a.m_size == b.m_size &&
               (a.m_size == 0 || std::memcmp(a.m_data, b.m_data, size_t(a.m_size)) == 0);
    }
    friend std::strong_ordering operator<=>(VLatin1StringView a, VLatin1StringView b) noexcept
    {
        return VyrPrivate::compareStrings(a, b, Vyr::CaseSensitive) <=> 0;
    }
    friend bool operator==(VLatin1StringView a, VStringView b) noexcept
    {
        return a.m_size == b.size() && VyrPrivate::equalStrings(b, a);
    }
    friend std::strong_ordering operator<=>(VLatin1StringView a, VStringView b) noexcept
    {
        // Putting 0 on the left reverses the order back: a positive helper result means b is
        // greater, and 0 <=> 1 gives less for a.
        return 0 <=> VyrPrivate::compareStrings(b, a, Vyr::CaseSensitive);
    }

private:
    vsizetype m_size = 0;
    // Not owned and not necessarily NUL-terminated, so readers must stop at m_size. Null marks a
    // null view, which is also empty.
    const char *m_data = nullptr;
};

using VLatin1String = VLatin1StringView;

// Hashes like a VString of the same characters.
size_t vHash(VLatin1StringView s, size_t seed = 0) noexcept;

namespace Vyr {
// Both namespaces are inline, so a using directive for Vyr, Vyr::Literals or Vyr::StringLiterals
// brings in the operator.
inline namespace Literals {
inline namespace StringLiterals {

// The compiler supplies the length without the terminator, so embedded zeros are kept: "a\0b"_L1
// has size 3, while the pointer constructor would stop at 1.
constexpr VLatin1StringView operator""_L1(const char *str, size_t size) noexcept
{
    return VLatin1StringView(str, vsizetype(size));
}

} // namespace StringLiterals
} // namespace Literals
} // namespace Vyr
