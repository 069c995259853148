// The JSON reader: one pass over UTF-8 text that checks the grammar and
// builds the values as it goes. It only tells whether the text is well formed;
// vjsondocument.cpp locates the error of a text it refuses.
//
// Where the time goes on small messages is in building values, not in
// reading bytes, so the reader keeps that cheap:
// - members and elements are read onto a per-thread stack, and each object
//   or array then takes its node and items from one block of memory per
//   document, which is freed at once (strings it holds are only released
//   when some are not kept for the life of the process);
// - member names repeat from message to message ("jsonrpc", "id", "params",
//   ...): short ones are kept once per process in blocks that are never freed,
//   so a name costs neither an allocation nor a reference count; so are short
//   string values, which repeat as much ("2.0", method names, document URIs),
//   up to a bound, past which they are shared from a per-thread cache;
// - names and short strings are found with one sixteen-byte read;
// - strings are decoded from UTF-8 (and their escapes) to UTF-16 in one pass,
//   ASCII sixteen bytes at a time.

#include "vyr/core/vjson_p.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtextblock_p.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace VJsonPrivate {

namespace {

constexpr vuint64 ones = 0x0101010101010101ULL;
constexpr vuint64 highBits = 0x8080808080808080ULL;

// Bytes of `w` that are zero get their high bit set (exact for every byte).
inline vuint64 zeroBytes(vuint64 w) noexcept
{
    return ~(((w & ~highBits) + ~highBits) | w) & highBits;
}

// The high bit of every byte of `w` that ends a plain ASCII run in a string:
// '"', '\', a control character or a byte from 0x80.
inline vuint64 specialBytes(vuint64 w) noexcept
{
    const vuint64 quote = zeroBytes(w ^ (ones * '"'));
    const vuint64 backslash = zeroBytes(w ^ (ones * '\\'));
    const vuint64 control = (w - ones * 0x20) & ~w & highBits; // below 0x20 (or >= 0x80)
    return quote | backslash | control | (w & highBits);
}

// The `N` bytes at `s` (N is 4 or 8) as a number, the first the lowest.
template<size_t N> inline vuint64 loadLittleEndian(const char *s) noexcept
{
    using Word = std::conditional_t<N == 8, vuint64, vuint32>;
    Word w;
    std::memcpy(&w, s, N);
    if constexpr (std::endian::native == std::endian::big)
        w = N == 8 ? Word(__builtin_bswap64(w)) : Word(__builtin_bswap32(vuint32(w)));
    return w;
}

#ifdef __SSE2__
// The bits of the sixteen bytes of `bytes` that end a plain ASCII run in a
// string: '"', '\', a control character or a byte from 0x80.
inline unsigned specialMask(__m128i bytes) noexcept
{
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                     _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20))); // signed: 0x80.. too
    return unsigned(_mm_movemask_epi8(special));
}

// The first `len` (below 16) of the sixteen bytes at `s` as the words of a
// text cache (their order in memory, padded with zeros). Read as two words
// and masked: the cache slot's address then waits on fewer steps than with
// the bytes taken out of a vector register.
template<class Words> inline Words shortTextWords(const unsigned char *s, unsigned len) noexcept
{
    Words w;
    w.a = loadLittleEndian<8>(reinterpret_cast<const char *>(s));
    w.b = loadLittleEndian<8>(reinterpret_cast<const char *>(s) + 8);
    const vuint64 all = ~vuint64(0);
    w.a &= len >= 8 ? all : ~(all << (8 * len));
    w.b &= len <= 8 ? 0 : all >> (8 * (16 - len));
    return w;
}
#endif

// ---- Member names and short values kept once per process -------------------

constexpr size_t maxKeptKeyLength = 32;
constexpr size_t maxKeptValueLength = 96;

// Names are kept until there are this many; later new names are decoded per
// message, as every name longer than maxKeptKeyLength is.
constexpr size_t maxKeptKeys = 4096;

// Values are kept until there are this many (at most about 400 KB); later new
// ones are reference-counted strings of their own, shared per thread.
constexpr size_t maxKeptValues = 1024;

// A block that is never freed nor written: copies of its string count nothing.
VString permanentString(const char *ascii, size_t n)
{
    VTextBlockHeader *d = VyrPrivate::textBlockAllocate(vsizetype(n), 2);
    auto *units = static_cast<char16_t *>(d->units());
    for (size_t k = 0; k < n; ++k)
        units[k] = char16_t(static_cast<unsigned char>(ascii[k]));
    units[n] = 0;
    d->size = vsizetype(n);
    d->ref.store(-1, std::memory_order_relaxed);
    return vStaticString(d);
}

class KeptTexts
{
public:
    explicit KeptTexts(size_t limit) : limit(limit) {}

    // The kept string of an ASCII text without escapes; null when the table is full.
    VString get(const char *bytes, size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string key(bytes, n);
        const auto it = table.find(key);
        if (it != table.end())
            return it->second;
        if (table.size() >= limit)
            return VString();
        VString text = permanentString(bytes, n);
        table.emplace(key, text);
        return text;
    }

private:
    const size_t limit;
    std::mutex mutex;
    std::unordered_map<std::string, VString> table;
};

