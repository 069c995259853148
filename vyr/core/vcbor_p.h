#pragma once

// Internals shared by the CBOR classes: the shared nodes behind arrays, maps
// and tagged values.

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vcborvalue.h"
#include "vyr/core/vsharednode_p.h"

#include <atomic>
#include <vector>

namespace VCborPrivate {

struct ArrayData
{
    std::atomic<int> ref{1};
    std::vector<VCborValue> values;
};

struct MapData
{
    std::atomic<int> ref{1};
    std::vector<Entry> entries; // in insertion order
};

// Immutable once made.
struct TagData
{
    std::atomic<int> ref{1};
    vuint64 tag = 0;
    VCborValue value;
};

using VyrPrivate::Node::deref;
using VyrPrivate::Node::ref;

bool equal(const ArrayData *a, const ArrayData *b) noexcept;
bool equal(const MapData *a, const MapData *b) noexcept;
size_t hash(const ArrayData *d, size_t seed) noexcept;
size_t hash(const MapData *d, size_t seed) noexcept;

struct Access
{
    static ArrayData *arrayData(const VCborValue &v) noexcept { return v.array; }
    static MapData *mapData(const VCborValue &v) noexcept { return v.map; }
    static ArrayData *data(const VCborArray &a) noexcept { return a.d; }
    static MapData *data(const VCborMap &m) noexcept { return m.d; }
    // The text of a String value.
    static const VString &text(const VCborValue &v) noexcept { return v.str; }
};

} // namespace VCborPrivate
