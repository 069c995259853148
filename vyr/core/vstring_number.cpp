// Numbers to text and back, shared by VString, the views and VByteArray.
// Everything here is locale-independent (the C locale's rules).

#include "vyr/core/vstring.h"

#include "vyr/core/vtextalgorithms_p.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

using namespace VyrPrivate;

namespace VyrPrivate {

namespace {

// Works on raw byte values: a space or codes 9 to 13. A negative char matches neither test, so no
// conversion to unsigned is needed first.
inline bool isBlank(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Trims blanks and reads the sign; false when nothing is left.
bool prepare(const char *&s, const char *&e, bool &negative) noexcept
{
    // Both ends move in the caller's variables. " -42 " ends with s on the 4, e just past the 2
    // and negative set.
    while (s < e && isBlank(*s))
        ++s;
    while (e > s && isBlank(e[-1]))
        --e;
    negative = false;
    // One sign is taken, and blanks after it are not skipped, so "- 5" later fails on the blank.
    if (s < e && (*s == '-' || *s == '+')) {
        negative = *s == '-';
        ++s;
    }
    return s < e;
}

// Reads the digits of [s, e) in `base` (0: from the prefix); false on any
// stray character or on overflow beyond `max`.
bool readMagnitude(const char *s, const char *e, int base, vuint64 max, vuint64 *out) noexcept
{
    // The longer prefixes are tested before the bare zero, which would otherwise claim them as
    // octal. "0x1F" gives 31, "0b101" gives 5 and "017" gives 15, while a lone "0" is too short
    // for a prefix and is read as decimal.
    if (base == 0) {
        if (e - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            base = 16;
            s += 2;
        } else if (e - s >= 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
            base = 2;
            s += 2;
        } else if (e - s >= 2 && s[0] == '0') {
            base = 8;
            ++s;
        } else {
            base = 10;
        }
    } else if (base == 16 && e - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // An explicit base 16 also tolerates its prefix. No other explicit base does: in base 2,
        // the b of "0b1" is digit 11 and is refused.
        s += 2;
    }
    // Also refuses a prefix with no digits after it, such as "0x".
    if (base < 2 || base > 36 || s >= e)
        return false;
    vuint64 value = 0;
    for (; s < e; ++s) {
        const char c = *s;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        else
            return false;
        if (digit >= base)
            return false;
        // Tests before multiplying, so value never passes max or wraps. With max 255, base 10 and
        // value 25, digit 5 gives 250 / 10 = 25 and is accepted; digit 6 gives 249 / 10 = 24 and
        // is refused. max must be at least base - 1, or the subtraction itself would wrap.
        if (value > (max - vuint64(digit)) / vuint64(base))
            return false;
        value = value * vuint64(base) + vuint64(digit);
    }
    *out = value;
    return true;
}

} // namespace

bool parseSigned(const char *s, vsizetype n, int base, vint64 min, vint64 max, vint64 *out) noexcept
{
    const char *e = s + n;
    bool negative;
    if (!s || !prepare(s, e, negative))
        return false;
    if (*s == '-' || *s == '+')
        return false;
    // The magnitude of min is one more than that of max, and negating min directly would overflow
    // for the 64-bit minimum. For -32768 this computes 32767 + 1 = 32768, so "-32768" passes and
    // "32768" does not. Once read, the magnitude is negated in unsigned arithmetic for the same
    // reason.
    const vuint64 limit = negative ? vuint64(-(min + 1)) + 1 : vuint64(max);
    vuint64 magnitude;
    if (!readMagnitude(s, e, base, limit, &magnitude))
        return false;
    *out = negative ? vint64(0 - magnitude) : vint64(magnitude);
    return true;
}

// Any minus sign is refused, even in "-0"; a single plus is accepted. On failure *out is left as
// it was.
bool parseUnsigned(const char *s, vsizetype n, int base, vuint64 max, vuint64 *out) noexcept
{
    const char *e = s + n;
    bool negative;
    if (!s || !prepare(s, e, negative) || negative)
        return false;
    if (*s == '-' || *s == '+')
        return false;
    return readMagnitude(s, e, base, max, out);
}

bool parseDouble(const char *s, vsizetype n, double *out) noexcept
{
    const char *e = s + n;
    bool negative;
    if (!s || !prepare(s, e, negative))
        return false;
    // std::from_chars takes a minus sign of its own, so without this test "--1" would be read as
    // 1.
    if (*s == '-' || *s == '+')
        return false;
    double value = 0;
    // The sign was removed beforehand because from_chars does not accept a leading plus. Negating
    // afterwards also keeps the sign of "-0".
    const auto result = std::from_chars(s, e, value, std::chars_format::general);
    // The whole text must be used up: "1.5x" stops at the x and fails. A value out of double's
    // range comes back as an error code and fails too.
    if (result.ec != std::errc() || result.ptr != e)
        return false;
    *out = negative ? -value : value;
    return true;
}

// buf must hold 80 characters. The longest result is a minus sign and 64 binary digits, 65 in all,
// so to_chars cannot run out of room and its error code is not checked. No terminator is written;
// the returned length marks the end.
int formatInteger(char *buf, long long n, int base) noexcept
{
    // An unusable base falls back to decimal, where the parsing functions fail instead. Base 0
    // therefore means 10 here.
    if (base < 2 || base > 36)
        base = 10;
    const auto r = std::to_chars(buf, buf + 80, n, base);
    return int(r.ptr - buf);
}

int formatInteger(char *buf, unsigned long long n, int base) noexcept
{
    if (base < 2 || base > 36)
        base = 10;
    const auto r = std::to_chars(buf, buf + 80, n, base);
    return int(r.ptr - buf);
}

std::string formatDouble(double n, char format, int precision)
{
    std::chars_format fmt;
    bool upper = false;
    switch (format) {
    case 'f':
    case 'F':
        fmt = std::chars_format::fixed;
        upper = format == 'F';
        break;
    case 'e':
    case 'E':
        fmt = std::chars_format::scientific;
        upper = format == 'E';
        break;
    case 'G':
        fmt = std::chars_format::general;
        upper = true;
        break;
    // Every letter not listed above, 'g' included, gets the general form in lower case.
    default:
        fmt = std::chars_format::general;
        break;
    }
    // Compared before negative precisions are replaced by 6, so the caller's original value
    // decides.
    const bool shortest = precision == VString::FloatingPointShortest;
    if (precision < 0)
        precision = 6;
    // The buffer grows from 64 to 256 to 1024 and so on until the text fits. 1e308 in fixed form
    // with 6 decimals needs 309 + 1 + 6 = 316 characters and so succeeds at 1024. Each attempt
    // starts again from the first character.
    std::string out(64, '\0');
    for (;;) {
        char *first = out.data();
        char *last = first + out.size();
        const std::to_chars_result r = shortest ? std::to_chars(first, last, n, fmt)
                                                : std::to_chars(first, last, n, fmt, precision);
        if (r.ec == std::errc()) {
            out.resize(size_t(r.ptr - first));
            break;
        }
        out.resize(out.size() * 4);
    }
    // Affects the exponent letter and also "inf" and "nan", the only outputs where 'F' differs
    // from 'f'.
    if (upper) {
        for (char &c : out) {
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        }
    }
    return out;
}

} // namespace VyrPrivate

// ---------------------------------------------------------------------------
// Text to number

namespace {

// The units of a view as ASCII bytes (white space trimmed); false if any other
// character remains.
template<class F> auto withAscii(VStringView text, F &&f) noexcept
{
    const VStringView t = text.trimmed();
    char small[128] = {};
    std::string big;
    char *buf = small;
    // Up to 128 units stay on the stack; longer text, which may still be a valid number with many
    // leading zeros, goes to the heap.
    if (t.size() > vsizetype(sizeof small)) {
        big.resize(size_t(t.size()));
        buf = big.data();
    }
    bool ascii = true;
    for (vsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t.utf16()[i];
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        buf[i] = char(c);
    }
    // Non-ASCII text is reported as a null pointer with the size unchanged, so f must test the
    // pointer before reading. The bytes are not terminated.
    return f(ascii ? buf : nullptr, t.size());
}

// The limits of T go to the parser, so "40000" read as a short fails instead of wrapping. Failure
// returns 0, which only ok can tell apart from a parsed zero; ok may be null.
template<class T> T toSigned(VStringView text, bool *ok, int base) noexcept
{
    vint64 v = 0;
    const bool good = withAscii(text, [&](const char *s, vsizetype n) {
        return s && parseSigned(s, n, base, std::numeric_limits<T>::min(),
                                std::numeric_limits<T>::max(), &v);
    });
    if (ok)
        *ok = good;
    return good ? T(v) : T(0);
}

template<class T> T toUnsigned(VStringView text, bool *ok, int base) noexcept
{
    vuint64 v = 0;
    const bool good = withAscii(text, [&](const char *s, vsizetype n) {
        return s && parseUnsigned(s, n, base, std::numeric_limits<T>::max(), &v);
    });
    if (ok)
        *ok = good;
    return good ? T(v) : T(0);
}

} // namespace

short VStringView::toShort(bool *ok, int base) const noexcept
{
    return toSigned<short>(*this, ok, base);
}

ushort VStringView::toUShort(bool *ok, int base) const noexcept
{
    return toUnsigned<ushort>(*this, ok, base);
}

int VStringView::toInt(bool *ok, int base) const noexcept
{
    return toSigned<int>(*this, ok, base);
}

uint VStringView::toUInt(bool *ok, int base) const noexcept
{
    return toUnsigned<uint>(*this, ok, base);
}

// The accepted range follows the platform's long, which is 32 bits on Windows and 64 bits on
// 64-bit Linux.
long VStringView::toLong(bool *ok, int base) const noexcept
{
    return toSigned<long>(*this, ok, base);
}

ulong VStringView::toULong(bool *ok, int base) const noexcept
{
    return toUnsigned<ulong>(*this, ok, base);
}

vint64 VStringView::toLongLong(bool *ok, int base) const noexcept
{
    return toSigned<vint64>(*this, ok, base);
}

vuint64 VStringView::toULongLong(bool *ok, int base) const noexcept
{
    return toUnsigned<vuint64>(*this, ok, base);
}

double VStringView::toDouble(bool *ok) const noexcept
{
    double v = 0;
    const bool good =
        withAscii(*this, [&](const char *s, vsizetype n) { return s && parseDouble(s, n, &v); });
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

float VStringView::toFloat(bool *ok) const noexcept
{
    bool good = false;
    const double v = toDouble(&good);
    // A finite double too large for a float, such as 1e39, counts as a failure, while infinity
    // written as such passes through. Values too small are not refused: 1e-50 becomes 0.
    if (good && std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<float>::max()))
        good = false;
    if (ok)
        *ok = good;
    return good ? float(v) : 0.0f;
}

// ---------------------------------------------------------------------------
// Number to text

namespace {

VString latin1String(const char *s, int n)
{
    return VString::fromLatin1(s, n);
}

} // namespace

// Widening keeps the sign, so number(-255, 16) gives "-ff" and not a two's complement pattern.
VString VString::number(int n, int base)
{
    return number(static_cast<long long>(n), base);
}

VString VString::number(uint n, int base)
{
    return number(static_cast<unsigned long long>(n), base);
}

VString VString::number(long n, int base)
{
    return number(static_cast<long long>(n), base);
}

VString VString::number(ulong n, int base)
{
    return number(static_cast<unsigned long long>(n), base);
}

VString VString::number(long long n, int base)
{
    // The size formatInteger relies on.
    char buf[80];
    return latin1String(buf, formatInteger(buf, n, base));
}

VString VString::number(unsigned long long n, int base)
{
    char buf[80];
    return latin1String(buf, formatInteger(buf, n, base));
}

VString VString::number(double n, char format, int precision)
{
    const std::string s = formatDouble(n, format, precision);
    return latin1String(s.data(), int(s.size()));
}
