#pragma once

// VStringView: a non-owning (pointer, length) view of UTF-16 text. A
// default-constructed view is null. Views compare, search and slice like
// VString; `toString()` copies the characters into a VString.

#include "vyr/core/vchar.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"

#include <compare>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

class VString;
class VByteArray;
class VLatin1StringView;
class VStringView;

namespace VyrPrivate {

// The comparison primitives shared by VString and the views: negative, zero or
// positive as in strcmp, by UTF-16 code unit (a Latin-1 byte is its own code
// unit), a proper prefix first.
int compareStrings(VStringView a, VStringView b, Vyr::CaseSensitivity cs) noexcept;
int compareStrings(VStringView a, VLatin1StringView b, Vyr::CaseSensitivity cs) noexcept;
int compareStrings(VLatin1StringView a, VLatin1StringView b, Vyr::CaseSensitivity cs) noexcept;
// `b` is UTF-8 (null means empty).
int compareStrings(VStringView a, const char *b, Vyr::CaseSensitivity cs) noexcept;
bool equalStrings(VStringView a, VLatin1StringView b) noexcept;
bool equalStrings(VStringView a, const char *utf8) noexcept;

} // namespace VyrPrivate

class VStringView
{
public:
    using value_type = const VChar;
    using storage_type = char16_t;
    using size_type = vsizetype;
    using difference_type = vsizetype;
    using pointer = const VChar *;
    using const_pointer = const VChar *;
    using reference = const VChar &;
    using const_reference = const VChar &;
    using iterator = const VChar *;
    using const_iterator = const VChar *;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    constexpr VStringView() noexcept = default;
    constexpr VStringView(std::nullptr_t) noexcept {}
    constexpr VStringView(const char16_t *str, vsizetype len) noexcept
        : m_size(str ? len : 0), m_data(str)
    {}
    VStringView(const VChar *str, vsizetype len) noexcept
        : m_size(str ? len : 0), m_data(reinterpret_cast<const char16_t *>(str))
    {}
    constexpr VStringView(const char16_t *first, const char16_t *last) noexcept
        : m_size(last - first), m_data(first)
    {}
    // A zero-terminated text (a literal u"...").
    constexpr VStringView(const char16_t *str) noexcept
        : m_size(str ? vsizetype(std::char_traits<char16_t>::length(str)) : 0), m_data(str)
    {}
    constexpr VStringView(std::u16string_view sv) noexcept
        : m_size(vsizetype(sv.size())), m_data(sv.data())
    {}
    VStringView(const std::u16string &s) noexcept : m_size(vsizetype(s.size())), m_data(s.data()) {}

    // Copies.
    VString toString() const;
    VByteArray toUtf8() const;
    VByteArray toLatin1() const;
    VByteArray toLocal8Bit() const;
    std::string toStdString() const; // UTF-8
    std::u16string toStdU16String() const { return std::u16string(m_data, size_t(m_size)); }
    constexpr std::u16string_view toU16StringView() const noexcept
    {
        return std::u16string_view(m_data, size_t(m_size));
    }

    constexpr vsizetype size() const noexcept { return m_size; }
    constexpr vsizetype length() const noexcept { return m_size; }
    constexpr vsizetype count() const noexcept { return m_size; }
    constexpr bool isNull() const noexcept { return !m_data; }
    constexpr bool isEmpty() const noexcept { return m_size == 0; }
    constexpr bool empty() const noexcept { return m_size == 0; }

    const VChar *data() const noexcept { return reinterpret_cast<const VChar *>(m_data); }
    const VChar *constData() const noexcept { return data(); }
    const VChar *unicode() const noexcept { return data(); }
    constexpr const char16_t *utf16() const noexcept { return m_data; }

    constexpr VChar at(vsizetype i) const noexcept { return VChar(m_data[i]); }
    constexpr VChar operator[](vsizetype i) const noexcept { return VChar(m_data[i]); }
    constexpr VChar front() const noexcept { return VChar(m_data[0]); }
    constexpr VChar back() const noexcept { return VChar(m_data[m_size - 1]); }
    constexpr bool startsWith(VChar c) const noexcept { return m_size && front() == c; }
    constexpr bool endsWith(VChar c) const noexcept { return m_size && back() == c; }

