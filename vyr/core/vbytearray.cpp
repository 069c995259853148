/*
 * Implements a byte array whose copies share one reference-counted block until one of them is
 * written to. A null d means a null array, while an empty but non-null one usually points at a
 * static empty header. Editing methods call prepareWrite to get writable storage, change the
 * bytes, then call setSize to record the length and restore the terminator. Searches, conversions
 * and codecs read through view() or constData(), and several return *this when nothing would
 * change, which shares the block instead of copying it. Letter case and blanks are judged by ASCII
 * rules, byte by byte.
 */
#include "vyr/core/vbytearray.h"

#include "vyr/core/vhashfunctions.h"
#include "vyr/core/vtextalgorithms_p.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace VyrPrivate;

namespace {

inline char *bytes(VTextBlockHeader *d) noexcept
{
    return static_cast<char *>(d->units());
}

// Keeps a zero byte right after the content, so constData() can be used as a C string. The block
// must be writable and n must not exceed its capacity; the terminator takes one byte beyond that.
inline void setSize(VTextBlockHeader *d, vsizetype n) noexcept
{
    d->size = n;
    bytes(d)[n] = '\0';
}

// Tells whether p lies in the block, so that callers can copy an argument before the block is
// moved or overwritten. The test runs to the capacity, not the size, and includes the terminator
// slot behind it.
inline bool pointsInto(const VTextBlockHeader *d, const void *p) noexcept
{
    if (!d || !p)
        return false;
    const char *begin = static_cast<const char *>(d->units());
    const char *q = static_cast<const char *>(p);
    return q >= begin && q <= begin + d->capacity;
}

// The range '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage return.
inline bool isBlank(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Bytes above 127 pass through unchanged, so UTF-8 sequences are not altered.
inline unsigned char lowerAscii(unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

} // namespace

// ---------------------------------------------------------------------------
// Storage

VByteArray::VByteArray(const char *data, vsizetype n) : d(nullptr)
{
    // A null pointer leaves d null, whatever n says; a non-null pointer with length 0 gives an
    // empty array that is not null. A negative n means the data is zero-terminated and gets
    // measured.
    if (!data)
        return;
    if (n < 0)
        n = vsizetype(std::strlen(data));
    if (n == 0) {
        d = sharedEmptyHeader();
        return;
    }
    d = textBlockAllocate(n, 1);
    std::memcpy(d->units(), data, size_t(n));
    setSize(d, n);
}

VByteArray::VByteArray(vsizetype n, char c) : d(nullptr)
{
    if (n <= 0) {
        d = sharedEmptyHeader();
        return;
    }
    d = textBlockAllocate(n, 1);
    std::memset(d->units(), c, size_t(n));
    setSize(d, n);
}

// The bytes are left unset apart from the terminator, so the caller has to fill all n of them
// before they are read.
VByteArray::VByteArray(Vyr::Initialization, vsizetype n) : d(nullptr)
{
    if (n <= 0) {
        d = sharedEmptyHeader();
        return;
    }
    d = textBlockAllocate(n, 1);
    setSize(d, n);
}

VByteArray &VByteArray::operator=(const VByteArray &other) noexcept
{
    // Assigning between arrays that already share a block, self-assignment included, leaves the
    // count alone. Otherwise the new block gains its reference before the old one is released.
    if (d != other.d) {
        textBlockRef(other.d);
        textBlockDeref(d);
        d = other.d;
    }
    return *this;
}

VByteArray &VByteArray::operator=(const char *str)
{
    return *this = VByteArray(str);
}

void VByteArray::reallocData(vsizetype capacity)
{
    textBlockRealloc(d, capacity, 1);
}

// Makes d writable with room for n bytes. This can replace the block, so pointers taken earlier
// may be stale and the returned one must be used. Callers that change the length call setSize
// afterwards.
char *VByteArray::prepareWrite(vsizetype n)
{
    textBlockPrepareWrite(d, n, 1);
    return bytes(d);
}

void VByteArray::reserve(vsizetype n)
{
    textBlockReserve(d, n, 1);
}

void VByteArray::squeeze()
{
    textBlockSqueeze(d, 1);
}

void VByteArray::clear()
{
    // A null array turns into an empty, non-null one here.
    if (!d || d->isStatic()) {
        d = sharedEmptyHeader();
        return;
    }
    if (d->needsDetach()) {
        // Another copy uses the bytes: start a fresh block of the same capacity.
        const vsizetype cap = d->capacity;
        textBlockDeref(d);
        d = textBlockAllocate(cap, 1);
        return;
    }
    // The block belongs to this array alone, so it is kept and its capacity can be reused.
    setSize(d, 0);
}

void VByteArray::resize(vsizetype n)
{
    textBlockResize(d, n, 1);
}

void VByteArray::resize(vsizetype n, char c)
{
    // The old size has to be read before resizing, since just the bytes from there on are filled
    // with c; shrinking fills nothing.
    const vsizetype old = size();
    resize(n);
    if (n > old)
        std::memset(bytes(d) + old, c, size_t(n - old));
}

VByteArray &VByteArray::fill(char c, vsizetype n)
{
    // A negative n keeps the present size and overwrites what is there.
    if (n >= 0)
        resize(n);
    if (size())
        std::memset(prepareWrite(size()), c, size_t(size()));
    return *this;
}

void VByteArray::truncate(vsizetype pos)
{
    if (pos < size())
        resize(pos);
}

void VByteArray::chop(vsizetype n)
{
    if (n > 0)
        resize(size() - n);
}

void VByteArray::detach()
{
    // The static empty header holds no bytes to change, so sharing it needs no private copy.
    if (d && d->needsDetach() && !(d->isStatic() && d->size == 0))
        reallocData(d->size);
}

char *VByteArray::data()
{
    // With no bytes to write, the static empty block's address is returned instead of allocating.
    // d is not touched, so a null array stays null after the call.
    if (!d || (d->size == 0 && d->needsDetach()))
        return static_cast<char *>(sharedEmptyHeader()->units());
    return prepareWrite(d->size);
}

// ---------------------------------------------------------------------------
// Editing

VByteArray &VByteArray::append(const VByteArray &a)
{
    // With nothing here yet, a's block can be shared instead of copying its bytes. If a is null,
    // this array stays as it was, null or empty.
    if (!d || (d->isStatic() && d->size == 0)) {
        if (!a.isNull())
            *this = a;
        return *this;
    }
    return append(a.constData(), a.size());
}

VByteArray &VByteArray::append(const char *s, vsizetype len)
{
    if (!s)
        return *this;
    if (len < 0)
        len = vsizetype(std::strlen(s));
    // This comes before the length test so that appending "" turns a null array into an empty one;
    // appending a null pointer does not.
    if (!d)
        d = sharedEmptyHeader();
    if (len == 0)
        return *this;
    // Growing may move the block and leave s dangling, as in a.append(a.constData(), 2). The
    // temporary has a block of its own, so the nested call goes straight to the copy.
    if (pointsInto(d, s))
        return append(VByteArray(s, len));
    const vsizetype old = size();
    char *p = prepareWrite(old + len);
    std::memcpy(p + old, s, size_t(len));
    setSize(d, old + len);
    return *this;
}

VByteArray &VByteArray::append(char c)
{
    const vsizetype old = size();
    prepareWrite(old + 1)[old] = c;
    setSize(d, old + 1);
    return *this;
}

VByteArray &VByteArray::append(vsizetype count, char c)
{
    if (count > 0)
        resize(size() + count, c);
    return *this;
}

VByteArray &VByteArray::insert(vsizetype pos, const VByteArray &a)
{
    return insert(pos, a.constData(), a.size());
}

VByteArray &VByteArray::insert(vsizetype pos, const char *s, vsizetype len)
{
    // A negative position counts from the end: -1 on "abc" inserts before 'c'. If it is still
    // negative after that, the call does nothing.
    if (pos < 0)
        pos += size();
    if (pos < 0 || !s)
        return *this;
    if (len < 0)
        len = vsizetype(std::strlen(s));
    if (pointsInto(d, s))
        return insert(pos, VByteArray(s, len));
    // The gap is filled with spaces: inserting "x" at 5 in "abc" gives "abc", two spaces, then
    // "x".
    if (pos > size())
        resize(pos, ' ');
    if (!d)
        d = sharedEmptyHeader();
    if (len == 0)
        return *this;
    const vsizetype cur = size();
    char *p = prepareWrite(cur + len);
    // Source and target overlap when the tail is longer than the insertion, hence memmove.
    // Inserting "XY" at 1 in "abc" shifts "bc" from 1 to 3 before "XY" is copied in.
    std::memmove(p + pos + len, p + pos, size_t(cur - pos));
    std::memcpy(p + pos, s, size_t(len));
    setSize(d, cur + len);
    return *this;
}

VByteArray &VByteArray::remove(vsizetype pos, vsizetype n)
{
    const vsizetype len = size();
    if (pos < 0)
        pos += len;
    if (pos < 0 || pos >= len || n <= 0)
        return *this;
    // Cutting n to the bytes that remain keeps the length passed to memmove from going negative.
    // Removing 2 at 1 from "abcdef" moves "def" down to 1 and leaves size 4.
    n = std::min(n, len - pos);
    char *p = prepareWrite(len);
    std::memmove(p + pos, p + pos + n, size_t(len - pos - n));
    setSize(d, len - n);
    return *this;
}

// Replaces matches from left to right by assembling a new array from the stretches between them
// and the replacement. An empty search text changes nothing, and without a match the block is
// neither copied nor detached.
VByteArray &VByteArray::replace(std::string_view before, std::string_view after)
{
    if (before.empty() || isEmpty())
        return *this;
    vsizetype first = indexOf(before);
    if (first == -1)
        return *this;
    VByteArray keepBefore, keepAfter;
    if (pointsInto(d, before.data())) {
        keepBefore = VByteArray(before);
        before = keepBefore.view();
    }
    if (pointsInto(d, after.data())) {
        keepAfter = VByteArray(after);
        after = keepAfter.view();
    }
    // This view points into the current block, which stays in place until out is moved over it at
    // the end.
    const std::string_view self = view();
    VByteArray out;
    out.reserve(size());
    size_t start = 0;
    for (size_t i = size_t(first); i != std::string_view::npos; i = self.find(before, start)) {
        out.append(self.data() + start, vsizetype(i - start));
        out.append(after.data(), vsizetype(after.size()));
        // The search resumes behind the match in the source, so replacement text is not searched
        // again: "aa" to "a" turns "aaaa" into "aa".
        start = i + before.size();
    }
    out.append(self.data() + start, vsizetype(self.size() - start));
    // When everything was removed, the reserved block is swapped for the shared empty one, and the
    // result is empty, not null.
    if (out.isEmpty())
        out = VByteArray("", 0);
    *this = std::move(out);
    return *this;
}

VByteArray &VByteArray::replace(char before, char after)
{
    const vsizetype i = indexOf(before);
    if (i == -1)
        return *this;
    // Searching first means that an array without the byte keeps sharing its block.
    char *p = prepareWrite(size());
    std::replace(p + i, p + size(), before, after);
    return *this;
}

VByteArray &VByteArray::replace(vsizetype pos, vsizetype len, std::string_view after)
{
    const vsizetype n = size();
    if (pos < 0)
        pos += n;
    if (pos < 0 || pos > n)
        return *this;
    // An oversized len reaches to the end and a negative one becomes 0, which makes the call a
    // plain insertion. Since pos is at most n, it is still a valid place to insert once the bytes
    // have been removed.
    len = std::clamp<vsizetype>(len, 0, n - pos);
    if (pointsInto(d, after.data())) {
        const VByteArray copy(after);
        return replace(pos, len, copy.view());
    }
    remove(pos, len);
    return insert(pos, after.data(), vsizetype(after.size()));
}

// ---------------------------------------------------------------------------
// Slices and searches

VByteArray VByteArray::mid(vsizetype pos, vsizetype len) const
{
    const vsizetype n = size();
    // Starting beyond the end gives a null array, while starting exactly at the end gives an empty
    // one.
    if (pos > n)
        return VByteArray();
    if (pos < 0) {
        // A negative pos is a start before the first byte, not a count from the end, and len is
        // used up on the way to 0. For "hello", mid(-2, 4) reduces len to 2 and returns "he".
        if (len < 0 || len + pos >= n)
            return *this;
        if (len + pos <= 0)
            return VByteArray("", 0);
        len += pos;
        pos = 0;
    } else if (len < 0 || len > n - pos) {
        len = n - pos;
    }
    if (pos == 0 && len == n)
        return *this;
    return VByteArray(constData() + pos, len);
}

VByteArray VByteArray::left(vsizetype len) const
{
    if (len < 0 || len >= size())
        return *this;
    return VByteArray(constData(), len);
}

VByteArray VByteArray::right(vsizetype len) const
{
    if (len < 0 || len >= size())
        return *this;
    return VByteArray(constData() + size() - len, len);
}

// Out-of-range arguments are clamped instead of rejected: sliced(3, 10) on "hello" gives "lo". pos
// is clamped first because the limit for n depends on it.
VByteArray VByteArray::sliced(vsizetype pos, vsizetype n) const
{
    pos = std::clamp<vsizetype>(pos, 0, size());
    n = std::clamp<vsizetype>(n, 0, size() - pos);
    if (pos == 0 && n == size())
        return *this;
    return VByteArray(constData() + pos, n);
}

bool VByteArray::startsWith(std::string_view s) const noexcept
{
    return view().starts_with(s);
}

bool VByteArray::endsWith(std::string_view s) const noexcept
{
    return view().ends_with(s);
}

vsizetype VByteArray::indexOf(std::string_view s, vsizetype from) const noexcept
{
    // A negative start counts from the end and stops at 0: for 5 bytes, -1 means 4 and -9 means 0.
    // A start equal to the size is still allowed, since an empty text is found there.
    if (from < 0)
        from = std::max<vsizetype>(from + size(), 0);
    if (from > size())
        return -1;
    const size_t i = view().find(s, size_t(from));
    return i == std::string_view::npos ? -1 : vsizetype(i);
}

vsizetype VByteArray::indexOf(char c, vsizetype from) const noexcept
{
    if (from < 0)
        from = std::max<vsizetype>(from + size(), 0);
    // This also returns early for an empty array, so memchr is not called without bytes to look
    // at.
    if (from >= size())
        return -1;
    const void *p = std::memchr(constData() + from, c, size_t(size() - from));
    return p ? vsizetype(static_cast<const char *>(p) - constData()) : -1;
}

vsizetype VByteArray::lastIndexOf(std::string_view s, vsizetype from) const noexcept
{
    const vsizetype n = size();
    // An empty text matches between bytes as well, so the default -1 means the very end, n, and
    // not n - 1.
    if (s.empty())
        return from == -1 ? n : std::min(from < 0 ? from + n : from, n);
    if (from < 0)
        from += n;
    if (from < 0)
        return -1;
    // from limits where a match may begin, not where it ends: in "abab", "ab" searched from 2 is
    // found at 2.
    const size_t i = view().rfind(s, size_t(from));
    return i == std::string_view::npos ? -1 : vsizetype(i);
}

vsizetype VByteArray::lastIndexOf(char c, vsizetype from) const noexcept
{
    const vsizetype n = size();
    if (from < 0)
        from += n;
    // On an empty array from ends up negative, so the loop does not run and the result is -1.
    if (from >= n)
        from = n - 1;
    for (vsizetype i = from; i >= 0; --i) {
        if (constData()[i] == c)
            return i;
    }
    return -1;
}

vsizetype VByteArray::count(std::string_view s) const noexcept
{
    vsizetype n = 0;
    const std::string_view v = view();
    // Moving on by one byte counts overlapping matches: "aa" occurs twice in "aaa". An empty text
    // matches at each position and at the end, giving size + 1, and the break below stops it
    // there.
    for (size_t i = v.find(s); i != std::string_view::npos; i = v.find(s, i + 1)) {
        ++n;
        if (i >= v.size())
            break;
    }
    return n;
}

vsizetype VByteArray::count(char c) const noexcept
{
    return vsizetype(std::count(begin(), end(), c));
}

int VByteArray::compare(std::string_view other, Vyr::CaseSensitivity cs) const noexcept
{
    const std::string_view self = view();
    const size_t n = std::min(self.size(), other.size());
    if (cs == Vyr::CaseSensitive) {
        // memcmp compares bytes as unsigned, so 0x80 sorts after 'z'. It is skipped for length 0,
        // where a pointer may be null.
        const int r = n ? std::memcmp(self.data(), other.data(), n) : 0;
        if (r)
            return r < 0 ? -1 : 1;
    } else {
        for (size_t i = 0; i < n; ++i) {
            const unsigned char a = lowerAscii(static_cast<unsigned char>(self[i]));
            const unsigned char b = lowerAscii(static_cast<unsigned char>(other[i]));
            if (a != b)
                return a < b ? -1 : 1;
        }
    }
    // When the common part is equal, the shorter one sorts first: "abc" comes before "abcd".
    return self.size() < other.size() ? -1 : self.size() > other.size() ? 1 : 0;
}

// Empty parts are kept, so n separators give n + 1 entries: "a,,b" yields "a", "" and "b". An
// empty array yields one entry, itself.
VList<VByteArray> VByteArray::split(char sep) const
{
    VList<VByteArray> list;
    vsizetype start = 0;
    vsizetype end;
    while ((end = indexOf(sep, start)) != -1) {
        list.append(mid(start, end - start));
        start = end + 1;
    }
    list.append(mid(start));
    return list;
}

// ---------------------------------------------------------------------------
// Transformations

VByteArray VByteArray::trimmed() const
{
    vsizetype b = 0, e = size();
    const char *p = constData();
    while (b < e && isBlank(p[b]))
        ++b;
    while (e > b && isBlank(p[e - 1]))
        --e;
    if (b == 0 && e == size())
        return *this;
    return VByteArray(p + b, e - b);
}

// Drops blanks at both ends and turns each inner run of them into one space.
VByteArray VByteArray::simplified() const
{
    const char *p = constData();
    const vsizetype n = size();
    VByteArray out;
    out.reserve(n);
    bool pending = false;
    for (vsizetype i = 0; i < n; ++i) {
        if (isBlank(p[i])) {
            // A run of blanks is remembered, not written. It counts just when output already
            // exists, which drops leading blanks, and a trailing run is dropped because no byte
            // follows to flush it.
            pending = !out.isEmpty();
            continue;
        }
        if (pending) {
            out.append(' ');
            pending = false;
        }
        out.append(p[i]);
    }
    if (out == *this)
        return *this;
    if (out.isEmpty())
        return isNull() ? VByteArray() : VByteArray("", 0);
    return out;
}

VByteArray VByteArray::toLower() const
{
    // The copy shares the block until the first letter to change, when data() asks for writable
    // storage. The loop reads from this array, whose bytes stay as they were; text that needs no
    // change is returned still shared.
    VByteArray out = *this;
    for (vsizetype i = 0; i < size(); ++i) {
        const char c = constData()[i];
        if (c >= 'A' && c <= 'Z')
            out.data()[i] = char(c + 32);
    }
    return out;
}

VByteArray VByteArray::toUpper() const
{
    VByteArray out = *this;
    for (vsizetype i = 0; i < size(); ++i) {
        const char c = constData()[i];
        if (c >= 'a' && c <= 'z')
            out.data()[i] = char(c - 32);
    }
    return out;
}

// Tests for the absence of upper-case letters, so empty arrays and texts such as "123" pass here
// and in isUpper alike.
bool VByteArray::isLower() const noexcept
{
    return std::none_of(begin(), end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool VByteArray::isUpper() const noexcept
{
    return std::none_of(begin(), end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

VByteArray VByteArray::repeated(vsizetype times) const
{
    // A null array stays null, while zero or negative times give an empty one.
    if (isNull())
        return VByteArray();
    if (times <= 0 || isEmpty())
        return VByteArray("", 0);
    if (times == 1)
        return *this;
    VByteArray out(Vyr::Uninitialized, size() * times);
    for (vsizetype k = 0; k < times; ++k)
        std::memcpy(out.data() + k * size(), constData(), size_t(size()));
    return out;
}

// ---------------------------------------------------------------------------
// Numbers

namespace {

// Parses at 64 bits with the limits of T, then narrows. Failure returns 0, so a caller must pass
// ok to tell it from a parsed 0.
template<class T> T toSigned(const VByteArray &b, bool *ok, int base) noexcept
{
    vint64 v = 0;
    const bool good = parseSigned(b.constData(), b.size(), base, std::numeric_limits<T>::min(),
                                  std::numeric_limits<T>::max(), &v);
    if (ok)
        *ok = good;
    return good ? T(v) : T(0);
}

template<class T> T toUnsigned(const VByteArray &b, bool *ok, int base) noexcept
{
    vuint64 v = 0;
    const bool good =
        parseUnsigned(b.constData(), b.size(), base, std::numeric_limits<T>::max(), &v);
    if (ok)
        *ok = good;
    return good ? T(v) : T(0);
}

} // namespace

short VByteArray::toShort(bool *ok, int base) const noexcept
{
    return toSigned<short>(*this, ok, base);
}

ushort VByteArray::toUShort(bool *ok, int base) const noexcept
{
    return toUnsigned<ushort>(*this, ok, base);
}

int VByteArray::toInt(bool *ok, int base) const noexcept
{
    return toSigned<int>(*this, ok, base);
}

uint VByteArray::toUInt(bool *ok, int base) const noexcept
{
    return toUnsigned<uint>(*this, ok, base);
}

long VByteArray::toLong(bool *ok, int base) const noexcept
{
    return toSigned<long>(*this, ok, base);
}

ulong VByteArray::toULong(bool *ok, int base) const noexcept
{
    return toUnsigned<ulong>(*this, ok, base);
}

vint64 VByteArray::toLongLong(bool *ok, int base) const noexcept
{
    return toSigned<vint64>(*this, ok, base);
}

vuint64 VByteArray::toULongLong(bool *ok, int base) const noexcept
{
    return toUnsigned<vuint64>(*this, ok, base);
}

double VByteArray::toDouble(bool *ok) const noexcept
{
    double v = 0;
    const bool good = parseDouble(constData(), size(), &v);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

float VByteArray::toFloat(bool *ok) const noexcept
{
    bool good = false;
    const double v = toDouble(&good);
    // A finite value too large for float is a failure: "1e39" gives false and 0. NaN, for which v
    // == v is false, and the infinities skip this test, since float can hold them.
    if (good && v == v &&
        (v > double(std::numeric_limits<float>::max()) ||
         v < -double(std::numeric_limits<float>::max())) &&
        v != std::numeric_limits<double>::infinity() &&
        v != -std::numeric_limits<double>::infinity())
        good = false;
    if (ok)
        *ok = good;
    return good ? float(v) : 0.0f;
}

// The narrower overloads widen to the 64-bit type of the same signedness, which keeps the value,
// and share its formatting.
VByteArray VByteArray::number(int n, int base)
{
    return number(static_cast<long long>(n), base);
}

VByteArray VByteArray::number(uint n, int base)
{
    return number(static_cast<unsigned long long>(n), base);
}

VByteArray VByteArray::number(long n, int base)
{
    return number(static_cast<long long>(n), base);
}

VByteArray VByteArray::number(ulong n, int base)
{
    return number(static_cast<unsigned long long>(n), base);
}

VByteArray VByteArray::number(long long n, int base)
{
    // Base 2 is the longest case, with 64 digits and a sign, which fits in 80 bytes.
    char buf[80];
    return VByteArray(buf, formatInteger(buf, n, base));
}

VByteArray VByteArray::number(unsigned long long n, int base)
{
    char buf[80];
    return VByteArray(buf, formatInteger(buf, n, base));
}

VByteArray VByteArray::number(double n, char format, int precision)
{
    const std::string s = formatDouble(n, format, precision);
    return VByteArray(s.data(), vsizetype(s.size()));
}

// ---------------------------------------------------------------------------
// Encodings

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Returns -1 for anything but a hex digit, which the decoders use to skip or pass on such bytes.
int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Accepts '-' and '_' as well as '+' and '/', so the decoder reads the standard and the URL-safe
// alphabet alike.
int base64Value(char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

} // namespace

VByteArray VByteArray::toHex(char separator) const
{
    const vsizetype n = size();
    if (n == 0)
        return VByteArray("", 0);
    const vsizetype width = separator ? 3 : 2;
    // A separator stands between bytes but not after the last: 3 bytes need 3 * 3 - 1 = 8
    // characters with one and 6 without.
    VByteArray out(Vyr::Uninitialized, n * width - (separator ? 1 : 0));
    char *o = out.data();
    for (vsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(constData()[i]);
        if (separator && i)
            *o++ = separator;
        *o++ = hexDigits[c >> 4];
        *o++ = hexDigits[c & 15];
    }
    return out;
}

VByteArray VByteArray::fromHex(const VByteArray &hex)
{
    VByteArray out;
    out.reserve(hex.size() / 2);
    // Holds the first digit of a pair, or -1 between pairs. Other characters are skipped even
    // inside a pair, and an odd last digit is dropped: "4 1 5" decodes to the one byte 0x41.
    int high = -1;
    for (char c : hex) {
        const int v = hexValue(c);
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.append(char((high << 4) | v));
            high = -1;
        }
    }
    if (out.isNull())
        out = VByteArray("", 0);
    return out;
}

VByteArray VByteArray::toBase64() const
{
    const vsizetype n = size();
    VByteArray out;
    // Each started group of 3 bytes takes 4 characters, so 4 bytes need 8.
    out.reserve((n + 2) / 3 * 4);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(constData());
    vsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form 24 bits that are read out in four groups of six, highest first: "Man"
        // becomes 0x4D616E and then "TWFu".
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        out.append(base64Alphabet[v >> 18]);
        out.append(base64Alphabet[(v >> 12) & 63]);
        out.append(base64Alphabet[(v >> 6) & 63]);
        out.append(base64Alphabet[v & 63]);
    }
    if (n - i == 1) {
        // One byte fills two characters, with the missing low bits zero, and "==" completes the
        // group: "M" gives "TQ==".
        const unsigned v = unsigned(p[i]) << 16;
        out.append(base64Alphabet[v >> 18]);
        out.append(base64Alphabet[(v >> 12) & 63]);
        out.append("==");
    } else if (n - i == 2) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8);
        out.append(base64Alphabet[v >> 18]);
        out.append(base64Alphabet[(v >> 12) & 63]);
        out.append(base64Alphabet[(v >> 6) & 63]);
        out.append('=');
    }
    if (out.isNull())
        out = VByteArray("", 0);
    return out;
}

VByteArray VByteArray::fromBase64(const VByteArray &base64)
{
    VByteArray out;
    out.reserve(base64.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : base64) {
        const int v = base64Value(c);
        if (v < 0)
            continue; // padding, white space and stray characters
        // Collects six bits per character and emits a byte once eight are there. For "TQ==", 19
        // and 16 make 1232 with 12 bits; 1232 >> 4 is 77, 'M', and the 4 bits left over are
        // dropped. Old bits shifted out of the top have already been emitted.
        buffer = (buffer << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    if (out.isNull())
        out = VByteArray("", 0);
    return out;
}

VByteArray VByteArray::toPercentEncoding(const VByteArray &exclude, const VByteArray &include,
                                         char percent) const
{
    VByteArray out;
    out.reserve(size());
    for (char c : *this) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        // include forces encoding of an otherwise plain character, and exclude overrides include.
        // The escape character itself is encoded in either case, since decoding could otherwise
        // mistake it for an escape.
        const bool keep = (unreserved && !include.contains(c)) || exclude.contains(c);
        if (keep && c != percent) {
            out.append(c);
        } else {
            const unsigned char u = static_cast<unsigned char>(c);
            out.append(percent);
            // The digit table is lower case; subtracting 32 makes its letters upper case, so '/'
            // (0x2F) becomes "%2F".
            out.append(char(hexDigits[u >> 4] - (hexDigits[u >> 4] >= 'a' ? 32 : 0)));
            out.append(char(hexDigits[u & 15] - (hexDigits[u & 15] >= 'a' ? 32 : 0)));
        }
    }
    if (out.isNull() && !isNull())
        out = VByteArray("", 0);
    return out;
}

VByteArray VByteArray::fromPercentEncoding(const VByteArray &input, char percent)
{
    VByteArray out;
    out.reserve(input.size());
    const char *p = input.constData();
    const vsizetype n = input.size();
    for (vsizetype i = 0; i < n; ++i) {
        // An escape needs both digits inside the input: "%41" gives 'A', while "%4" or "%zz" is
        // copied as it stands. The extra step of 2 skips the digits, so decoded bytes are not
        // decoded again.
        if (p[i] == percent && i + 2 < n && hexValue(p[i + 1]) >= 0 && hexValue(p[i + 2]) >= 0) {
            out.append(char((hexValue(p[i + 1]) << 4) | hexValue(p[i + 2])));
            i += 2;
        } else {
            out.append(p[i]);
        }
    }
    if (out.isNull() && !input.isNull())
        out = VByteArray("", 0);
    return out;
}

size_t vHash(const VByteArray &key, size_t seed) noexcept
{
    return vHashBits(key.constData(), size_t(key.size()), seed);
}
