/*
 * Stores, edits, cuts and splits UTF-16 text in reference-counted blocks that copies of a string
 * share. The block functions take the unit size as an argument, and the string methods pass 2. An
 * edit first obtains a block of its own, with enough room, then writes the units, then sets the
 * size along with the zero unit that ends the text. A string without a block is null, while an
 * empty one normally points to a static block; many methods take care to keep the two apart.
 */
#include "vyr/core/vstring.h"

#include "vyr/core/vmappedblock.h"
#include "vyr/core/vtextalgorithms_p.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// The shared block

namespace VyrPrivate {

// The count of -1 stands where heap blocks start with 1. Size and capacity are 0, and the zero
// units after the header serve as the terminator, so an empty text needs no allocation.
constinit VStaticTextBlock<char16_t, 4> sharedEmptyTextBlock = {{-1, 2, 0, 0}, {0, 0, 0, 0}};

void textBlockFree(VTextBlockHeader *d) noexcept
{
    std::free(d);
}

[[noreturn]] static void outOfMemory(vsizetype units)
{
    std::fprintf(stderr, "Out of memory allocating text of %lld units\n",
                 static_cast<long long>(units));
    std::abort();
}

static size_t blockBytes(vsizetype capacity, int unitSize)
{
    // The limit keeps the sum below from overflowing for units of up to 4 bytes: (limit + 1) * 4
    // plus the header still fits vsizetype.
    constexpr vsizetype limit =
        (std::numeric_limits<vsizetype>::max() - vsizetype(sizeof(VTextBlockHeader))) / 4 - 1;
    if (capacity < 0 || capacity > limit)
        outOfMemory(capacity);
    // One unit more than the capacity is allocated for the terminating zero, so 10 units of 2
    // bytes take 22 bytes after the header.
    return sizeof(VTextBlockHeader) + size_t(capacity + 1) * size_t(unitSize);
}

// Large blocks live in their own mappings, and every first touch of a page
// faults: on a busy or virtualised machine filling 64 MiB that way costs more
// than copying it. Large pages take one fault per 2 MiB instead.
static void adviseLargeBlock(void *mem, size_t bytes) noexcept
{
    constexpr size_t threshold = size_t(4) << 20;
    if (bytes >= threshold)
        vAdviseHugePages(mem, bytes);
}

// The block's first `advised` bytes are advised for large pages (all of it
// when `advised` reaches past its end).
static VTextBlockHeader *allocateBlock(vsizetype capacity, int unitSize, size_t advised)
{
    const size_t bytes = blockBytes(capacity, unitSize);
    void *mem = std::malloc(bytes);
    if (!mem)
        outOfMemory(capacity);
    adviseLargeBlock(mem, std::min(bytes, advised));
    VTextBlockHeader *d = new (mem) VTextBlockHeader{{1}, unitSize, 0, capacity};
    // Only the first unit is cleared, which ends the empty text. The rest of the room stays
    // uninitialised until a caller writes it.
    std::memset(d->units(), 0, size_t(unitSize));
    return d;
}

static VTextBlockHeader *reallocateBlock(VTextBlockHeader *d, vsizetype capacity, int unitSize,
                                         size_t advised)
{
    const size_t bytes = blockBytes(capacity, unitSize);
    // The block may move, which is allowed only when nobody else holds a pointer to it. Callers
    // check needsDetach() first. The header moves along with the units, so size and count survive
    // and just the capacity is updated.
    void *mem = std::realloc(d, bytes);
    if (!mem)
        outOfMemory(capacity);
    adviseLargeBlock(mem, std::min(bytes, advised));
    d = static_cast<VTextBlockHeader *>(mem);
    d->capacity = capacity;
    return d;
}

VTextBlockHeader *textBlockAllocate(vsizetype capacity, int unitSize)
{
    return allocateBlock(capacity, unitSize, SIZE_MAX);
}

VTextBlockHeader *textBlockReallocate(VTextBlockHeader *d, vsizetype capacity, int unitSize)
{
    return reallocateBlock(d, capacity, unitSize, SIZE_MAX);
}

vsizetype textBlockGrowCapacity(vsizetype current, vsizetype needed) noexcept
{
    // Growing by half plus 8 keeps repeated small appends from reallocating each time. A capacity
    // of 8 that needs 9 becomes 8 + 4 + 8 = 20, while one that needs 100 gets exactly 100.
    const vsizetype grown = current + current / 2 + 8;
    return std::max(grown, needed);
}

namespace {

inline vsizetype blockSize(const VTextBlockHeader *d) noexcept
{
    return d ? d->size : 0;
}

inline void setBlockSize(VTextBlockHeader *d, vsizetype n, int unitSize) noexcept
{
    d->size = n;
    // The terminator goes to index n, which is inside the block even when n equals the capacity
    // because blockBytes adds a unit. The block must be the caller's own.
    std::memset(static_cast<char *>(d->units()) + size_t(n) * size_t(unitSize), 0,
                size_t(unitSize));
}

// A fresh block for `capacity` units holding the first `keep` units of `d`
// (its first `advised` bytes advised for large pages, as allocateBlock).
VTextBlockHeader *copyBlock(const VTextBlockHeader *d, vsizetype keep, vsizetype capacity,
                            int unitSize, size_t advised = SIZE_MAX)
{
    VTextBlockHeader *x = allocateBlock(capacity, unitSize, advised);
    // With nothing to keep, d may be null and is not read.
    if (keep)
        std::memcpy(x->units(), d->units(), size_t(keep) * size_t(unitSize));
    setBlockSize(x, keep, unitSize);
    return x;
}

} // namespace

void textBlockRealloc(VTextBlockHeader *&d, vsizetype capacity, int unitSize)
{
    // A block of our own is resized in place. Otherwise the units that fit are copied, and the old
    // block is released only afterwards, since that release may free it.
    if (d && !d->needsDetach()) {
        d = textBlockReallocate(d, capacity, unitSize);
        return;
    }
    VTextBlockHeader *x = copyBlock(d, std::min(blockSize(d), capacity), capacity, unitSize);
    textBlockDeref(d);
    d = x;
}

// Afterwards d is an unshared block with room for at least n units and the old text in it. The
// size is not changed: the caller writes the new units and then sets the size, which also places
// the terminator.
void textBlockPrepareWrite(VTextBlockHeader *&d, vsizetype n, int unitSize)
{
    if (d && !d->needsDetach()) {
        if (d->capacity < n)
            d = textBlockReallocate(d, textBlockGrowCapacity(d->capacity, n), unitSize);
        return;
    }
    // Detaching: an exact fit when the size stays, room to grow when it grows.
    // The room is reckoned from the size: reckoned from the shared block's
    // capacity, every copy-and-grow of a shared text would multiply it again.
    const vsizetype size = blockSize(d);
    // Null and static blocks count as having no capacity. A shared block with size 100 and
    // capacity 150 that needs 101 gets max(150, 100 + 50 + 8) = 158, but one that needs 100 gets
    // 100. An n below the size still copies the whole text.
    const vsizetype capacity = d && !d->isStatic() ? d->capacity : 0;
    textBlockRealloc(
        d, n > size ? std::max(capacity, textBlockGrowCapacity(size, n)) : std::max(n, size),
        unitSize);
}

void textBlockReserve(VTextBlockHeader *&d, vsizetype n, int unitSize)
{
    // A null d goes on even when n is 0 and receives a block, so reserving turns a null string
    // into an empty one.
    if (n <= 0 && d)
        return;
    if (d && !d->needsDetach() && d->capacity >= n)
        return;
    // Room reserved ahead of the text is advised for large pages only over
    // what the text holds already: a text that stops short of its room would
    // otherwise hold the whole large page it stopped in, written or not. The
    // room beyond is faulted in a small page at a time as it is written.
    const vsizetype size = blockSize(d);
    const size_t held = blockBytes(size, unitSize);
    // The size is the lower bound for a shared block that already holds more than n: with size 20
    // and n 5 the copy gets room for 20, and no text is lost.
    const vsizetype capacity = std::max(n, size);
    if (d && !d->needsDetach()) {
        d = reallocateBlock(d, capacity, unitSize, held);
        return;
    }
    VTextBlockHeader *x = copyBlock(d, size, capacity, unitSize, held);
    textBlockDeref(d);
    d = x;
}

void textBlockSqueeze(VTextBlockHeader *&d, int unitSize)
{
    if (!d || d->isStatic() || d->capacity == d->size)
        return;
    // An empty text gives up its room and takes the static empty block, so it does not become
    // null.
    if (d->size == 0) {
        textBlockDeref(d);
        d = sharedEmptyHeader();
        return;
    }
    // A shared block stays as it is, because trimming it would need a second block while the other
    // holders keep the first.
    if (!d->needsDetach())
        d = textBlockReallocate(d, d->size, unitSize);
}

// Negative sizes count as 0. Units added by growing are left unset, apart from the terminator, so
// the caller has to fill them. Shrinking an unshared block keeps its capacity for later growth.
void textBlockResize(VTextBlockHeader *&d, vsizetype n, int unitSize)
{
    n = std::max<vsizetype>(n, 0);
    // The test for d lets a null string resized to 0 pass on to the next branch, where it becomes
    // empty instead of null.
    if (n == blockSize(d) && d)
        return;
    if (n == 0) {
        if (!d || d->needsDetach()) {
            textBlockDeref(d);
            d = sharedEmptyHeader();
        } else {
            setBlockSize(d, 0, unitSize);
        }
        return;
    }
    // Preparing a write would copy the whole shared text first. Cutting 1000 shared units down to
    // 10 this way copies only 10.
    if (n < blockSize(d) && d->needsDetach()) {
        VTextBlockHeader *x = copyBlock(d, n, n, unitSize);
        textBlockDeref(d);
        d = x;
        return;
    }
    textBlockPrepareWrite(d, n, unitSize);
    setBlockSize(d, n, unitSize);
}

} // namespace VyrPrivate