    iterator begin() const noexcept { return data(); }
    iterator end() const noexcept { return data() + m_size; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_iterator constBegin() const noexcept { return begin(); }
    const_iterator constEnd() const noexcept { return end(); }
    reverse_iterator rbegin() const noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() const noexcept { return reverse_iterator(begin()); }

    // Slices. `mid` clips its arguments to the text: a start past the end gives
    // a null view, a negative start shortens the length. The others clip too.
    VStringView mid(vsizetype pos, vsizetype n = -1) const noexcept;
    VStringView left(vsizetype n) const noexcept;
    VStringView right(vsizetype n) const noexcept;
    VStringView first(vsizetype n) const noexcept { return left(n < 0 ? 0 : n); }
    VStringView last(vsizetype n) const noexcept { return right(n < 0 ? 0 : n); }
    VStringView sliced(vsizetype pos) const noexcept { return mid(pos < 0 ? 0 : pos); }
    VStringView sliced(vsizetype pos, vsizetype n) const noexcept;
    VStringView chopped(vsizetype n) const noexcept { return left(m_size - (n < 0 ? 0 : n)); }
    void truncate(vsizetype n) noexcept { m_size = n < 0 ? 0 : (n < m_size ? n : m_size); }
    void chop(vsizetype n) noexcept { truncate(m_size - (n < 0 ? 0 : n)); }
    // Without leading and trailing white space (VChar::isSpace).
    VStringView trimmed() const noexcept;

    // Searches. `from` may be negative (counted from the end).
    bool startsWith(VStringView s, Vyr::CaseSensitivity cs) const noexcept;
    bool startsWith(VStringView s) const noexcept { return startsWith(s, Vyr::CaseSensitive); }
    bool startsWith(VLatin1StringView s,
                    Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool startsWith(VChar c, Vyr::CaseSensitivity cs) const noexcept;
    bool startsWith(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    bool endsWith(VStringView s, Vyr::CaseSensitivity cs) const noexcept;
    bool endsWith(VStringView s) const noexcept { return endsWith(s, Vyr::CaseSensitive); }
    bool endsWith(VLatin1StringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool endsWith(VChar c, Vyr::CaseSensitivity cs) const noexcept;
    bool endsWith(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;

    vsizetype indexOf(VStringView s, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype indexOf(VLatin1StringView s, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype indexOf(VChar c, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype indexOf(const char *utf8, vsizetype from = 0,
                      Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    vsizetype lastIndexOf(VStringView s, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype lastIndexOf(VLatin1StringView s, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype lastIndexOf(VChar c, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype lastIndexOf(const char *utf8, vsizetype from = -1,
                          Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    bool contains(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return indexOf(s, 0, cs) != -1;
    }
    bool contains(VLatin1StringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool contains(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return indexOf(c, 0, cs) != -1;
    }
    bool contains(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const
    {
        return indexOf(utf8, 0, cs) != -1;
    }
    // Occurrences starting at every position, so "aa" occurs twice in "aaa".
    vsizetype count(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype count(VLatin1StringView s,
                    Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype count(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    vsizetype count(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;

    int compare(VStringView other, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return VyrPrivate::compareStrings(*this, other, cs);
    }
    int compare(VLatin1StringView other,
                Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    int compare(VChar c, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return compare(VStringView(reinterpret_cast<const char16_t *>(&c), 1), cs);
    }
    int compare(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept
    {
        return VyrPrivate::compareStrings(*this, utf8, cs);
    }

    // Pieces between separators; SkipEmptyParts drops the empty ones.
    VList<VStringView> split(VStringView sep,
                             Vyr::SplitBehaviorFlags behavior = Vyr::KeepEmptyParts,
                             Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    VList<VStringView> split(VChar sep, Vyr::SplitBehaviorFlags behavior = Vyr::KeepEmptyParts,
                             Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;

    // Numbers: the whole text (surrounding white space and a leading '+'
    // allowed) must spell a number that fits the type; otherwise *ok is false
    // and the result 0. Base 0 detects "0x" (16), "0b" (2) and a leading "0" (8).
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

    VString toLower() const;
    VString toUpper() const;
    VString toCaseFolded() const;

    // True when no high surrogate lacks its low half and no low half stands alone.
    bool isValidUtf16() const noexcept;

    // Views of the same units (strings sharing them) are equal without a
    // look at them, as compareStrings finds.
    friend bool operator==(VStringView a, VStringView b) noexcept
    {
        return a.m_size == b.m_size && (a.m_size == 0 || a.m_data == b.m_data ||
                                        std::memcmp(a.m_data, b.m_data, size_t(a.m_size) * 2) == 0);
    }
    friend std::strong_ordering operator<=>(VStringView a, VStringView b) noexcept
    {
        return VyrPrivate::compareStrings(a, b, Vyr::CaseSensitive) <=> 0;
    }
    friend bool operator==(VStringView a, const char *utf8) noexcept
    {
        return VyrPrivate::equalStrings(a, utf8);
    }
    friend std::strong_ordering operator<=>(VStringView a, const char *utf8) noexcept
    {
        return VyrPrivate::compareStrings(a, utf8, Vyr::CaseSensitive) <=> 0;
    }
    friend VString operator+(VStringView a, VStringView b);

private:
    vsizetype m_size = 0;
    const char16_t *m_data = nullptr;
};

// Equal texts hash equally, whether held by a VString, a view or a Latin-1 view.
size_t vHash(VStringView s, size_t seed = 0) noexcept;

template<> struct std::hash<VStringView>
{
    size_t operator()(VStringView s) const noexcept { return vHash(s, 0); }
};