// Never destroyed: their strings live on.
KeptTexts &keptKeys()
{
    static KeptTexts *keys = new KeptTexts(maxKeptKeys);
    return *keys;
}

KeptTexts &keptValues()
{
    static KeptTexts *values = new KeptTexts(maxKeptValues);
    return *values;
}

// Per-thread direct-mapped caches of short ASCII texts without escapes, in
// front of the kept names and values: a lookup there takes a lock. A text
// that is not kept is shared by reference count; a miss replaces the slot.
template<size_t MaxLength, KeptTexts &(*kept)()> class TextCache
{
public:
    static constexpr size_t maxLength = MaxLength;

    // The first and last eight bytes of a text (overlapping when it has
    // fewer than sixteen), or, for up to sixteen, its bytes in order padded
    // with zeros: with the length they tell such a text exactly.
    struct Words
    {
        vuint64 a = 0;
        vuint64 b = 0;
    };

private:
    struct Slot
    {
        VString text;
        Words words;
        vuint8 length = 0;
        char bytes[MaxLength];
    };

public:
    // The text of `n` ASCII bytes (no escapes), 0 < n <= MaxLength.
    const VString &get(const char *bytes, size_t n) { return get(bytes, n, wordsOf(bytes, n)); }

    // The same with the words of the text already at hand.
    [[gnu::always_inline]] const VString &get(const char *bytes, size_t n, Words w)
    {
        const vuint64 h = (w.a * 0x9e3779b97f4a7c15ULL) ^ (w.b * 0xc2b2ae3d27d4eb4fULL) ^ n;
        Slot &slot = slots[size_t(h >> 55) & (slotCount - 1)];
        if (slot.length == n && slot.words.a == w.a && slot.words.b == w.b &&
            (n <= 16 || sameLongText(slot.bytes, bytes, n))) [[likely]]
            return slot.text;
        return fill(slot, bytes, n, w);
    }

public:
    // Whether a text of this cache may be one that is not kept for the life
    // of the process (and so must be released).
    bool mayHoldCountedTexts() const noexcept { return counted; }

private:
    [[gnu::noinline]] const VString &fill(Slot &slot, const char *bytes, size_t n, Words w)
    {
        VString text = kept().get(bytes, n);
        if (text.isNull()) {
            text = VString::fromLatin1(bytes, vsizetype(n));
            counted = true;
        }
        slot.text = std::move(text);
        slot.length = vuint8(n);
        slot.words = w;
        std::memcpy(slot.bytes, bytes, n);
        return slot.text;
    }

    // Whether the `n` bytes (more than sixteen) at `a` and `b` are the same.
    [[gnu::always_inline]] static bool sameLongText(const char *a, const char *b, size_t n) noexcept
    {
#ifdef __SSE2__
        const auto same16 = [](const char *x, const char *y) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(u, v)) == 0xffff;
        };
        for (size_t k = 0; k + 16 < n; k += 16) {
            if (!same16(a + k, b + k))
                return false;
        }
        return same16(a + n - 16, b + n - 16);
#else
        return std::memcmp(a, b, n) == 0;
#endif
    }

    static_assert(MaxLength < 256);
    static constexpr size_t slotCount = 512;
    // Loaded as whole words, never copied byte-wise, whose word-sized reload
    // would stall.
    static Words wordsOf(const char *s, size_t n) noexcept
    {
        Words w;
        if (n > 16) {
            w.a = loadLittleEndian<8>(s);
            w.b = loadLittleEndian<8>(s + n - 8);
        } else if (n >= 8) {
            w.a = loadLittleEndian<8>(s);
            // Bytes 8..n-1 are the last n - 8 of the word ending the text.
            w.b = n == 8 ? 0 : loadLittleEndian<8>(s + n - 8) >> (8 * (16 - n));
        } else if (n >= 4) {
            const vuint64 high = loadLittleEndian<4>(s + n - 4) >> (8 * (8 - n));
            w.a = loadLittleEndian<4>(s) | high << 32;
        } else {
            for (size_t k = 0; k < n; ++k)
                w.a |= vuint64(vuint8(s[k])) << (8 * k);
        }
        return w;
    }
    Slot slots[slotCount];
    bool counted = false;
};

using KeyCache = TextCache<maxKeptKeyLength, keptKeys>;
// Values up to the length of a typical document URI.
using ValueCache = TextCache<maxKeptValueLength, keptValues>;

// ---- The reader -----------------------------------------------------------

// A copy of `kept`, a string kept for the life of the process, made without
// looking at its (never changing) reference count.
inline VString uncountedCopy(const VString &kept) noexcept
{
    static_assert(sizeof(VString) == sizeof(void *));
    VString r;
    std::memcpy(static_cast<void *>(&r), static_cast<const void *>(&kept), sizeof(VString));
    return r;
}

// ---- Blocks kept for reuse -------------------------------------------------