using namespace VyrPrivate;

namespace {

inline char16_t *units(VTextBlockHeader *d) noexcept
{
    return static_cast<char16_t *>(d->units());
}

// Needs an unshared block whose capacity is at least n, since it writes the terminator at index n.
inline void setSize(VTextBlockHeader *d, vsizetype n) noexcept
{
    d->size = n;
    units(d)[n] = 0;
}

// True when `p` points into the units of `d` (so a source would move with it).
inline bool pointsInto(const VTextBlockHeader *d, const void *p) noexcept
{
    if (!d || !p)
        return false;
    const char16_t *begin = static_cast<const char16_t *>(d->units());
    const char16_t *q = static_cast<const char16_t *>(p);
    // The range covers the spare room and includes its end, so a view that starts at the
    // terminator also counts as inside.
    return q >= begin && q <= begin + d->capacity;
}

} // namespace

VString vStaticString(const VTextBlockHeader *block) noexcept
{
    return VString::fromBlock(const_cast<VTextBlockHeader *>(block));
}

// ---------------------------------------------------------------------------
// Storage

void VString::reallocData(vsizetype capacity)
{
    textBlockRealloc(d, capacity, 2);
}

char16_t *VString::prepareWrite(vsizetype n)
{
    textBlockPrepareWrite(d, n, 2);
    return units(d);
}

