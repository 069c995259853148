/*
 * Implements searching, comparing, slicing, splitting and hashing over text that the views do not
 * own. The VStringView methods first normalise positions and lengths, then hand the work to the
 * shared find and compare functions, which expect ranges already checked. Latin-1 arguments are
 * either compared byte by unit or widened into a temporary, and char pointers are treated as UTF-8
 * with a shortcut for plain ASCII. Case-insensitive work folds one code unit at a time, so a match
 * has the same length as the text sought.
 */
#include "vyr/core/vstringview.h"

#include "vyr/core/vhashfunctions.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtextalgorithms_p.h"

#include <algorithm>
#include <cstring>

using VyrPrivate::foldUnit;

namespace VyrPrivate {

// The view points into this object, either at the inline array or at the heap block, so it must
// not be used after the object is gone.
WidenedLatin1::WidenedLatin1(VLatin1StringView s)
{
    char16_t *out = m_small;
    if (s.size() > vsizetype(std::size(m_small))) {
        m_big.reset(new char16_t[size_t(s.size())]);
        out = m_big.get();
    }
    // Read as unsigned so that byte 0xE9 becomes U+00E9; a signed char would be extended to
    // 0xFFE9.
    const unsigned char *in = reinterpret_cast<const unsigned char *>(s.data());
    for (vsizetype i = 0; i < s.size(); ++i)
        out[i] = in[i];
    // A null input stays null instead of becoming an empty view of the inline array.
    m_view = s.isNull() ? VStringView() : VStringView(out, s.size());
}

// from must not be negative; callers normalise it first.
vsizetype findText(VStringView hay, vsizetype from, VStringView needle,
                   Vyr::CaseSensitivity cs) noexcept
{
    const vsizetype n = needle.size();
    // A hay of 5 and a needle of 2 give 3. A needle longer than the hay makes this negative, so
    // the next test rejects it before anything is read.
    const vsizetype last = hay.size() - n; // last possible start
    if (from > last)
        return -1;
    // An empty needle matches right at from, including the position just past the last unit.
    if (n == 0)
        return from;
    const char16_t *h = hay.utf16();
    const char16_t *p = needle.utf16();
    if (cs == Vyr::CaseSensitive) {
        const char16_t first = p[0];
        for (vsizetype i = from; i <= last; ++i) {
            // The cheap test of the first unit decides whether memcmp looks at the rest.
            if (h[i] == first &&
                (n == 1 || std::memcmp(h + i + 1, p + 1, size_t(n - 1) * sizeof(char16_t)) == 0))
                return i;
        }
        return -1;
    }
    const char16_t first = foldUnit(p[0]);
    for (vsizetype i = from; i <= last; ++i) {
        if (foldUnit(h[i]) != first)
            continue;
        vsizetype k = 1;
        while (k < n && foldUnit(h[i + k]) == foldUnit(p[k]))
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

vsizetype findTextBackwards(VStringView hay, vsizetype from, VStringView needle,
                            Vyr::CaseSensitivity cs) noexcept
{
    const vsizetype n = needle.size();
    const char16_t *h = hay.utf16();
    const char16_t *p = needle.utf16();
    // Starts at the last place where the needle fits. If it is longer than the hay, i begins
    // negative and the loop does not run. An empty needle matches at once, since k already equals
    // n.
    for (vsizetype i = std::min(from, hay.size() - n); i >= 0; --i) {
        vsizetype k = 0;
        if (cs == Vyr::CaseSensitive) {
            while (k < n && h[i + k] == p[k])
                ++k;
        } else {
            while (k < n && foldUnit(h[i + k]) == foldUnit(p[k]))
                ++k;
        }
        if (k == n)
            return i;
    }
    return -1;
}

// Orders by UTF-16 code unit, not by code point: U+1F600 begins with 0xD83D and so sorts before
// U+FF01. When one text is a prefix of the other, the shorter comes first.
int compareStrings(VStringView a, VStringView b, Vyr::CaseSensitivity cs) noexcept
{
    const vsizetype n = std::min(a.size(), b.size());
    const char16_t *p = a.utf16();
    const char16_t *q = b.utf16();
    if (cs == Vyr::CaseSensitive) {
        // Views with the same start share their common part, so only the lengths can differ.
        if (p != q) {
            for (vsizetype i = 0; i < n; ++i) {
                if (p[i] != q[i])
                    return int(p[i]) - int(q[i]);
            }
        }
    } else {
        for (vsizetype i = 0; i < n; ++i) {
            const char16_t x = foldUnit(p[i]);
            const char16_t y = foldUnit(q[i]);
            if (x != y)
                return int(x) - int(y);
        }
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compareStrings(VStringView a, VLatin1StringView b, Vyr::CaseSensitivity cs) noexcept
{
    const vsizetype n = std::min(a.size(), b.size());
    const char16_t *p = a.utf16();
    // Unsigned bytes give the Latin-1 code points 0 to 255, which are compared with UTF-16 units
    // directly, without a widened copy.
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b.data());
    for (vsizetype i = 0; i < n; ++i) {
        char16_t x = p[i];
        char16_t y = q[i];
        if (cs == Vyr::CaseInsensitive) {
            x = foldUnit(x);
            y = foldUnit(y);
        }
        if (x != y)
            return int(x) - int(y);
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compareStrings(VLatin1StringView a, VLatin1StringView b, Vyr::CaseSensitivity cs) noexcept
{
    const vsizetype n = std::min(a.size(), b.size());
    if (cs == Vyr::CaseSensitive) {
        // memcmp compares bytes as unsigned, which matches Latin-1 order. It is skipped for a
        // length of 0, when either pointer may be null.
        const int r = n ? std::memcmp(a.data(), b.data(), size_t(n)) : 0;
        if (r)
            return r;
    } else {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(a.data());
        const unsigned char *q = reinterpret_cast<const unsigned char *>(b.data());
        for (vsizetype i = 0; i < n; ++i) {
            const char16_t x = foldUnit(p[i]);
            const char16_t y = foldUnit(q[i]);
            if (x != y)
                return int(x) - int(y);
        }
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compareStrings(VStringView a, const char *b, Vyr::CaseSensitivity cs) noexcept
{
    const VLatin1StringView bytes(b);
    // ASCII bytes mean the same in Latin-1 and UTF-8, so they need no decoding. Otherwise the
    // decoded VString is a temporary that lives until the comparison has returned.
    if (isAscii(bytes.data(), bytes.size()))
        return compareStrings(a, bytes, cs);
    return compareStrings(a, VStringView(VString::fromUtf8(b)), cs);
}

bool equalStrings(VStringView a, VLatin1StringView b) noexcept
{
    if (a.size() != b.size())
        return false;
    const char16_t *p = a.utf16();
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b.data());
    for (vsizetype i = 0; i < a.size(); ++i) {
        if (p[i] != q[i])
            return false;
    }
    return true;
}

bool equalStrings(VStringView a, const char *utf8) noexcept
{
    const VLatin1StringView bytes(utf8);
    if (isAscii(bytes.data(), bytes.size()))
        return equalStrings(a, bytes);
    return a == VStringView(VString::fromUtf8(utf8));
}

} // namespace VyrPrivate

namespace {

// Normalises a search start: negative counts from the end; -1 when out of range.
vsizetype normalizedFrom(vsizetype from, vsizetype size) noexcept
{
    // For size 10, -3 becomes 7 and -20 becomes 0. A start equal to the size stays valid so that
    // an empty needle can match at the end; 11 gives -1.
    if (from < 0)
        from = std::max<vsizetype>(from + size, 0);
    return from > size ? -1 : from;
}

vsizetype lastFrom(vsizetype from, vsizetype size, vsizetype needleSize) noexcept
{
    // For size 10 and a needle of 3, -1 becomes 9 and is then lowered to 7, the last place the
    // needle fits. The result is negative when the start lies before the text or the needle is too
    // long, and callers must check for that.
    if (from < 0)
        from += size;
    if (from > size - needleSize)
        from = size - needleSize;
    return from;
}

// The range kept by mid(pos, n) of a text of `size` units; false for a null result.
bool midRange(vsizetype size, vsizetype &pos, vsizetype &n) noexcept
{
    // pos equal to the size is allowed and gives an empty range, not a null one.
    if (pos > size)
        return false;
    if (pos < 0) {
        // A negative pos with no length limit, or with a length reaching past the end, keeps the
        // whole text.
        if (n < 0 || n + pos >= size) {
            pos = 0;
            n = size;
            return true;
        }
        // The range ends before the text begins, as in mid(-5, 3).
        if (n + pos <= 0) {
            pos = 0;
            n = 0;
            return true;
        }
        // The part before the text uses up some of the length: mid(-2, 5) on 10 units keeps the
        // first 3.
        n += pos;
        pos = 0;
    } else if (n < 0 || n > size - pos) {
        // The condition above compares n with size - pos rather than adding pos and n, which could
        // overflow for a huge n.
        n = size - pos;
    }
    return true;
}

} // namespace

VString VStringView::toString() const
{
    return VString(*this);
}

std::string VStringView::toStdString() const
{
    const VByteArray utf8 = toUtf8();
    // The explicit size keeps embedded null characters.
    return std::string(utf8.constData(), size_t(utf8.size()));
}

VStringView VStringView::mid(vsizetype pos, vsizetype n) const noexcept
{
    if (!midRange(m_size, pos, n))
        return VStringView();
    return VStringView(m_data + pos, n);
}

VStringView VStringView::left(vsizetype n) const noexcept
{
    // A negative n means everything, as does one too large.
    if (n < 0 || n >= m_size)
        return *this;
    return VStringView(m_data, n);
}

VStringView VStringView::right(vsizetype n) const noexcept
{
    if (n < 0 || n >= m_size)
        return *this;
    return VStringView(m_data + m_size - n, n);
}

VStringView VStringView::sliced(vsizetype pos, vsizetype n) const noexcept
{
    // pos is clamped first because the limit for n depends on it: sliced(8, 5) on 10 units gives
    // the last 2. Unlike mid, a negative n gives an empty view here.
    pos = std::clamp<vsizetype>(pos, 0, m_size);
    n = std::clamp<vsizetype>(n, 0, m_size - pos);
    return VStringView(m_data + pos, n);
}

VStringView VStringView::trimmed() const noexcept
{
    vsizetype b = 0, e = m_size;
    while (b < e && VChar::isSpace(char32_t(m_data[b])))
        ++b;
    while (e > b && VChar::isSpace(char32_t(m_data[e - 1])))
        --e;
    // A null view stays null, while text made only of spaces becomes an empty view at its end.
    return VStringView(m_data ? m_data + b : nullptr, e - b);
}

bool VStringView::startsWith(VStringView s, Vyr::CaseSensitivity cs) const noexcept
{
    // Must come before the prefix view is made, which would otherwise reach past the end of the
    // text.
    if (s.size() > m_size)
        return false;
    return VyrPrivate::compareStrings(VStringView(m_data, s.size()), s, cs) == 0;
}

bool VStringView::startsWith(VLatin1StringView s, Vyr::CaseSensitivity cs) const noexcept
{
    if (s.size() > m_size)
        return false;
    return VyrPrivate::compareStrings(VStringView(m_data, s.size()), s, cs) == 0;
}

bool VStringView::startsWith(VChar c, Vyr::CaseSensitivity cs) const noexcept
{
    if (!m_size)
        return false;
    return cs == Vyr::CaseSensitive ? m_data[0] == c.unicode()
                                    : foldUnit(m_data[0]) == foldUnit(c.unicode());
}

bool VStringView::startsWith(const char *utf8, Vyr::CaseSensitivity cs) const
{
    const VLatin1StringView bytes(utf8);
    if (VyrPrivate::isAscii(bytes.data(), bytes.size()))
        return startsWith(bytes, cs);
    return startsWith(VStringView(VString::fromUtf8(utf8)), cs);
}

bool VStringView::endsWith(VStringView s, Vyr::CaseSensitivity cs) const noexcept
{
    if (s.size() > m_size)
        return false;
    // Compares the last s.size() units; the length test above keeps the start from falling before
    // the text.
    return VyrPrivate::compareStrings(VStringView(m_data + m_size - s.size(), s.size()), s, cs) ==
           0;
}

bool VStringView::endsWith(VLatin1StringView s, Vyr::CaseSensitivity cs) const noexcept
{
    if (s.size() > m_size)
        return false;
    return VyrPrivate::compareStrings(VStringView(m_data + m_size - s.size(), s.size()), s, cs) ==
           0;
}

bool VStringView::endsWith(VChar c, Vyr::CaseSensitivity cs) const noexcept
{
    if (!m_size)
        return false;
    return cs == Vyr::CaseSensitive ? m_data[m_size - 1] == c.unicode()
                                    : foldUnit(m_data[m_size - 1]) == foldUnit(c.unicode());
}

bool VStringView::endsWith(const char *utf8, Vyr::CaseSensitivity cs) const
{
    const VLatin1StringView bytes(utf8);
    if (VyrPrivate::isAscii(bytes.data(), bytes.size()))
        return endsWith(bytes, cs);
    return endsWith(VStringView(VString::fromUtf8(utf8)), cs);
}

vsizetype VStringView::indexOf(VStringView s, vsizetype from,
                               Vyr::CaseSensitivity cs) const noexcept
{
    from = normalizedFrom(from, m_size);
    if (from < 0)
        return -1;
    return VyrPrivate::findText(*this, from, s, cs);
}

vsizetype VStringView::indexOf(VLatin1StringView s, vsizetype from,
                               Vyr::CaseSensitivity cs) const noexcept
{
    // Widened once for the whole search; wide must stay alive until the call returns, since its
    // view refers to it.
    const VyrPrivate::WidenedLatin1 wide(s);
    return indexOf(wide.view(), from, cs);
}

namespace {

// The first unit u in d[from, size), or -1. Four units are compared at once:
// a unit equal to u is a zero lane of the word xor u in every lane.
vsizetype findUnit(const char16_t *d, vsizetype from, vsizetype size, char16_t u) noexcept
{
    constexpr vuint64 lanes = 0x0001000100010001ull;
    constexpr vuint64 highs = 0x8000800080008000ull;
    // Copies u into all four lanes: 0x0041 becomes 0x0041004100410041.
    const vuint64 pattern = lanes * u;
    vsizetype i = from;
    for (; i + 4 <= size; i += 4) {
        vuint64 w;
        // Copying through memcpy avoids any alignment requirement on the text, and the loop
        // condition keeps the 8 bytes inside it.
        std::memcpy(&w, d + i, sizeof w);
        const vuint64 x = w ^ pattern;
        // A zero lane borrows on the subtraction and gets its high bit set, while ~x drops lanes
        // whose high bit was already set. A borrow may also mark the lane above a zero one, but
        // never a word without a match.
        if ((x - lanes) & ~x & highs)
            break;
    }
    // Finds the exact position within the marked four units, so byte order does not matter, and
    // also covers the last units that do not fill a word.
    for (; i < size; ++i) {
        if (d[i] == u)
            return i;
    }
    return -1;
}

} // namespace

vsizetype VStringView::indexOf(VChar c, vsizetype from, Vyr::CaseSensitivity cs) const noexcept
{
    from = normalizedFrom(from, m_size);
    if (from < 0)
        return -1;
    if (cs == Vyr::CaseSensitive)
        return findUnit(m_data, from, m_size, c.unicode());
    // The sought unit is folded once, outside the loop.
    const char16_t u = foldUnit(c.unicode());
    for (vsizetype i = from; i < m_size; ++i) {
        if (foldUnit(m_data[i]) == u)
            return i;
    }
    return -1;
}

vsizetype VStringView::indexOf(const char *utf8, vsizetype from, Vyr::CaseSensitivity cs) const
{
    const VLatin1StringView bytes(utf8);
    if (VyrPrivate::isAscii(bytes.data(), bytes.size()))
        return indexOf(bytes, from, cs);
    return indexOf(VStringView(VString::fromUtf8(utf8)), from, cs);
}

vsizetype VStringView::lastIndexOf(VStringView s, vsizetype from,
                                   Vyr::CaseSensitivity cs) const noexcept
{
    // An empty needle can match after the last unit, so -1 means the end itself: on 5 units, -1
    // gives 5 and -2 gives 3.
    if (s.isEmpty()) {
        if (from == -1)
            return m_size;
        from = from < 0 ? from + m_size : from;
        return from < 0 ? -1 : std::min(from, m_size);
    }
    from = lastFrom(from, m_size, s.size());
    if (from < 0)
        return -1;
    return VyrPrivate::findTextBackwards(*this, from, s, cs);
}

vsizetype VStringView::lastIndexOf(VLatin1StringView s, vsizetype from,
                                   Vyr::CaseSensitivity cs) const noexcept
{
    const VyrPrivate::WidenedLatin1 wide(s);
    return lastIndexOf(wide.view(), from, cs);
}

vsizetype VStringView::lastIndexOf(VChar c, vsizetype from, Vyr::CaseSensitivity cs) const noexcept
{
    // The view refers to the by-value parameter, which lives for the whole call.
    return lastIndexOf(VStringView(&c, 1), from, cs);
}

vsizetype VStringView::lastIndexOf(const char *utf8, vsizetype from, Vyr::CaseSensitivity cs) const
{
    const VLatin1StringView bytes(utf8);
    if (VyrPrivate::isAscii(bytes.data(), bytes.size()))
        return lastIndexOf(bytes, from, cs);
    return lastIndexOf(VStringView(VString::fromUtf8(utf8)), from, cs);
}

bool VStringView::contains(VLatin1StringView s, Vyr::CaseSensitivity cs) const noexcept
{
    return indexOf(s, 0, cs) != -1;
}

vsizetype VStringView::count(VStringView s, Vyr::CaseSensitivity cs) const noexcept
{
    vsizetype n = 0;
    vsizetype i = -1;
    // Moves on by one unit, not by the needle's length, so overlapping matches count: "aaa" holds
    // "aa" twice. An empty needle matches at each position and at the end, giving 4 for "abc".
    while ((i = VyrPrivate::findText(*this, i + 1, s, cs)) != -1) {
        ++n;
        if (i >= m_size)
            break;
    }
    return n;
}

vsizetype VStringView::count(VLatin1StringView s, Vyr::CaseSensitivity cs) const noexcept
{
    const VyrPrivate::WidenedLatin1 wide(s);
    return count(wide.view(), cs);
}

vsizetype VStringView::count(VChar c, Vyr::CaseSensitivity cs) const noexcept
{
    vsizetype n = 0;
    const char16_t u = cs == Vyr::CaseSensitive ? c.unicode() : foldUnit(c.unicode());
    for (vsizetype i = 0; i < m_size; ++i) {
        if ((cs == Vyr::CaseSensitive ? m_data[i] : foldUnit(m_data[i])) == u)
            ++n;
    }
    return n;
}

vsizetype VStringView::count(const char *utf8, Vyr::CaseSensitivity cs) const
{
    const VLatin1StringView bytes(utf8);
    if (VyrPrivate::isAscii(bytes.data(), bytes.size()))
        return count(bytes, cs);
    return count(VStringView(VString::fromUtf8(utf8)), cs);
}

int VStringView::compare(VLatin1StringView other, Vyr::CaseSensitivity cs) const noexcept
{
    return VyrPrivate::compareStrings(*this, other, cs);
}

VList<VStringView> VStringView::split(VStringView sep, Vyr::SplitBehaviorFlags behavior,
                                      Vyr::CaseSensitivity cs) const
{
    VList<VStringView> list;
    vsizetype start = 0, end = 0, extra = 0;
    // extra steps past the previous match of an empty separator, which would otherwise be found at
    // the same place forever. Splitting "ab" by an empty separator and keeping empty parts gives
    // "", "a", "b", "".
    while ((end = indexOf(sep, start + extra, cs)) != -1) {
        // The parts point into the original characters and are valid only as long as those are.
        // "a,,b" gives three parts, or two when empty ones are dropped.
        if (start != end || behavior == Vyr::KeepEmptyParts)
            list.append(VStringView(m_data + start, end - start));
        start = end + sep.size();
        extra = sep.isEmpty() ? 1 : 0;
    }
    // The text after the last separator; empty input yields one empty part if those are kept.
    if (start != m_size || behavior == Vyr::KeepEmptyParts)
        list.append(VStringView(m_data + start, m_size - start));
    return list;
}

VList<VStringView> VStringView::split(VChar sep, Vyr::SplitBehaviorFlags behavior,
                                      Vyr::CaseSensitivity cs) const
{
    return split(VStringView(&sep, 1), behavior, cs);
}

bool VStringView::isValidUtf16() const noexcept
{
    for (vsizetype i = 0; i < m_size; ++i) {
        const char16_t c = m_data[i];
        if (VChar::isHighSurrogate(c)) {
            if (i + 1 >= m_size || !VChar::isLowSurrogate(m_data[i + 1]))
                return false;
            // Steps over the low surrogate just checked; the next round would otherwise take it
            // for an unpaired one.
            ++i;
        } else if (VChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

VString operator+(VStringView a, VStringView b)
{
    VString s;
    // Room for both parts is reserved before either is appended.
    s.reserve(a.size() + b.size());
    s.append(a);
    s.append(b);
    return s;
}

size_t vHash(VStringView s, size_t seed) noexcept
{
    // Hashes the bytes of the code units, so views with the same units and seed agree wherever
    // their text is stored.
    return vHashBits(s.utf16(), size_t(s.size()) * sizeof(char16_t), seed);
}

size_t vHash(VLatin1StringView s, size_t seed) noexcept
{
    // Widening gives Latin-1 text the same hash as equal UTF-16 text, so both forms can look up
    // the same key.
    const VyrPrivate::WidenedLatin1 wide(s);
    return vHash(wide.view(), seed);
}

size_t vHash(const VString &s, size_t seed) noexcept
{
    return vHash(VStringView(s), seed);
}