// A thread keeps one freed block of the small size for the next document it
// reads. Plain data, so that it stays usable while the thread's other
// objects are destroyed; the closer below frees it then.
constexpr size_t smallBlockSize = 1024;

struct SpareBlock
{
    void *block = nullptr;
    bool closed = false;
};

thread_local SpareBlock spareBlock;

struct SpareBlockCloser
{
    bool armed = false; // set on use, which sets up the destructor's call at thread exit
    ~SpareBlockCloser()
    {
        spareBlock.closed = true;
        std::free(std::exchange(spareBlock.block, nullptr));
    }
};

thread_local SpareBlockCloser spareBlockCloser;

void *takeSpareBlock() noexcept
{
    return std::exchange(spareBlock.block, nullptr);
}

// Whether the thread keeps `b` (a block with no further chunks).
bool keepSpareBlock(Block *b) noexcept
{
    if (b->size != smallBlockSize || spareBlock.block || spareBlock.closed)
        return false;
    spareBlockCloser.armed = true;
    b->~Block();
    spareBlock.block = b;
    return true;
}

// Items read but not yet placed in their node: the members and elements of
// the objects and arrays being read, innermost last. Raw storage: items are
// moved in and out as plain bytes (a string, a node pointer and a kind), and
// the reader releases what a failed read leaves.
template<class T> class ScratchStack
{
public:
    ScratchStack() = default;
    ScratchStack(const ScratchStack &) = delete;
    ScratchStack &operator=(const ScratchStack &) = delete;
    ~ScratchStack() { std::free(items); }

    size_t size() const noexcept { return top; }
    T &operator[](size_t i) noexcept { return items[i]; }
    T *at(size_t i) noexcept { return items + i; }

    // A new item, constructed from `args`, on top.
    template<class... Args> T &push(Args &&...args)
    {
        if (top == cap)
            grow();
        return *new (items + top++) T(std::forward<Args>(args)...);
    }
    // Forgets the items from `n` up (moved out or released by the caller).
    void drop(size_t n) noexcept { top = n; }
    // Gives back memory grown for a large document.
    void trim() noexcept
    {
        if (top == 0 && cap > keptCapacity) {
            std::free(items);
            items = nullptr;
            cap = 0;
        }
    }

private:
    static constexpr size_t keptCapacity = 4096;
    void grow()
    {
        const size_t c = cap ? cap * 2 : 64;
        void *q = std::realloc(static_cast<void *>(items), c * sizeof(T));
        if (!q)
            std::abort(); // as the text blocks do
        items = static_cast<T *>(q);
        cap = c;
    }

    T *items = nullptr;
    size_t top = 0;
    size_t cap = 0;
};

// Moves `count` items from the scratch stack to their node as plain bytes
// (the stack forgets them): a string or node pointer and a number of eight
// bytes each, a kind of four, copied in the sizes they were stored in, so
// that each load takes its bytes straight from the store still under way.
// Objects are mostly small: a loop beats a call of memcpy.
inline void copyValueBytes(unsigned char *out, const unsigned char *in) noexcept
{
    static_assert(sizeof(VJsonValue) == 16 && sizeof(VJsonValue::Type) == 4);
    std::memcpy(out, in, 8);
    std::memcpy(out + 8, in + 8, 4);
}

inline void moveBytes(VJsonValue *to, const VJsonValue *from, size_t count) noexcept
{
    auto *out = reinterpret_cast<unsigned char *>(to);
    const auto *in = reinterpret_cast<const unsigned char *>(from);
    for (size_t k = 0; k < count; ++k)
        copyValueBytes(out + 16 * k, in + 16 * k);
}

inline void moveBytes(Member *to, const Member *from, size_t count) noexcept
{
    static_assert(sizeof(Member) == 24 && sizeof(VString) == 8);
    auto *out = reinterpret_cast<unsigned char *>(to);
    const auto *in = reinterpret_cast<const unsigned char *>(from);
    for (size_t k = 0; k < count; ++k) {
        std::memcpy(out + 24 * k, in + 24 * k, 8);
        copyValueBytes(out + 24 * k + 8, in + 24 * k + 8);
    }
}

// Releases what `v` holds that the block does not free by itself: its
// strings, and those of the nodes below it in block `b`. `v` is left Null.
void releaseInBlock(const Block *b, VJsonValue &v) noexcept;

void releaseItemsInBlock(const Block *b, Items<VJsonValue> &values) noexcept
{
    for (VJsonValue &v : values)
        releaseInBlock(b, v);
}

void releaseItemsInBlock(const Block *b, Items<Member> &members) noexcept
{
    for (Member &m : members) {
        m.key = VString();
        releaseInBlock(b, m.value);
    }
}

void releaseInBlock(const Block *b, VJsonValue &v) noexcept
{
    switch (v.type()) {
    case VJsonValue::String:
        v = VJsonValue();
        break;
    case VJsonValue::Array:
        if (ArrayData *d = Access::arrayData(v); d && d->block == b)
            releaseItemsInBlock(b, d->values);
        else
            v = VJsonValue();
        break;
    case VJsonValue::Object:
        if (ObjectData *d = Access::objectData(v); d && d->block == b)
            releaseItemsInBlock(b, d->members);
        else
            v = VJsonValue();
        break;
    default:
        break;
    }
    Access::forget(v);
}