void VString::reserve(vsizetype n)
{
    textBlockReserve(d, n, 2);
}

void VString::squeeze()
{
    textBlockSqueeze(d, 2);
}

void VString::resize(vsizetype n)
{
    textBlockResize(d, n, 2);
}

void VString::resize(vsizetype n, VChar fill)
{
    const vsizetype old = size();
    resize(n);
    // Growing has gone through textBlockPrepareWrite, so the block is unshared and the new units
    // can be written directly.
    if (n > old)
        std::fill(units(d) + old, units(d) + n, fill.unicode());
}

VString &VString::fill(VChar c, vsizetype n)
{
    // A negative n keeps the present length and only overwrites the units.
    if (n >= 0)
        resize(n);
    if (size()) {
        char16_t *p = prepareWrite(size());
        std::fill(p, p + size(), c.unicode());
    }
    return *this;
}

void VString::truncate(vsizetype pos)
{
    // A negative position empties the text, because resize() takes it as 0. The same holds for
    // chop() with more units than there are.
    if (pos < size())
        resize(pos);
}

void VString::chop(vsizetype n)
{
    if (n > 0)
        resize(size() - n);
}

void VString::detach()
{
    // Null strings and the static empty block are left alone: they have no units to change, so a
    // block of their own would be wasted.
    if (d && d->needsDetach() && !(d->isStatic() && d->size == 0))
        reallocData(d->size);
}

VChar *VString::data()
{
    // With no units to write, the caller gets the address of the static terminator and nothing is
    // allocated. It must not be written through, as other empty strings use it too.
    if (!d || (d->size == 0 && d->needsDetach()))
        return static_cast<VChar *>(sharedEmptyHeader()->units());
    prepareWrite(d->size);
    return static_cast<VChar *>(d->units());
}

// ---------------------------------------------------------------------------
// Construction and assignment

VString::VString(const char *utf8) : d(nullptr)
{
    if (utf8)
        *this = fromUtf8(utf8, vsizetype(std::strlen(utf8)));
}

