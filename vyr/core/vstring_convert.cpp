// Encodings (UTF-8, Latin-1) and case mapping of VString and VStringView.

#include "vyr/core/vstring.h"

#include "vyr/core/vtextalgorithms_p.h"
#include "vyr/core/vutf8decode.h"
#include "vyr/core/vutf8encode.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unicode/ustring.h>

using namespace VyrPrivate;

namespace {

// Converts between UTF-16 strings and UTF-8 or Latin-1, and maps case. The UTF-8 loops do not
// check for space in the output; they rely on a buffer sized for the worst case, and the string
// methods cut the result to the length written. Malformed input raises no error: bad UTF-8 and
// lone surrogates turn into U+FFFD, and units beyond Latin-1 into '?'. Upper and lower case take a
// short path for pure ASCII and otherwise go through ICU, while case folding works unit by unit.
constexpr char16_t replacement = 0xfffd;

// Decodes UTF-8 into `out` (room for n units), one U+FFFD per maximal ill-formed
// subpart. Returns the number of units written.
vsizetype decodeUtf8(const unsigned char *s, vsizetype n, char16_t *out) noexcept
{
    vsizetype i = 0, o = 0;
    while (i < n) {
        // ASCII runs, eight bytes at a time.
        while (i + 8 <= n) {
            // Copying into a word avoids an unaligned read through a cast pointer.
            vuint64 w;
            std::memcpy(&w, s + i, 8);
            // The mask tests the top bit of all eight bytes. A block with any non-ASCII byte is
            // left to the code below, which handles one character and then returns here.
            if (w & 0x8080808080808080ULL)
                break;
            for (int k = 0; k < 8; ++k)
                out[o + k] = s[i + k];
            i += 8;
            o += 8;
        }
        if (i >= n)
            break;
        const unsigned char b = s[i];
        if (b < 0x80) {
            out[o++] = b;
            ++i;
            continue;
        }
        int need;
        // Range allowed for the next continuation byte. Some lead bytes narrow it for the first
        // one only.
        unsigned char lower = 0x80, upper = 0xbf;
        char32_t cp;
        // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
        if (b >= 0xc2 && b <= 0xdf) {
            need = 1;
            cp = b & 0x1f;
        } else if (b >= 0xe0 && b <= 0xef) {
            need = 2;
            cp = b & 0x0f;
            // After 0xe0 a lower byte would be an overlong form, and after 0xed a higher one would
            // encode a surrogate. Below, 0xf0 likewise excludes overlong forms and 0xf4 values
            // above U+10FFFF.
            if (b == 0xe0)
                lower = 0xa0;
            else if (b == 0xed)
                upper = 0x9f;
        } else if (b >= 0xf0 && b <= 0xf4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xf0)
                lower = 0x90;
            else if (b == 0xf4)
                upper = 0x8f;
        } else {
            // Stray continuation bytes and bytes that can never lead a sequence are replaced one
            // by one.
            out[o++] = replacement;
            ++i;
            continue;
        }
        vsizetype j = i + 1;
        bool good = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n || s[j] < lower || s[j] > upper) {
                good = false;
                break;
            }
            // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (s[j] & 0x3f);
            lower = 0x80;
            upper = 0xbf;
        }
        if (!good) {
            // The lead byte and the continuation bytes accepted so far are one
            // ill-formed subpart; the offending byte is read again.
            out[o++] = replacement;
            // j is at least i + 1, so the loop always advances. E2 82 41 gives one replacement and
            // then 'A'.
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            out[o++] = VChar::highSurrogate(cp);
            out[o++] = VChar::lowSurrogate(cp);
        } else {
            out[o++] = char16_t(cp);
        }
        i = j;
    }
    return o;
}

// The callback writes at most capacity units and returns how many it wrote.
VString stringFromUnits(vsizetype capacity, auto &&fill)
{
    VString s(Vyr::Uninitialized, capacity);
    const vsizetype n = fill(reinterpret_cast<char16_t *>(s.data()));
    s.truncate(n);
    // Gives back spare memory when over a quarter is unused: for 100 units, when fewer than 75
    // were written.
    if (capacity > 32 && n < capacity - capacity / 4)
        s.squeeze();
    return s;
}

} // namespace

// The caller provides room for size units. A size of zero or less writes nothing and returns 0.
vsizetype vDecodeUtf8(const char *utf8, vsizetype size, char16_t *out) noexcept
{
    return size > 0 ? decodeUtf8(reinterpret_cast<const unsigned char *>(utf8), size, out) : 0;
}