class Reader
{
public:
    Reader(KeyCache &keys, ValueCache &values, ScratchStack<Member> &members,
           ScratchStack<VJsonValue> &elements)
        : keys(keys), values(values), members(members), elements(elements)
    {}

    bool document(const char *text, size_t size, VJsonValue &out)
    {
        p = reinterpret_cast<const unsigned char *>(text);
        n = size;
        end = p + n;
        Cursor c = p;
        skipSpace(c);
        c = c == end ? nullptr : value(c, out, 1);
        if (c) {
            skipSpace(c);
            if (c != end)
                c = nullptr;
        }
        if (!c) {
            abandon(out);
            return false;
        }
        if (block) {
            block->ownsStrings =
                ownsStrings || keys.mayHoldCountedTexts() || values.mayHoldCountedTexts();
            block->rootType = out.type();
            block->root = out.isObject() ? static_cast<void *>(Access::objectData(out))
                                         : static_cast<void *>(Access::arrayData(out));
        }
        members.trim();
        elements.trim();
        return true;
    }

private:
    // After a failed read: releases what the scratch stacks and `out` hold
    // and frees the block.
    void abandon(VJsonValue &out) noexcept
    {
        if (block) {
            for (size_t k = 0; k < members.size(); ++k) {
                members[k].key.~VString();
                releaseInBlock(block, members[k].value);
            }
            for (size_t k = 0; k < elements.size(); ++k)
                releaseInBlock(block, elements[k]);
            releaseInBlock(block, out);
            block->ownsStrings = false; // released above
            freeBlock(block);
            block = nullptr;
        } else {
            for (size_t k = 0; k < members.size(); ++k)
                members[k].~Member();
            for (size_t k = 0; k < elements.size(); ++k)
                elements[k].~VJsonValue();
            out = VJsonValue();
        }
        members.drop(0);
        elements.drop(0);
        members.trim();
        elements.trim();
    }

    // The reading position is a pointer passed by value to the functions
    // that are called and returned from them (null when the text is refused),
    // and by reference to those always inlined: so it stays in a register,
    // and each step waits for no store to memory.
    using Cursor = const unsigned char *;

    // Reads the value at `c` < end into `out`, which is Null.
    Cursor value(Cursor c, VJsonValue &out, int depth)
    {
        if (*c == '{')
            return object(c, out, depth);
        if (*c == '[')
            return array(c, out, depth);
        return scalar(c, out) ? c : nullptr;
    }

    // A value that is neither an object nor an array, at `c` < end: read
    // where the members and elements are, without a call of its own.
    [[gnu::always_inline]] bool scalar(Cursor &c, VJsonValue &out)
    {
        switch (*c) {
        case '"':
            return stringValue(c, out);
        case 't':
            return literal(c, "true", 4) && (Access::setBool(out, true), true);
        case 'f':
            return literal(c, "false", 5) && (Access::setBool(out, false), true);
        case 'n':
            return literal(c, "null", 4);
        default: {
            double d = 0;
            if (!number(c, d))
                return false;
            Access::setDouble(out, d);
            return true;
        }
        }
    }

    [[gnu::always_inline]] bool stringValue(Cursor &c, VJsonValue &out)
    {
        VString decoded;
        const VString *s = string(c, decoded);
        if (!s)
            return false;
        if (s == &decoded) {
            ownsStrings = true;
            Access::setString(out, std::move(decoded));
        } else if (!values.mayHoldCountedTexts()) {
            Access::setString(out, uncountedCopy(*s));
        } else {
            Access::setString(out, VString(*s));
        }
        return true;
    }

    // The value of the member (element) on the scratch stack at `at`, which
    // is Null; `c` < end. A nested object or array grows the stacks, so it
    // is read aside and moved in.
    template<class T>
    [[gnu::always_inline]] bool nested(Cursor &c, ScratchStack<T> &stack, size_t at, int depth)
    {
        if (*c == '{' || *c == '[') {
            VJsonValue v;
            c = *c == '{' ? object(c, v, depth) : array(c, v, depth);
            if (!c)
                return false;
            Access::relocate(valueOf(*stack.at(at)), v);
            return true;
        }
        return scalar(c, valueOf(*stack.at(at)));
    }
    static VJsonValue &valueOf(Member &m) noexcept { return m.value; }
    static VJsonValue &valueOf(VJsonValue &v) noexcept { return v; }