VString::VString(const char16_t *utf16, vsizetype n) : d(nullptr)
{
    if (!utf16)
        return;
    // A negative length means that the text runs up to its first zero unit.
    if (n < 0)
        n = vsizetype(std::char_traits<char16_t>::length(utf16));
    *this = VString(VStringView(utf16, n));
}

VString::VString(const VChar *unicode, vsizetype n)
    : VString(reinterpret_cast<const char16_t *>(unicode), n)
{}

VString::VString(VChar c) : d(textBlockAllocate(1, 2))
{
    units(d)[0] = c.unicode();
    setSize(d, 1);
}

VString::VString(vsizetype n, VChar c) : d(nullptr)
{
    if (n <= 0) {
        d = sharedEmptyHeader();
        return;
    }
    d = textBlockAllocate(n, 2);
    std::fill(units(d), units(d) + n, c.unicode());
    setSize(d, n);
}

VString::VString(Vyr::Initialization, vsizetype n) : d(nullptr)
{
    if (n <= 0) {
        d = sharedEmptyHeader();
        return;
    }
    d = textBlockAllocate(n, 2);
    // The units are still unset here. Whoever uses this constructor must write all n of them
    // before the text is read.
    setSize(d, n);
}

VString::VString(VStringView v) : d(nullptr)
{
    // A null view gives a null string, and an empty but non-null view an empty one.
    if (v.isNull())
        return;
    if (v.isEmpty()) {
        d = sharedEmptyHeader();
        return;
    }
    d = textBlockAllocate(v.size(), 2);
    std::memcpy(d->units(), v.utf16(), size_t(v.size()) * sizeof(char16_t));
    setSize(d, v.size());
}

VString::VString(VLatin1StringView latin1) : d(nullptr)
{
    *this = fromLatin1(latin1.data(), latin1.size());
}

VString::VString(const VByteArray &utf8) : d(nullptr)
{
    *this = fromUtf8(utf8);
}

VString &VString::operator=(const VString &other) noexcept
{
    // Strings that already share a block, self-assignment included, need no change of the count.
    if (d != other.d) {
        textBlockRef(other.d);
        textBlockDeref(d);
        d = other.d;
    }
    return *this;
}

VString &VString::operator=(VChar c)
{
    return *this = VString(c);
}

VString &VString::operator=(VLatin1StringView latin1)
{
    return *this = VString(latin1);
}

VString &VString::operator=(const char *utf8)
{
    return *this = VString(utf8);
}

VString VString::fromUtf16(const char16_t *utf16, vsizetype n)
{
    return VString(utf16, n);
}

VString VString::fromUcs4(const char32_t *ucs4, vsizetype n)
{
    if (!ucs4)
        return VString();
    if (n < 0)
        n = vsizetype(std::char_traits<char32_t>::length(ucs4));
    VString s;
    // Reserving also gives the string a block, so n = 0 with a non-null pointer yields an empty
    // text, not a null one. Surrogate pairs can exceed the n units, and append() then grows the
    // block.
    s.reserve(n);
    for (vsizetype i = 0; i < n; ++i) {
        char32_t c = ucs4[i];
        // Values beyond Unicode and lone surrogates become U+FFFD. A value such as 0x1F600 is
        // stored as the pair D83D DE00.
        if (c > 0x10ffff || VChar::isSurrogate(c))
            c = 0xfffd;
        if (VChar::requiresSurrogates(c)) {
            s.append(VChar(VChar::highSurrogate(c)));
            s.append(VChar(VChar::lowSurrogate(c)));
        } else {
            s.append(VChar(char16_t(c)));
        }
    }
    return s;
}

