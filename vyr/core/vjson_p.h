#pragma once

// Internals shared by the JSON classes: the shared nodes behind arrays and
// objects, and access to the representation of VJsonValue.

#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vsharednode_p.h"

#include <atomic>
#include <vector>

namespace VJsonPrivate {

// A node is shared by every array (object, value) that holds it; only a
// holder that sees a reference count of 1 may change it.
// Nodes are recycled per thread: a released node goes, emptied but with its
// storage, to a small list of the releasing thread, and the reader takes its
// nodes from there, so a message read and dropped costs no allocation for
// its objects and arrays.
struct ArrayData
{
    std::atomic<int> ref{1};
    std::vector<VJsonValue> values;
    ArrayData *nextFree = nullptr;

    // A node with a reference count of 1 and no values.
    static ArrayData *make();
    static void recycle(ArrayData *d) noexcept;
};

struct ObjectData
{
    std::atomic<int> ref{1};
    std::vector<Member> members; // ascending, unique keys
    ObjectData *nextFree = nullptr;

    // A node with a reference count of 1 and no members.
    static ObjectData *make();
    static void recycle(ObjectData *d) noexcept;
};

using VyrPrivate::Node::deref;
using VyrPrivate::Node::ref;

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
void sortMembers(std::vector<Member> &members);

// Reads UTF-8 JSON text into `out`; false when the text is not well formed
// (nested deeper than VJsonDocument::MaximumDepth included).
bool read(const char *text, size_t size, VJsonValue &out);

} // namespace VJsonPrivate