    // Members are read onto the scratch stack in key order: each goes to its
    // place as soon as its name is read, while its value is still null and
    // costs nothing to move past, and its value is then read in place. Of
    // equal keys the last is kept. The object's node then takes them, with
    // its items, from the block.
    Cursor object(Cursor c, VJsonValue &out, int depth)
    {
        if (depth > VJsonDocument::MaximumDepth)
            return nullptr;
        ++c; // {
        skipSpace(c);
        if (c != end && *c == '}') {
            out = VJsonValue(VJsonValue::Object);
            return c + 1;
        }
        const size_t base = members.size();
        VString decoded;
        for (;;) {
            skipSpace(c);
            if (c == end || *c != '"')
                return nullptr;
            const VString *key = name(c, decoded);
            if (!key)
                return nullptr;
            skipSpace(c);
            if (c == end || *c != ':')
                return nullptr;
            ++c;
            skipSpace(c);
            if (c == end)
                return nullptr;
            const size_t at = place(base, *key, key == &decoded);
            if (!nested(c, members, at, depth + 1))
                return nullptr;
            skipSpace(c);
            if (c == end)
                return nullptr;
            if (*c == '}') {
                ++c;
                break;
            }
            if (*c != ',')
                return nullptr;
            ++c;
        }
        const size_t count = members.size() - base;
        auto *d = static_cast<ObjectData *>(allocate(sizeof(ObjectData) + count * sizeof(Member)));
        Member *items = reinterpret_cast<Member *>(d + 1);
        moveBytes(items, members.at(base), count);
        members.drop(base);
        new (d) ObjectData;
        d->block = block;
        d->members = Items<Member>::view(items, count);
        Access::setObject(out, d);
        return c;
    }

    // The index on the scratch stack of the null value of the member named
    // `key` among the sorted members from `base`: a new member in its place,
    // or an earlier one of that name, emptied.
    size_t place(size_t base, const VString &key, bool movable)
    {
        const size_t top = members.size();
        size_t at = top;
        int c = 1;
        while (at > base && (c = compareKeys(members[at - 1].key, key)) > 0)
            --at;
        if (at > base && c == 0) {
            VJsonValue &earlier = members[at - 1].value;
            if (block)
                releaseInBlock(block, earlier);
            else
                earlier = VJsonValue();
            return at - 1;
        }
        if (movable) {
            ownsStrings = true;
            members.push(std::move(const_cast<VString &>(key)), nullptr);
        } else if (!keys.mayHoldCountedTexts() && !values.mayHoldCountedTexts()) {
            members.push(uncountedCopy(key), nullptr); // a name may be a cached value
        } else {
            members.push(key, nullptr);
        }
        for (size_t j = top; j > at; --j) {
            members[j].key.swap(members[j - 1].key);
            Access::relocate(members[j].value, members[j - 1].value);
        }
        return at;
    }

    Cursor array(Cursor c, VJsonValue &out, int depth)
    {
        if (depth > VJsonDocument::MaximumDepth)
            return nullptr;
        ++c; // [
        skipSpace(c);
        if (c != end && *c == ']') {
            out = VJsonValue(VJsonValue::Array);
            return c + 1;
        }
        const size_t base = elements.size();
        for (;;) {
            skipSpace(c);
            if (c == end)
                return nullptr;
            const size_t at = elements.size();
            elements.push();
            if (!nested(c, elements, at, depth + 1))
                return nullptr;
            skipSpace(c);
            if (c == end)
                return nullptr;
            if (*c == ']') {
                ++c;
                break;
            }
            if (*c != ',')
                return nullptr;
            ++c;
        }
        const size_t count = elements.size() - base;
        auto *d =
            static_cast<ArrayData *>(allocate(sizeof(ArrayData) + count * sizeof(VJsonValue)));
        VJsonValue *items = reinterpret_cast<VJsonValue *>(d + 1);
        moveBytes(items, elements.at(base), count);
        elements.drop(base);
        new (d) ArrayData;
        d->block = block;
        d->values = Items<VJsonValue>::view(items, count);
        Access::setArray(out, d);
        return c;
    }

    // `bytes` (a node and its items) from the document's block, made on
    // first use with room for what a text of this size usually needs.
    void *allocate(size_t bytes)
    {
        static_assert(alignof(ObjectData) <= 16 && alignof(ArrayData) <= 16 &&
                      alignof(Member) <= 16);
        bytes = (bytes + 15) & ~size_t(15);
        if (size_t(chunkEnd - chunkNext) < bytes)
            newChunk(bytes);
        void *r = chunkNext;
        chunkNext += bytes;
        return r;
    }

    [[gnu::noinline]] void newChunk(size_t bytes)
    {
        constexpr size_t header = (sizeof(Block) + 15) & ~size_t(15);
        constexpr size_t chunkHeader = 16; // the link to the next chunk
        if (!block) {
            // Most texts need less than three bytes of nodes per byte; small
            // ones get a block of one size, which a thread keeps one of.
            const size_t wanted = header + std::max(n * 3, bytes);
            const size_t size = wanted <= smallBlockSize
                                    ? smallBlockSize
                                    : std::max(header + bytes, std::min<size_t>(wanted, 16384));
            char *c = size == smallBlockSize ? static_cast<char *>(takeSpareBlock()) : nullptr;
            if (!c)
                c = static_cast<char *>(std::malloc(size));
            if (!c)
                std::abort(); // as the text blocks do
            block = new (c) Block;
            block->size = size;
            chunkNext = c + header;
            chunkEnd = c + size;
            nextChunkSize = 4096;
            return;
        }
        const size_t size = chunkHeader + std::max(nextChunkSize, bytes);
        nextChunkSize = std::min<size_t>(nextChunkSize * 2, 1 << 20);
        char *c = static_cast<char *>(std::malloc(size));
        if (!c)
            std::abort();
        *reinterpret_cast<void **>(c) = block->moreChunks;
        block->moreChunks = c;
        chunkNext = c + chunkHeader;
        chunkEnd = c + size;
    }