VList<uint> VString::toUcs4() const
{
    VList<uint> out;
    out.reserve(size());
    const char16_t *p = utf16();
    const vsizetype n = size();
    for (vsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // Only a high unit directly followed by a low one is joined. An unpaired surrogate falls
        // to the other branch and is passed on as its own value.
        if (VChar::isHighSurrogate(c) && i + 1 < n && VChar::isLowSurrogate(p[i + 1])) {
            out.append(uint(VChar::surrogateToUcs4(c, p[i + 1])));
            ++i;
        } else {
            out.append(uint(c));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Editing

VString &VString::append(const VString &s)
{
    // With no text here yet, the block of s is shared instead of copied. An empty block of our own
    // does not take this path, so room reserved earlier is kept.
    if (!d || (d->isStatic() && d->size == 0)) {
        if (!s.isNull())
            *this = s;
        return *this;
    }
    return append(VStringView(s));
}

namespace {

// Copies 1..8 units with a few word moves (the two halves may overlap).
inline void copyFewUnits(char16_t *to, const char16_t *from, vsizetype n) noexcept
{
    // Needs n of at least 1, as the last branch copies one unit regardless. For n = 6 the head
    // covers units 0 to 3 and the tail 2 to 5; the overlap is written twice with the same values.
    if (n >= 4) {
        vuint64 head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 4, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 4, &tail, 8);
    } else if (n >= 2) {
        vuint32 head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 2, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 2, &tail, 4);
    } else {
        *to = *from;
    }
}

// The part of append that needs a new or bigger block of our own.
[[gnu::noinline]] void appendGrowing(VTextBlockHeader *&d, const char16_t *src, vsizetype n)
{
    if (pointsInto(d, src)) {
        // The source moves with the block: append a copy.
        const std::u16string copy(src, size_t(n));
        appendGrowing(d, copy.data(), n);
        return;
    }
    // The size can be read without a null test because append() has already replaced a missing
    // block with the static empty one.
    const vsizetype old = d->size;
    textBlockPrepareWrite(d, old + n, 2);
    std::memcpy(units(d) + old, src, size_t(n) * sizeof(char16_t));
    setSize(d, old + n);
}

} // namespace

VString &VString::append(VStringView s)
{
    if (s.isNull())
        return *this;
    // Done before the test for an empty source, so that appending an empty, non-null text turns a
    // null string into an empty one.
    if (!d)
        d = sharedEmptyHeader();
    const vsizetype n = s.size();
    if (n == 0)
        return *this;
    const vsizetype old = d->size;
    // Room in a block of our own: the source cannot move, even when it is a
    // part of this string.
    if (d->capacity - old >= n && !d->needsDetach()) [[likely]] {
        char16_t *p = units(d) + old;
        if (n <= 8)
            copyFewUnits(p, s.utf16(), n);
        else
            std::memcpy(p, s.utf16(), size_t(n) * sizeof(char16_t));
        setSize(d, old + n);
        return *this;
    }
    appendGrowing(d, s.utf16(), n);
    return *this;
}

VString &VString::append(VLatin1StringView s)
{
    if (s.isNull())
        return *this;
    if (!d)
        d = sharedEmptyHeader();
    if (s.isEmpty())
        return *this;
    const vsizetype old = size();
    char16_t *p = prepareWrite(old + s.size()) + old;
    // Reading the bytes as unsigned keeps 0xE9 as the unit 0x00E9. A signed char would be extended
    // to 0xFFE9.
    const unsigned char *q = reinterpret_cast<const unsigned char *>(s.data());
    for (vsizetype i = 0; i < s.size(); ++i)
        p[i] = q[i];
    setSize(d, old + s.size());
    return *this;
}

VString &VString::append(VChar c)
{
    const vsizetype old = size();
    if (d && d->capacity > old && !d->needsDetach()) {
        units(d)[old] = c.unicode();
        setSize(d, old + 1);
        return *this;
    }
    prepareWrite(old + 1)[old] = c.unicode();
    setSize(d, old + 1);
    return *this;
}

VString &VString::append(const char *utf8)
{
    if (!utf8)
        return *this;
    const VLatin1StringView bytes(utf8);
    // ASCII bytes mean the same in Latin-1 and UTF-8, so they can be widened directly without
    // building a decoded string.
    if (isAscii(bytes.data(), bytes.size()))
        return append(bytes);
    return append(fromUtf8(bytes.data(), bytes.size()));
}

VString &VString::insert(vsizetype pos, VStringView s)
{
    // A negative position counts from the end: -2 in a text of 5 units means 3. If it is still
    // negative after that, nothing is inserted.
    if (pos < 0)
        pos += size();
    if (pos < 0 || s.isNull())
        return *this;
    // An empty text moves nothing (and its copy may be the shared empty
    // block this string is too).
    if (!s.isEmpty() && pointsInto(d, s.utf16()))
        return insert(pos, VString(s));
    const vsizetype old = size();
    // A position past the end is reached by padding with blanks, so inserting at 5 into 3 units
    // first adds two of them.
    if (pos > old)
        resize(pos, VChar(u' '));
    if (s.isEmpty()) {
        if (!d)
            d = sharedEmptyHeader();
        return *this;
    }
    const vsizetype cur = size();
    char16_t *p = prepareWrite(cur + s.size());
    // The tail moves before the new units are written over its old place. Both ranges can overlap,
    // hence memmove: inserting 2 units at 1 into "abcd" moves "bcd" from 1 to 3.
    std::memmove(p + pos + s.size(), p + pos, size_t(cur - pos) * sizeof(char16_t));
    std::memcpy(p + pos, s.utf16(), size_t(s.size()) * sizeof(char16_t));
    setSize(d, cur + s.size());
    return *this;
}

VString &VString::insert(vsizetype pos, VLatin1StringView s)
{
    const WidenedLatin1 wide(s);
    return insert(pos, wide.view());
}

VString &VString::insert(vsizetype pos, const char *utf8)
{
    if (!utf8)
        return *this;
    return insert(pos, VStringView(fromUtf8(utf8)));
}

VString &VString::remove(vsizetype pos, vsizetype n)
{
    const vsizetype len = size();
    if (pos < 0)
        pos += len;
    if (pos < 0 || pos >= len || n <= 0)
        return *this;
    // Limiting n to what follows pos also keeps the later index sums within the text, however
    // large an n was passed.
    n = std::min(n, len - pos);
    // A shared text is built anew from the two kept parts instead of being copied whole and then
    // shifted. With 10 units, pos 2 and n 3, it copies 2 units and then 5 into a block of 7.
    if (d->needsDetach()) {
        const vsizetype rest = len - n;
        VTextBlockHeader *x = rest ? textBlockAllocate(rest, 2) : sharedEmptyHeader();
        if (rest) {
            std::memcpy(x->units(), d->units(), size_t(pos) * sizeof(char16_t));
            std::memcpy(units(x) + pos, units(d) + pos + n,
                        size_t(len - pos - n) * sizeof(char16_t));
            setSize(x, rest);
        }
        textBlockDeref(d);
        d = x;
        return *this;
    }
    char16_t *p = units(d);
    std::memmove(p + pos, p + pos + n, size_t(len - pos - n) * sizeof(char16_t));
    setSize(d, len - n);
    return *this;
}

VString &VString::remove(VChar c, Vyr::CaseSensitivity cs)
{
    // Looking first means that a shared text without the character is not detached.
    if (indexOf(c, 0, cs) == -1)
        return *this;
    const char16_t u = cs == Vyr::CaseSensitive ? c.unicode() : foldUnit(c.unicode());
    return removeIf([&](VChar x) {
        return (cs == Vyr::CaseSensitive ? x.unicode() : foldUnit(x.unicode())) == u;
    });
}

VString &VString::remove(VStringView s, Vyr::CaseSensitivity cs)
{
    return replace(s, VStringView(u"", vsizetype(0)), cs);
}

VString &VString::remove(VLatin1StringView s, Vyr::CaseSensitivity cs)
{
    const WidenedLatin1 wide(s);
    return remove(wide.view(), cs);
}

VString &VString::remove(const char *utf8, Vyr::CaseSensitivity cs)
{
    if (!utf8)
        return *this;
    return remove(VStringView(fromUtf8(utf8)), cs);
}

VString &VString::replace(vsizetype pos, vsizetype n, VStringView after)
{
    const vsizetype len = size();
    if (pos < 0)
        pos += len;
    if (pos < 0 || pos > len)
        return *this;
    // A negative n becomes 0, which makes the call a plain insertion at pos; pos may equal the
    // length.
    n = std::clamp<vsizetype>(n, 0, len - pos);
    // This has to come before the removal, which would shift or free the units that the view
    // refers to.
    if (!after.isEmpty() && pointsInto(d, after.utf16()))
        return replace(pos, n, VStringView(VString(after)));
    if (n == after.size()) {
        if (n) {
            char16_t *p = prepareWrite(len);
            std::memcpy(p + pos, after.utf16(), size_t(n) * sizeof(char16_t));
        }
        return *this;
    }
    // The removal leaves at least pos units, so insert() adds no padding.
    remove(pos, n);
    return insert(pos, after);
}

VString &VString::replace(VChar before, VChar after, Vyr::CaseSensitivity cs)
{
    vsizetype i = indexOf(before, 0, cs);
    if (i == -1)
        return *this;
    char16_t *p = prepareWrite(size());
    const vsizetype n = size();
    const char16_t b = cs == Vyr::CaseSensitive ? before.unicode() : foldUnit(before.unicode());
    for (; i < n; ++i) {
        if ((cs == Vyr::CaseSensitive ? p[i] : foldUnit(p[i])) == b)
            p[i] = after.unicode();
    }
    return *this;
}

VString &VString::replace(VStringView before, VStringView after, Vyr::CaseSensitivity cs)
{
    if (before.isEmpty() || isEmpty())
        return *this;
    vsizetype first = indexOf(before, 0, cs);
    if (first == -1)
        return *this;
    // Keep the arguments alive and in place while this string changes.
    VString beforeCopy, afterCopy;
    if (pointsInto(d, before.utf16())) {
        beforeCopy = VString(before);
        before = beforeCopy;
    }
    if (pointsInto(d, after.utf16())) {
        afterCopy = VString(after);
        after = afterCopy;
    }
    const VStringView self = *this;
    // With equal lengths nothing shifts, so all hits are collected first and then overwritten.
    // Searching after prepareWrite() would be wrong, as the text may have moved away from self.
    if (before.size() == after.size()) {
        std::vector<vsizetype> hits;
        for (vsizetype i = first; i != -1; i = self.indexOf(before, i + before.size(), cs))
            hits.push_back(i);
        char16_t *p = prepareWrite(size());
        for (vsizetype i : hits)
            std::memcpy(p + i, after.utf16(), size_t(after.size()) * sizeof(char16_t));
        return *this;
    }
    VString result;
    // Room for one replacement's growth is reserved, and further ones rely on append() to grow.
    // Hits do not overlap, because the search resumes behind the last one: "aaaa" with "aa"
    // replaced by "b" gives "bb".
    result.reserve(size() + (after.size() > before.size() ? after.size() - before.size() : 0));
    vsizetype start = 0;
    for (vsizetype i = first; i != -1; i = self.indexOf(before, start, cs)) {
        result.append(self.sliced(start, i - start));
        result.append(after);
        start = i + before.size();
    }
    result.append(self.sliced(start));
    // When everything was replaced by nothing, the static empty block takes the place of the
    // reserved room.
    if (result.isEmpty())
        result = VString(VStringView(u"", vsizetype(0)));
    *this = std::move(result);
    return *this;
}

VString &VString::replace(VLatin1StringView before, VLatin1StringView after,
                          Vyr::CaseSensitivity cs)
{
    const WidenedLatin1 b(before);
    const WidenedLatin1 a(after);
    return replace(b.view(), a.view(), cs);
}

VString &VString::replace(VLatin1StringView before, VStringView after, Vyr::CaseSensitivity cs)
{
    const WidenedLatin1 b(before);
    return replace(b.view(), after, cs);
}

// ---------------------------------------------------------------------------
// Slices

VString VString::mid(vsizetype pos, vsizetype n) const
{
    const vsizetype len = size();
    if (pos > len)
        return VString();
    const VStringView part = view().mid(pos, n);
    // A part as long as the text is the text itself, so the block is shared and nothing is copied.
    // The other slicing methods use the same shortcut.
    if (part.size() == len)
        return *this;
    return VString(part);
}

VString VString::left(vsizetype n) const
{
    // A negative or too large n means the whole text. right() follows the same rule.
    if (n < 0 || n >= size())
        return *this;
    return VString(view().left(n));
}

VString VString::right(vsizetype n) const
{
    if (n < 0 || n >= size())
        return *this;
    return VString(view().right(n));
}

VString VString::sliced(vsizetype pos, vsizetype n) const
{
    const VStringView part = view().sliced(pos, n);
    if (part.size() == size())
        return *this;
    return VString(part);
}

VString VString::leftJustified(vsizetype width, VChar fill, bool truncate) const
{
    const vsizetype len = size();
    // Only a truncating call shortens a text that is too long. Shorter ones are filled up, so "ab"
    // with width 5 and "." becomes "ab..." here and "...ab" in rightJustified(), which also
    // truncates at the right end.
    if (len >= width)
        return truncate ? left(width) : *this;
    VString s = *this;
    s.resize(width, fill);
    return s;
}

VString VString::rightJustified(vsizetype width, VChar fill, bool truncate) const
{
    const vsizetype len = size();
    if (len >= width)
        return truncate ? left(width) : *this;
    VString s(width - len, fill);
    s.append(*this);
    return s;
}

VString VString::trimmed() const
{
    const VStringView t = view().trimmed();
    if (t.size() == size())
        return *this;
    return VString(t);
}

VString VString::simplified() const
{
    const char16_t *p = utf16();
    const vsizetype n = size();
    // Nothing to do when there is no leading/trailing space, no run of two,
    // and every space is a plain blank.
    bool clean = n == 0 || (!VChar::isSpace(char32_t(p[0])) && !VChar::isSpace(char32_t(p[n - 1])));
    for (vsizetype i = 0; clean && i < n; ++i) {
        if (VChar::isSpace(char32_t(p[i])) &&
            (p[i] != u' ' || (i + 1 < n && VChar::isSpace(char32_t(p[i + 1])))))
            clean = false;
    }
    if (clean)
        return *this;
    VString out(Vyr::Uninitialized, n);
    char16_t *o = units(out.d);
    vsizetype j = 0;
    bool pendingSpace = false;
    for (vsizetype i = 0; i < n; ++i) {
        if (VChar::isSpace(char32_t(p[i]))) {
            // Blanks before the first kept unit leave this false and vanish. A run at the end sets
            // it, but no unit follows to write the blank. So "  a \t b " becomes "a b", never
            // longer than the n units allocated.
            pendingSpace = j > 0;
            continue;
        }
        if (pendingSpace) {
            o[j++] = u' ';
            pendingSpace = false;
        }
        o[j++] = p[i];
    }
    if (j == 0)
        return VString(VStringView(u"", vsizetype(0)));
    out.resize(j);
    return out;
}

VString VString::repeated(vsizetype times) const
{
    if (isNull())
        return VString();
    // A null text stays null whatever the count, while a count of 0 or less gives an empty one.
    if (times <= 0 || isEmpty())
        return VString(VStringView(u"", vsizetype(0)));
    if (times == 1)
        return *this;
    const vsizetype n = size();
    VString out(Vyr::Uninitialized, n * times);
    char16_t *o = units(out.d);
    for (vsizetype k = 0; k < times; ++k)
        std::memcpy(o + k * n, utf16(), size_t(n) * sizeof(char16_t));
    return out;
}

bool VString::isUpper() const noexcept
{
    // A text that the conversion leaves unchanged passes, so "123" counts as upper and as lower
    // case.
    return toUpper() == *this;
}

bool VString::isLower() const noexcept
{
    return toLower() == *this;
}

// ---------------------------------------------------------------------------
// Split

namespace {

// Cuts the text at each separator in turn: "a,,b" at "," gives "a", "" and "b", or just "a" and
// "b" when empty parts are not kept. The text after the last separator is added behind the loop.
VStringList splitText(const VString &self, VStringView sep, Vyr::SplitBehaviorFlags behavior,
                      Vyr::CaseSensitivity cs)
{
    VStringList list;
    const VStringView text = self;
    vsizetype start = 0, end = 0, extra = 0;
    while ((end = text.indexOf(sep, start + extra, cs)) != -1) {
        if (start != end || behavior == Vyr::KeepEmptyParts)
            list.append(self.sliced(start, end - start));
        start = end + sep.size();
        // An empty separator matches right where the search starts. Starting the next search one
        // unit further on keeps the loop from finding the same place again.
        extra = sep.isEmpty() ? 1 : 0;
    }
    if (start != text.size() || behavior == Vyr::KeepEmptyParts) {
        // When start is still 0, the whole text is the part, and the list entry shares its block.
        if (start == 0 && !self.isNull())
            list.append(self);
        else
            list.append(self.sliced(start));
    }
    return list;
}

} // namespace

VStringList VString::split(VChar sep, Vyr::SplitBehaviorFlags behavior,
                           Vyr::CaseSensitivity cs) const
{
    return splitText(*this, VStringView(&sep, 1), behavior, cs);
}

VStringList VString::split(VStringView sep, Vyr::SplitBehaviorFlags behavior,
                           Vyr::CaseSensitivity cs) const
{
    return splitText(*this, sep, behavior, cs);
}

VStringList VString::split(const VString &sep, Vyr::SplitBehaviorFlags behavior,
                           Vyr::CaseSensitivity cs) const
{
    return splitText(*this, sep, behavior, cs);
}

VStringList VString::split(VLatin1StringView sep, Vyr::SplitBehaviorFlags behavior,
                           Vyr::CaseSensitivity cs) const
{
    const WidenedLatin1 wide(sep);
    return splitText(*this, wide.view(), behavior, cs);
}

VStringList VString::split(const char *utf8sep, Vyr::SplitBehaviorFlags behavior,
                           Vyr::CaseSensitivity cs) const
{
    // The temporary string lives until the call returns, so the view of it stays valid during the
    // split.
    return splitText(*this, VStringView(VString(utf8sep)), behavior, cs);
}