// A negative n means the input is zero-terminated and its length is measured.
VString VString::fromUtf8(const char *utf8, vsizetype n)
{
    if (!utf8)
        return VString();
    if (n < 0)
        n = vsizetype(std::strlen(utf8));
    if (n == 0)
        return VString(VStringView(u"", vsizetype(0)));
    // A four-byte sequence gives two units, fewer bytes give one: n units suffice.
    return stringFromUnits(n, [&](char16_t *out) {
        return decodeUtf8(reinterpret_cast<const unsigned char *>(utf8), n, out);
    });
}

VString VString::fromUtf8(const VByteArray &utf8)
{
    if (utf8.isNull())
        return VString();
    return fromUtf8(utf8.constData(), utf8.size());
}

VString VString::fromUtf8(std::string_view utf8)
{
    // A default string_view has a null pointer; the swap sends it down the empty path instead of
    // the null one.
    return fromUtf8(utf8.data() ? utf8.data() : "", vsizetype(utf8.size()));
}

VString VString::fromLatin1(const char *latin1, vsizetype n)
{
    if (!latin1)
        return VString();
    if (n < 0)
        n = vsizetype(std::strlen(latin1));
    if (n == 0)
        return VString(VStringView(u"", vsizetype(0)));
    VString s(Vyr::Uninitialized, n);
    char16_t *out = reinterpret_cast<char16_t *>(s.data());
    // Latin-1 bytes equal the first 256 code points. They are read as unsigned, since a signed
    // 0xe9 would widen to 0xffe9.
    const unsigned char *in = reinterpret_cast<const unsigned char *>(latin1);
    for (vsizetype i = 0; i < n; ++i)
        out[i] = in[i];
    return s;
}

VString VString::fromLatin1(const VByteArray &latin1)
{
    if (latin1.isNull())
        return VString();
    return fromLatin1(latin1.constData(), latin1.size());
}

VString VString::fromLatin1(std::string_view latin1)
{
    return fromLatin1(latin1.data() ? latin1.data() : "", vsizetype(latin1.size()));
}

// The output needs room for three bytes per unit, the worst case; a surrogate pair takes four
// bytes for its two units. Returns the bytes written, with no terminator added.
vsizetype vEncodeUtf8(const char16_t *p, vsizetype n, char *o) noexcept
{
    // Eight units of ASCII at a time, the common case: each unit's top nine
    // bits are zero.
    constexpr vuint64 nonAscii = 0xff80ff80ff80ff80ull;
    vsizetype j = 0;
    for (vsizetype i = 0; i < n; ++i) {
#if defined(__SSE2__)
        // Sixteen at a time where the processor packs them in one step.
        if (i + 16 <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 8));
            // As a 16-bit value -0x80 is 0xff80, so high is all zero only if the sixteen units are
            // all ASCII.
            const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(-0x80));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) == 0xffff) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + j), _mm_packus_epi16(a, b));
                // The loop's own increment adds the sixteenth; the eight-unit block below counts
                // the same way.
                i += 15;
                j += 16;
                continue;
            }
        }
#endif
        if (i + 8 <= n) {
            vuint64 w0, w1;
            std::memcpy(&w0, p + i, sizeof w0);
            std::memcpy(&w1, p + i + 4, sizeof w1);
            if (((w0 | w1) & nonAscii) == 0) {
                for (int k = 0; k < 8; ++k)
                    o[j + k] = char(p[i + k]);
                i += 7;
                j += 8;
                continue;
            }
        }
        char32_t c = p[i];
        if (c < 0x80) {
            o[j++] = char(c);
            continue;
        }
        if (c < 0x800) {
            // For example 0xe9 becomes C3 A9.
            o[j++] = char(0xc0 | (c >> 6));
            o[j++] = char(0x80 | (c & 0x3f));
            continue;
        }
        // Both halves must be present, so a high surrogate at the very end counts as lone.
        if (VChar::isHighSurrogate(c) && i + 1 < n && VChar::isLowSurrogate(p[i + 1])) {
            c = VChar::surrogateToUcs4(char16_t(c), p[i + 1]);
            ++i;
            o[j++] = char(0xf0 | (c >> 18));
            o[j++] = char(0x80 | ((c >> 12) & 0x3f));
            o[j++] = char(0x80 | ((c >> 6) & 0x3f));
            o[j++] = char(0x80 | (c & 0x3f));
            continue;
        }
        if (VChar::isSurrogate(c))
            c = replacement;
        o[j++] = char(0xe0 | (c >> 12));
        o[j++] = char(0x80 | ((c >> 6) & 0x3f));
        o[j++] = char(0x80 | (c & 0x3f));
    }
    return j;
}