    [[gnu::always_inline]] bool literal(Cursor &c, const char *word, size_t len)
    {
        if (size_t(end - c) < len || std::memcmp(c, word, len) != 0)
            return false;
        c += len;
        return true;
    }

    // A number. The common one in messages, an integer of up to fifteen
    // digits (exact as a double), is read here; any other by numberInFull().
    [[gnu::always_inline]] bool number(Cursor &c, double &out)
    {
        Cursor k = c;
        const bool negative = *k == '-';
        if (negative)
            ++k;
        if (k != end && unsigned(*k) - '1' < 9) {
            vuint64 whole = *k - '0';
            const Cursor last = size_t(end - k) > 15 ? k + 15 : end;
            ++k;
            while (k < last && isJsonDigit(*k)) {
                whole = whole * 10 + (*k - '0');
                ++k;
            }
            if (k == end || endsJsonNumber(*k)) {
                c = k;
                out = negative ? -double(whole) : double(whole);
                return true;
            }
        }
        c = numberInFull(c, out);
        return c != nullptr;
    }

    // The grammar and range of the error locator: numbers too large for a
    // double are refused, tiny ones read as zero.
    [[gnu::noinline]] Cursor numberInFull(Cursor at, double &out)
    {
        const size_t start = size_t(at - p);
        size_t k = start;
        const bool negative = p[k] == '-';
        if (negative)
            ++k;
        if (k == n || !isJsonDigit(p[k]))
            return nullptr;
        vuint64 whole = 0;
        size_t intDigits = 0; // significant digits before the point
        if (p[k] == '0') {
            ++k;
        } else {
            const size_t first = k;
            while (k < n && isJsonDigit(p[k])) {
                whole = whole * 10 + (p[k] - '0');
                ++k;
            }
            intDigits = k - first;
        }
        if ((k == n || endsJsonNumber(p[k])) && intDigits <= 15) { // exact as a double
            out = negative ? -double(vint64(whole)) : double(whole);
            if (out == 0)
                out = 0; // "-0" reads as 0
            return p + k;
        }
        JsonNumberTail tail;
        if (!tail.scan(p, n, k))
            return nullptr;
        if (k < n && !endsJsonNumber(p[k]))
            return nullptr;
        const long long magnitude = tail.magnitude(intDigits);
        if (magnitude > 309)
            return nullptr;
        const char *first = reinterpret_cast<const char *>(p + start);
        const char *last = reinterpret_cast<const char *>(p + k);
        double d = 0;
        const auto r = std::from_chars(first, last, d);
        if (r.ec == std::errc::result_out_of_range) {
            if (magnitude > 0)
                return nullptr;
            d = negative ? -0.0 : 0.0;
        } else if (r.ec != std::errc() || r.ptr != last || !std::isfinite(d)) {
            return nullptr;
        }
        out = d;
        return p + k;
    }

    // A member name at `c` (its opening quote): short ASCII names without
    // escapes come from the kept names, others are decoded into `decoded`;
    // null when it is not well formed.
    [[gnu::always_inline]] const VString *name(Cursor &c, VString &decoded)
    {
        const Cursor start = c + 1;
#ifdef __SSE2__
        // Most names end within the sixteen bytes after the quote.
        if (end - start >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(start));
            const unsigned len = unsigned(__builtin_ctz(specialMask(bytes) | 0x10000));
            if (len < 16 && len > 0 && start[len] == '"') {
                c = start + len + 1;
                return &keys.get(reinterpret_cast<const char *>(start), len,
                                 shortTextWords<KeyCache::Words>(start, len));
            }
        }
#endif
        const VString *result = nullptr;
        c = nameRest(c, decoded, result);
        return result;
    }

    // The same past the fast path: gives the cursor after the name and sets
    // `result`, or gives null.
    [[gnu::noinline]] Cursor nameRest(Cursor at, VString &decoded, const VString *&result)
    {
        const size_t start = size_t(at - p) + 1;
        size_t k = start;
        const size_t limit = std::min(n, start + maxKeptKeyLength + 1);
        while (limit - k >= 8) {
            vuint64 w;
            std::memcpy(&w, p + k, 8);
            if (const vuint64 special = specialBytes(w)) {
                k += size_t(__builtin_ctzll(special)) / 8;
                break;
            }
            k += 8;
        }
        while (k < limit && p[k] >= 0x20 && p[k] < 0x80 && p[k] != '"' && p[k] != '\\')
            ++k;
        if (k < limit && p[k] == '"' && k > start) {
            result = &keys.get(reinterpret_cast<const char *>(p + start), k - start);
            return p + k + 1;
        }
        return stringRest(at, decoded, result);
    }

    // A string at `c` (its opening quote), `c` then after the closing quote;
    // a short plain one from the cache, any other decoded into `decoded`;
    // null when it is not well formed.
    [[gnu::always_inline]] const VString *string(Cursor &c, VString &decoded)
    {
#ifdef __SSE2__
        const Cursor start = c + 1;
        if (end - start >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(start));
            const unsigned len = unsigned(__builtin_ctz(specialMask(bytes) | 0x10000));
            if (len < 16) {
                if (len > 0 && start[len] == '"') {
                    c = start + len + 1;
                    return &values.get(reinterpret_cast<const char *>(start), len,
                                       shortTextWords<ValueCache::Words>(start, len));
                }
            } else {
                // Method names, document URIs and the like: up to the longest
                // cached value, sixteen bytes at a time.
                for (size_t at = 16; at < ValueCache::maxLength && size_t(end - start) >= at + 16;
                     at += 16) {
                    const unsigned mask =
                        specialMask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(start + at)));
                    if (mask) {
                        const size_t longer = at + unsigned(__builtin_ctz(mask));
                        if (longer <= ValueCache::maxLength && start[longer] == '"') {
                            c = start + longer + 1;
                            return &values.get(reinterpret_cast<const char *>(start), longer);
                        }
                        break;
                    }
                }
            }
        }
