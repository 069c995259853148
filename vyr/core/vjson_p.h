#pragma once

// Internals shared by the JSON classes: the shared nodes behind arrays and
// objects, and access to the representation of VJsonValue.

#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonitems_p.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vsharednode_p.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

namespace VJsonPrivate {

struct Block;

// A node is shared by every array (object, value) that holds it; only a
// holder that sees a reference count of 1 may change it.
//
// The nodes of a read document live together in one block of memory (see
// Block), which counts the references to all of them at once: a node with a
// block never changes (a write copies it first) and is freed with its block.
struct ArrayData
{
    std::atomic<int> ref{1};
    Block *block = nullptr;
    Items<VJsonValue> values;
};

struct ObjectData
{
    std::atomic<int> ref{1};
    Block *block = nullptr;
    Items<Member> members; // ascending, unique keys
};

// The memory of the nodes of one read document: its first chunk starts with
// this header, further chunks are chained from it. The nodes in a block point
// at each other without counting; references from anywhere else count on the
// block. The last one gone releases the strings the nodes hold (when there
// are any that are not kept for the life of the process) and frees it all.
struct Block
{
    std::atomic<int> ref{1};
    bool ownsStrings = false;
    VJsonValue::Type rootType = VJsonValue::Null;
    void *root = nullptr; // the top-level node
    void *moreChunks = nullptr;
    size_t size = 0; // bytes of the first chunk, this header included
};

void freeBlock(Block *b) noexcept;

inline void refBlock(Block *b) noexcept
{
    b->ref.fetch_add(1, std::memory_order_relaxed);
}

// The only holder (a count of 1) frees without the atomic decrement: nobody
// else can take a reference to what nobody else holds.
inline void derefBlock(Block *b) noexcept
{
    if (b->ref.load(std::memory_order_acquire) == 1 ||
        b->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        freeBlock(b);
}

template<class D> inline void ref(D *d) noexcept
{
    if (d && d->block)
        refBlock(d->block);
    else
        VyrPrivate::Node::ref(d);
}

template<class D> inline void deref(D *d) noexcept
{
    if (d && d->block)
        derefBlock(d->block);
    else
        VyrPrivate::Node::deref(d);
}

// Makes `d` a node of this holder's own, ready to be changed: a new empty one
// when there is none, a copy of the items when the node is shared or lives
// in a block.
template<class D, class Seq> D *detach(D *&d, Seq D::*items)
{
    if (!d) {
        d = new D;
    } else if (d->block || d->ref.load(std::memory_order_acquire) != 1) {
        auto *copy = new D;
        copy->*items = d->*items;
        deref(std::exchange(d, copy));
    }
    return d;
}

struct Access
{
    static ArrayData *data(const VJsonArray &a) noexcept { return a.d; }
    static ObjectData *data(const VJsonObject &o) noexcept { return o.d; }
    // Nodes of a value of kind Array / Object (may be null for an empty one).
    static ArrayData *arrayData(const VJsonValue &v) noexcept { return v.array; }
    static ObjectData *objectData(const VJsonValue &v) noexcept { return v.object; }
    static const VString &string(const VJsonValue &v) noexcept { return v.str; }
    static double number(const VJsonValue &v) noexcept { return v.dbl; }
    static bool boolean(const VJsonValue &v) noexcept { return v.boolean; }

    // Give a Null value a kind and content; a node's reference is handed over.
    static void setString(VJsonValue &v, VString &&s) noexcept
    {
        v.t = VJsonValue::String;
        new (&v.str) VString(std::move(s));
    }
    static void setBool(VJsonValue &v, bool b) noexcept
    {
        v.t = VJsonValue::Bool;
        v.boolean = b;
    }
    static void setDouble(VJsonValue &v, double d) noexcept
    {
        v.t = VJsonValue::Double;
        v.dbl = d;
    }
    static void setArray(VJsonValue &v, ArrayData *d) noexcept
    {
        v.t = VJsonValue::Array;
        v.array = d;
    }
    static void setObject(VJsonValue &v, ObjectData *d) noexcept
    {
        v.t = VJsonValue::Object;
        v.object = d;
    }

    // Moves the content of `from` into `to`, which is Null; `from` is left Null.
    static void relocate(VJsonValue &to, VJsonValue &from) noexcept
    {
        to.t = from.t;
        if (from.t == VJsonValue::String) {
            new (&to.str) VString(std::move(from.str));
            from.str.~VString();
        } else {
            to.raw = from.raw;
        }
        from.t = VJsonValue::Null;
        from.raw = 0;
    }

    // Makes `v` Null without releasing what it held (released elsewhere).
    static void forget(VJsonValue &v) noexcept
    {
        v.t = VJsonValue::Null;
        v.raw = 0;
    }

    // Adopt a node (its reference is handed over).
    static VJsonArray adoptArray(ArrayData *d) noexcept { return VJsonArray(d); }
    static VJsonObject adoptObject(ObjectData *d) noexcept { return VJsonObject(d); }
};

// The value of a member, or null when the key is absent (or `d` is null).
const VJsonValue *lookup(const ObjectData *d, VStringView key) noexcept;
const VJsonValue *lookup(const ObjectData *d, VLatin1StringView key) noexcept;
const VJsonValue *lookup(const ObjectData *d, const char *utf8Key) noexcept;

// Deep equality and hashes of nodes; a null node is an empty container.
bool equal(const ArrayData *a, const ArrayData *b) noexcept;
bool equal(const ObjectData *a, const ObjectData *b) noexcept;
size_t hash(const ArrayData *d, size_t seed) noexcept;
size_t hash(const ObjectData *d, size_t seed) noexcept;

// Three-way comparison of member names by code point: like UTF-16 code-unit
// order, except that a character above U+FFFF (a surrogate pair) sorts after
// U+E000..U+FFFF.
inline unsigned codePointOrder(char16_t unit) noexcept
{
    if (unit < 0xd800)
        return unit;
    return unit >= 0xe000 ? unsigned(unit) - 0x800 : unsigned(unit) + 0x2000;
}

inline int compareKeys(VStringView a, VStringView b) noexcept
{
    const char16_t *p = a.utf16();
    const char16_t *q = b.utf16();
    if (p == q && a.size() == b.size()) // names read are mostly shared
        return 0;
    const vsizetype n = a.size() < b.size() ? a.size() : b.size();
    for (vsizetype k = 0; k < n; ++k) {
        if (p[k] != q[k])
            return codePointOrder(p[k]) < codePointOrder(q[k]) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

inline bool lessKey(const VString &a, const VString &b) noexcept
{
    return compareKeys(VStringView(a), VStringView(b)) < 0;
}

// Members sorted by key with unique keys, the last of equal keys kept.
void sortMembers(Items<Member> &members);

// Reads UTF-8 JSON text into `out`; false when the text is not well formed
// (nested deeper than VJsonDocument::MaximumDepth included).
bool read(const char *text, size_t size, VJsonValue &out);

// ---- Pieces of the JSON grammar ---------------------------------------------
//
// Shared by the reader (vjsonreader.cpp) and the error locator
// (vjsondocument.cpp), which must accept exactly the same texts.

inline bool isJsonDigit(unsigned c) noexcept
{
    return c - '0' < 10;
}

// A byte that may follow a number: a separator, a closing bracket or space.
inline bool endsJsonNumber(unsigned c) noexcept
{
    return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The four hex digits at `p` (the caller checks that there are four) as
// `unit`; false when one is not a hex digit.
inline bool readHex4(const unsigned char *p, unsigned &unit) noexcept
{
    unit = 0;
    for (int k = 0; k < 4; ++k) {
        const unsigned c = p[k];
        unsigned v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return false;
        unit = unit * 16 + v;
    }
    return true;
}

// The length of the well-formed multi-byte UTF-8 sequence at `p`, of which
// `available` bytes may be read, its code point in `cp`; 0 when it is not one
// (overlong forms, surrogates and anything above U+10FFFF are not).
inline size_t readUtf8Sequence(const unsigned char *p, size_t available, char32_t &cp) noexcept
{
    const unsigned c = p[0];
    size_t len;
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2;
        cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (available < len)
        return 0;
    for (size_t b = 1; b < len; ++b) {
        if ((p[b] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[b] & 0x3f);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10ffff)))
        return 0;
    return len;
}

// The fraction and exponent of a number, past its integer part.
struct JsonNumberTail
{
    size_t leadingFractionZeros = 0;
    bool fractionNonZero = false;
    long long exponent = 0;

    // Scans, from `i` just past the integer part of `p` (`n` bytes), an
    // optional fraction and exponent; false, with `i` on the byte where the
    // digits of one are missing, when the grammar is broken.
    bool scan(const unsigned char *p, size_t n, size_t &i) noexcept
    {
        if (i < n && p[i] == '.') {
            ++i;
            if (i == n || !isJsonDigit(p[i]))
                return false;
            while (i < n && isJsonDigit(p[i])) {
                if (p[i] != '0')
                    fractionNonZero = true;
                else if (!fractionNonZero)
                    ++leadingFractionZeros;
                ++i;
            }
        }
        if (i < n && (p[i] == 'e' || p[i] == 'E')) {
            ++i;
            bool negative = false;
            if (i < n && (p[i] == '+' || p[i] == '-'))
                negative = p[i++] == '-';
            if (i == n || !isJsonDigit(p[i]))
                return false;
            while (i < n && isJsonDigit(p[i])) {
                if (exponent < 100000)
                    exponent = exponent * 10 + (p[i] - '0');
                ++i;
            }
            if (negative)
                exponent = -exponent;
        }
        return true;
    }

    // For a number whose integer part has `intDigits` significant digits:
    // m such that 10^(m-1) <= |number| < 10^m (-1 for zero). A number of m
    // above 309 is too large for a double, one of 308 or 309 may be.
    long long magnitude(size_t intDigits) const noexcept
    {
        return intDigits ? (long long)intDigits + exponent
                         : (fractionNonZero ? -(long long)leadingFractionZeros + exponent : -1);
    }
};

} // namespace VJsonPrivate