// Finds where a piece of at most limit units from begin ends without splitting a pair. With a
// limit of at least two the result lies past begin while units remain, so a loop over pieces
// advances.
vsizetype vUtf8PieceEnd(const char16_t *units, vsizetype size, vsizetype begin,
                        vsizetype limit) noexcept
{
    const vsizetype end = begin + limit;
    if (end >= size)
        return size;
    // A pair parted here would give two replacements instead of its character.
    if (VChar::isHighSurrogate(units[end - 1]) && VChar::isLowSurrogate(units[end]))
        return end - 1;
    return end;
}

VByteArray VStringView::toUtf8() const
{
    if (isNull())
        return VByteArray();
    const vsizetype n = m_size;
    VByteArray out(Vyr::Uninitialized, n * 3);
    const vsizetype j = vEncodeUtf8(m_data, n, out.data());
    out.truncate(j);
    // Three bytes per unit were reserved, so here more than a third is unused.
    if (n > 32 && j < n * 2)
        out.squeeze();
    return out;
}

VByteArray VStringView::toLatin1() const
{
    if (isNull())
        return VByteArray();
    VByteArray out(Vyr::Uninitialized, m_size);
    char *o = out.data();
    // Works per unit, so a character stored as a surrogate pair becomes two question marks.
    for (vsizetype i = 0; i < m_size; ++i)
        o[i] = m_data[i] > 0xff ? '?' : char(m_data[i]);
    return out;
}

VByteArray VStringView::toLocal8Bit() const
{
    // The system locale is not consulted.
    return toUtf8();
}

// ---------------------------------------------------------------------------
// Case mapping

namespace {

enum class CaseMap { Lower, Upper };

// If original is given and nothing changes, it is returned itself rather than a newly built
// string; the view methods pass null.
VString mapCase(const VString *original, VStringView text, CaseMap mode)
{
    const char16_t *p = text.utf16();
    const vsizetype n = text.size();
    bool ascii = true;
    vsizetype firstChange = -1;
    for (vsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        if (firstChange < 0 &&
            (mode == CaseMap::Lower ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z')))
            firstChange = i;
    }
    if (ascii) {
        if (firstChange < 0)
            return original ? *original : VString(text);
        VString out(text);
        char16_t *o = reinterpret_cast<char16_t *>(out.data());
        // Units before firstChange are already right from the copy.
        for (vsizetype i = firstChange; i < n; ++i)
            o[i] = char16_t(mode == CaseMap::Lower ? VChar::toLower(char32_t(o[i]))
                                                   : VChar::toUpper(char32_t(o[i])));
        return out;
    }
    // Full case mapping in the root locale: the length may change ("ß" to "SS").
    vsizetype capacity = n + 16;
    for (int attempt = 0; attempt < 3; ++attempt) {
        VString out(Vyr::Uninitialized, capacity);
        UErrorCode err = U_ZERO_ERROR;
        UChar *dest = reinterpret_cast<UChar *>(out.data());
        const int32_t len = mode == CaseMap::Lower
                                ? u_strToLower(dest, int32_t(capacity), p, int32_t(n), "", &err)
                                : u_strToUpper(dest, int32_t(capacity), p, int32_t(n), "", &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU reports the full length needed, so the next attempt is sized from
            // that.
            capacity = len;
            continue;
        }
        // A result that fills the buffer exactly only brings a warning about the missing
        // terminator, which U_FAILURE does not count.
        if (U_FAILURE(err))
            break;
        out.truncate(len);
        if (original && out == *original)
            return *original;
        return out;
    }
    // Reached when ICU fails or the attempts run out; the text comes back unmapped.
    return original ? *original : VString(text);
}

} // namespace

VString VString::toLower() const
{
    return mapCase(this, *this, CaseMap::Lower);
}

VString VString::toUpper() const
{
    return mapCase(this, *this, CaseMap::Upper);
}

VString VString::toCaseFolded() const
{
    return view().toCaseFolded();
}

VString VStringView::toLower() const
{
    return mapCase(nullptr, *this, CaseMap::Lower);
}

VString VStringView::toUpper() const
{
    return mapCase(nullptr, *this, CaseMap::Upper);
}

VString VStringView::toCaseFolded() const
{
    VString out(*this);
    if (out.isEmpty())
        return out;
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    // One unit replaces one unit, so the length stays the same and positions in the folded text
    // match those in the source.
    for (vsizetype i = 0; i < m_size; ++i)
        o[i] = foldUnit(o[i]);
    return out;
}