#endif
        const VString *result = nullptr;
        c = stringRest(c, decoded, result);
        return result;
    }

    // The same past the fast paths: gives the cursor after the string and
    // sets `result`, or gives null.
    [[gnu::noinline]] Cursor stringRest(Cursor at, VString &decoded, const VString *&result)
    {
        const size_t start = size_t(at - p) + 1;
        // Plain ASCII up to the first special byte.
        size_t k = start;
#ifdef __SSE2__
        while (n - k >= 16) {
            const unsigned mask =
                specialMask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k)));
            if (mask) {
                k += unsigned(__builtin_ctz(mask));
                break;
            }
            k += 16;
        }
#endif
        while (n - k >= 8) {
            vuint64 w;
            std::memcpy(&w, p + k, 8);
            const vuint64 special = specialBytes(w);
            if (special) {
                k += size_t(__builtin_ctzll(special)) / 8;
                break;
            }
            k += 8;
        }
        while (k < n && p[k] >= 0x20 && p[k] < 0x80 && p[k] != '"' && p[k] != '\\')
            ++k;
        if (k == n)
            return nullptr;
        if (p[k] == '"') {
            const size_t len = k - start;
            if (len > 0 && len <= ValueCache::maxLength) {
                result = &values.get(reinterpret_cast<const char *>(p + start), len);
            } else {
                decoded = len == 0 ? VString(u"", 0) : ascii(start, len);
                result = &decoded;
            }
            return p + k + 1;
        }
        const size_t after = decode(start, k, decoded);
        if (after == 0)
            return nullptr;
        result = &decoded;
        return p + after;
    }

    VString ascii(size_t start, size_t len)
    {
        VString s(Vyr::Uninitialized, vsizetype(len));
        char16_t *o = reinterpret_cast<char16_t *>(s.data());
        const unsigned char *q = p + start;
        for (size_t k = 0; k < len; ++k)
            o[k] = char16_t(q[k]);
        return s;
    }

    // The string from `start` whose first `plain` - start bytes are plain
    // ASCII: escapes and multi-byte sequences are decoded and checked. Gives
    // the index after the closing quote, 0 when the string is not well formed.
    size_t decode(size_t start, size_t plain, VString &out)
    {
        // Find the closing quote, one not escaped by an odd run of
        // backslashes. Every byte gives at most one unit.
        size_t end = plain;
        for (;;) {
            const void *q = std::memchr(p + end, '"', n - end);
            if (!q)
                return 0;
            end = size_t(static_cast<const unsigned char *>(q) - p);
            size_t backslashes = 0;
            while (end - backslashes > plain && p[end - backslashes - 1] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                break;
            ++end;
        }
        VString s(Vyr::Uninitialized, vsizetype(end - start));
        char16_t *const o0 = reinterpret_cast<char16_t *>(s.data());
        char16_t *o = o0;
        size_t k = start;
        for (; k < plain; ++k)
            *o++ = char16_t(p[k]);
        while (k < end) {
#ifdef __SSE2__
            // Sixteen bytes at a time: all are widened, the plain ones up to
            // the first special byte kept (the units written never pass the
            // string's size: each byte read so far gave at most one).
            while (end - k >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
                const __m128i special =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                                 _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20))); // signed: 0x80.. too
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8),
                                 _mm_unpackhi_epi8(bytes, zero));
                const unsigned mask = unsigned(_mm_movemask_epi8(special));
                if (mask) {
                    const unsigned plainBytes = unsigned(__builtin_ctz(mask));
                    k += plainBytes;
                    o += plainBytes;
                    break;
                }
                k += 16;
                o += 16;
            }
