/*
 * Implements slicing, matching, searching and number parsing over Latin-1 bytes that the view does
 * not own. Slices clip their arguments and return views into the same memory. Prefix and suffix
 * tests cut a slice and compare it, searches widen the text and use the UTF-16 view's algorithms,
 * and parsing goes to shared helpers that report success separately from the value.
 */
#include "vyr/core/vlatin1stringview.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtextalgorithms_p.h"

#include <algorithm>
#include <limits>

using VyrPrivate::WidenedLatin1;

// A null array gives a null pointer, so isNull() carries over. The view is valid only while the
// array's buffer is.
VLatin1StringView::VLatin1StringView(const VByteArray &bytes) noexcept
    : m_size(bytes.size()), m_data(bytes.isNull() ? nullptr : bytes.constData())
{}

VString VLatin1StringView::toString() const
{
    return VString(*this);
}

// Clips the window [pos, pos + n) to the text, with negative n meaning up to the end. For size 5,
// mid(-2, 4) loses the two positions before the start and gives the first 2 characters. A pos
// equal to the size gives an empty view that is not null; a larger one gives a null view.
VLatin1StringView VLatin1StringView::mid(vsizetype pos, vsizetype n) const noexcept
{
    if (pos > m_size)
        return VLatin1StringView();
    if (pos < 0) {
        if (n < 0 || n + pos >= m_size)
            return *this;
        // The cast selects the pointer-and-length constructor; a bare 0 could also convert to a
        // null end pointer and make the call ambiguous.
        if (n + pos <= 0)
            return VLatin1StringView(m_data, vsizetype(0));
        n += pos;
        pos = 0;
    } else if (n < 0 || n > m_size - pos) {
        n = m_size - pos;
    }
    return VLatin1StringView(m_data + pos, n);
}

VLatin1StringView VLatin1StringView::left(vsizetype n) const noexcept
{
    if (n < 0 || n >= m_size)
        return *this;
    return VLatin1StringView(m_data, n);
}

VLatin1StringView VLatin1StringView::right(vsizetype n) const noexcept
{
    if (n < 0 || n >= m_size)
        return *this;
    return VLatin1StringView(m_data + m_size - n, n);
}

VLatin1StringView VLatin1StringView::sliced(vsizetype pos, vsizetype n) const noexcept
{
    // pos is clamped first because the limit for n depends on it. With size 5, (3, 10) gives 2
    // characters and (9, 2) an empty view at the end. Negative n means none here, unlike in mid().
    pos = std::clamp<vsizetype>(pos, 0, m_size);
    n = std::clamp<vsizetype>(n, 0, m_size - pos);
    return VLatin1StringView(m_data + pos, n);
}

VLatin1StringView VLatin1StringView::trimmed() const noexcept
{
    vsizetype b = 0, e = m_size;
    // Plain char may be signed; going through unsigned char makes byte 0xE9 the code point U+00E9
    // instead of a sign-extended value.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(m_data);
    while (b < e && VChar::isSpace(char32_t(p[b])))
        ++b;
    while (e > b && VChar::isSpace(char32_t(p[e - 1])))
        --e;
    return VLatin1StringView(m_data ? m_data + b : nullptr, e - b);
}

bool VLatin1StringView::startsWith(VStringView s, Vyr::CaseSensitivity cs) const noexcept
{
    // The size test must come first: left() returns the whole text for too large a count, so it
    // cannot reject a longer prefix itself.
    return s.size() <= m_size && VyrPrivate::compareStrings(s, left(s.size()), cs) == 0;
}

bool VLatin1StringView::startsWith(VLatin1StringView s, Vyr::CaseSensitivity cs) const noexcept
{
    return s.size() <= m_size && VyrPrivate::compareStrings(left(s.size()), s, cs) == 0;
}

bool VLatin1StringView::startsWith(VChar c, Vyr::CaseSensitivity cs) const noexcept
{
    return m_size && VyrPrivate::compareStrings(VStringView(&c, 1), left(1), cs) == 0;
}

bool VLatin1StringView::endsWith(VStringView s, Vyr::CaseSensitivity cs) const noexcept
{
    return s.size() <= m_size && VyrPrivate::compareStrings(s, right(s.size()), cs) == 0;
}

bool VLatin1StringView::endsWith(VLatin1StringView s, Vyr::CaseSensitivity cs) const noexcept
{
    return s.size() <= m_size && VyrPrivate::compareStrings(right(s.size()), s, cs) == 0;
}

bool VLatin1StringView::endsWith(VChar c, Vyr::CaseSensitivity cs) const noexcept
{
    return m_size && VyrPrivate::compareStrings(VStringView(&c, 1), right(1), cs) == 0;
}

vsizetype VLatin1StringView::indexOf(VStringView s, vsizetype from,
                                     Vyr::CaseSensitivity cs) const noexcept
{
    // A Latin-1 byte widens to one UTF-16 unit, so the position found applies to the bytes
    // unchanged.
    const WidenedLatin1 self(*this);
    return self.view().indexOf(s, from, cs);
}

vsizetype VLatin1StringView::indexOf(VLatin1StringView s, vsizetype from,
                                     Vyr::CaseSensitivity cs) const noexcept
{
    const WidenedLatin1 self(*this);
    return self.view().indexOf(s, from, cs);
}

vsizetype VLatin1StringView::indexOf(VChar c, vsizetype from,
                                     Vyr::CaseSensitivity cs) const noexcept
{
    const WidenedLatin1 self(*this);
    return self.view().indexOf(c, from, cs);
}

vsizetype VLatin1StringView::lastIndexOf(VStringView s, vsizetype from,
                                         Vyr::CaseSensitivity cs) const noexcept
{
    const WidenedLatin1 self(*this);
    return self.view().lastIndexOf(s, from, cs);
}

vsizetype VLatin1StringView::lastIndexOf(VLatin1StringView s, vsizetype from,
                                         Vyr::CaseSensitivity cs) const noexcept
{
    const WidenedLatin1 self(*this);
    return self.view().lastIndexOf(s, from, cs);
}

vsizetype VLatin1StringView::lastIndexOf(VChar c, vsizetype from,
                                         Vyr::CaseSensitivity cs) const noexcept
{
    const WidenedLatin1 self(*this);
    return self.view().lastIndexOf(c, from, cs);
}

int VLatin1StringView::toInt(bool *ok, int base) const noexcept
{
    vint64 v = 0;
    // The int limits go to the parser, so the later narrowing loses nothing. Failure returns 0,
    // which only `ok` tells apart from a parsed zero.
    const bool good = VyrPrivate::parseSigned(m_data, m_size, base, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max(), &v);
    if (ok)
        *ok = good;
    return good ? int(v) : 0;
}

vint64 VLatin1StringView::toLongLong(bool *ok, int base) const noexcept
{
    vint64 v = 0;
    const bool good =
        VyrPrivate::parseSigned(m_data, m_size, base, std::numeric_limits<vint64>::min(),
                                std::numeric_limits<vint64>::max(), &v);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

double VLatin1StringView::toDouble(bool *ok) const noexcept
{
    double v = 0;
    const bool good = VyrPrivate::parseDouble(m_data, m_size, &v);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}
