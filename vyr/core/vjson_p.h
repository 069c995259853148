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
struct ArrayData
{
    std::atomic<int> ref{1};
    std::vector<VJsonValue> values;
};

struct ObjectData
{
    std::atomic<int> ref{1};
    std::vector<Member> members; // ascending, unique keys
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

// Members sorted by key with unique keys, the last of equal keys kept.
void sortMembers(std::vector<Member> &members);

} // namespace VJsonPrivate