#endif
            // Runs of plain ASCII, eight bytes at a time.
            while (end - k >= 8) {
                vuint64 w;
                std::memcpy(&w, p + k, 8);
                if (specialBytes(w))
                    break;
                for (int b = 0; b < 8; ++b)
                    o[b] = char16_t(p[k + size_t(b)]);
                o += 8;
                k += 8;
            }
            if (k == end)
                break;
            const unsigned c = p[k];
            if (c < 0x20)
                return 0;
            if (c == '\\') {
                if (!escape(k, end, o))
                    return 0;
                continue;
            }
            if (c < 0x80) {
                *o++ = char16_t(c);
                ++k;
                continue;
            }
            if (!utf8Sequence(k, end, o))
                return 0;
        }
        s.truncate(vsizetype(o - o0));
        out = std::move(s);
        return end + 1;
    }

    bool escape(size_t &k, size_t end, char16_t *&o)
    {
        if (end - k < 2)
            return false;
        switch (p[k + 1]) {
        case '"':
            *o++ = u'"';
            break;
        case '\\':
            *o++ = u'\\';
            break;
        case '/':
            *o++ = u'/';
            break;
        case 'b':
            *o++ = u'\b';
            break;
        case 'f':
            *o++ = u'\f';
            break;
        case 'n':
            *o++ = u'\n';
            break;
        case 'r':
            *o++ = u'\r';
            break;
        case 't':
            *o++ = u'\t';
            break;
        case 'u': {
            unsigned unit = 0;
            if (end - k < 6 || !readHex4(p + k + 2, unit) || (unit >= 0xdc00 && unit <= 0xdfff))
                return false;
            if (unit >= 0xd800 && unit <= 0xdbff) { // needs its low half
                unsigned low = 0;
                if (end - k < 12 || p[k + 6] != '\\' || p[k + 7] != 'u' ||
                    !readHex4(p + k + 8, low) || low < 0xdc00 || low > 0xdfff)
                    return false;
                *o++ = char16_t(unit);
                *o++ = char16_t(low);
                k += 12;
                return true;
            }
            *o++ = char16_t(unit);
            k += 6;
            return true;
        }
        default:
            return false;
        }
        k += 2;
        return true;
    }

    // One well-formed multi-byte sequence, written as one or two units.
    bool utf8Sequence(size_t &k, size_t end, char16_t *&o) const
    {
        char32_t cp;
        const size_t len = readUtf8Sequence(p + k, end - k, cp);
        if (len == 0)
            return false;
        if (cp >= 0x10000) {
            *o++ = char16_t(0xd800 + ((cp - 0x10000) >> 10));
            *o++ = char16_t(0xdc00 + ((cp - 0x10000) & 0x3ff));
        } else {
            *o++ = char16_t(cp);
        }
        k += len;
        return true;
    }

    [[gnu::always_inline]] void skipSpace(Cursor &c)
    {
        // Messages are mostly written without white space.
        if (c != end && *c > ' ')
            return;
        c = skipSpaceRun(c);
    }

    [[gnu::noinline]] Cursor skipSpaceRun(Cursor c) const
    {
        while (c != end && (*c == ' ' || *c == '\n' || *c == '\r' || *c == '\t'))
            ++c;
        return c;
    }

    KeyCache &keys;
    ValueCache &values;
    ScratchStack<Member> &members;
    ScratchStack<VJsonValue> &elements;
    Block *block = nullptr;
    char *chunkNext = nullptr;
    char *chunkEnd = nullptr;
    size_t nextChunkSize = 0;
    bool ownsStrings = false; // a string not kept for the life of the process was read
    const unsigned char *p = nullptr;
    size_t n = 0;
    const unsigned char *end = nullptr;
};

struct ThreadState
{
    KeyCache keys;
    ValueCache values;
    ScratchStack<Member> members;
    ScratchStack<VJsonValue> elements;
};

} // namespace

void freeBlock(Block *b) noexcept
{
    if (b->ownsStrings && b->root) {
        if (b->rootType == VJsonValue::Object)
            releaseItemsInBlock(b, static_cast<ObjectData *>(b->root)->members);
        else
            releaseItemsInBlock(b, static_cast<ArrayData *>(b->root)->values);
    }
    void *c = b->moreChunks;
    if (!c && keepSpareBlock(b))
        return;
    while (c) {
        void *next = *static_cast<void **>(c);
        std::free(c);
        c = next;
    }
    b->~Block();
    std::free(b);
}

bool read(const char *text, size_t size, VJsonValue &out)
{
    // On the heap, made by a thread's first read: held in place, the state
    // (about 100 KB) would be part of every thread's static storage, which
    // each thread of the process zeroes when it starts, reader or not.
    thread_local std::unique_ptr<ThreadState> held;
    if (!held)
        held = std::make_unique<ThreadState>();
    ThreadState &state = *held;
    Reader reader(state.keys, state.values, state.members, state.elements);
    return reader.document(text, size, out);
}

} // namespace VJsonPrivate
