/*
 * Implements the shared CBOR map as a vector of key and value entries in insertion order. Lookups
 * funnel through the indexOf() template, which scans the entries and picks a keyMatches() overload
 * by the type of the probe. Writers find the index first, copy or check what they need, then
 * detach the node and apply the index to the detached entries. A null node stands for the empty
 * map. Iterators are pointers into the entries, so a change to the map can leave earlier ones
 * invalid.
 */
#include "vyr/core/vcbormap.h"

#include "vyr/core/vcbor_p.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vvariant.h"

using namespace VCborPrivate;

namespace {

// The type test must come first, because text() is meant for String values only. Text and integer
// probes never match each other: an integer key 1 is not found by "1".
inline bool keyMatches(const VCborValue &key, VStringView probe) noexcept
{
    return key.isString() && VStringView(VCborPrivate::Access::text(key)) == probe;
}
inline bool keyMatches(const VCborValue &key, VLatin1StringView probe) noexcept
{
    return key.isString() && VCborPrivate::Access::text(key) == probe;
}
inline bool keyMatches(const VCborValue &key, const char *utf8) noexcept
{
    return key.isString() && VCborPrivate::Access::text(key) == utf8;
}
inline bool keyMatches(const VCborValue &key, vint64 probe) noexcept
{
    return key.isInteger() && key.toInteger() == probe;
}
inline bool keyMatches(const VCborValue &key, const VCborValue &probe) noexcept
{
    return key == probe;
}

// A linear scan, so a lookup takes time in proportion to the number of entries. Text and integer
// probes are compared directly, without building a VCborValue first.
template<class Key> vsizetype indexOf(const MapData *d, const Key &probe) noexcept
{
    if (!d)
        return -1;
    for (size_t i = 0; i < d->entries.size(); ++i) {
        if (keyMatches(d->entries[i].key, probe))
            return vsizetype(i);
    }
    return -1;
}

// An absent key gives undefined, which looks the same as a stored undefined value; contains()
// tells the two apart.
template<class Key> VCborValue valueOf(const MapData *d, const Key &probe)
{
    const vsizetype i = indexOf(d, probe);
    return i < 0 ? VCborValue() : d->entries[size_t(i)].value;
}

} // namespace

namespace VCborPrivate {

bool equal(const MapData *a, const MapData *b) noexcept
{
    return VyrPrivate::Node::equal(a, b, &MapData::entries);
}

size_t hash(const MapData *d, size_t seed) noexcept
{
    return VyrPrivate::Node::hash(d, seed, &MapData::entries);
}

} // namespace VCborPrivate

VCborMap::VCborMap(std::initializer_list<std::pair<VCborValue, VCborValue>> entries)
{
    // Goes through insert(), so a repeated key keeps its first position and takes the last value:
    // a:1, b:2, a:3 ends up as a:3, b:2.
    for (const auto &[key, value] : entries)
        insert(key, value);
}

VCborMap::VCborMap(const VCborMap &other) noexcept : d(other.d)
{
    ref(d);
}

VCborMap::~VCborMap()
{
    deref(d);
}

VCborMap &VCborMap::operator=(const VCborMap &other) noexcept
{
    // Referencing first keeps the node alive when a map is assigned to itself.
    ref(other.d);
    deref(std::exchange(d, other.d));
    return *this;
}

MapData *VCborMap::detach()
{
    return VyrPrivate::Node::detach(d, &MapData::entries);
}

VCborMap VCborMap::fromVariantMap(const VMap<VString, VVariant> &map)
{
    VCborMap r;
    for (auto it = map.begin(); it != map.end(); ++it)
        r.insert(VCborValue(it.key()), VCborValue::fromVariant(it.value()));
    return r;
}

VCborMap VCborMap::fromVariantHash(const VHash<VString, VVariant> &hash)
{
    VCborMap r;
    for (auto it = hash.begin(); it != hash.end(); ++it)
        r.insert(VCborValue(it.key()), VCborValue::fromVariant(it.value()));
    return r;
}

VCborMap VCborMap::fromJsonObject(const VJsonObject &object)
{
    VCborMap r;
    for (auto it = object.begin(); it != object.end(); ++it)
        r.insert(VCborValue(it.key()), VCborValue::fromJsonValue(it.value()));
    return r;
}

VMap<VString, VVariant> VCborMap::toVariantMap() const
{
    // Wraps the map in a value and uses the value's own conversion, so nested content follows the
    // same rules whether it is reached from here or from VCborValue.
    return VCborValue(*this).toVariant().toMap();
}

VJsonObject VCborMap::toJsonObject() const
{
    return VCborValue(*this).toJsonValue().toObject();
}

vsizetype VCborMap::size() const noexcept
{
    return d ? vsizetype(d->entries.size()) : 0;
}

VList<VCborValue> VCborMap::keys() const
{
    VList<VCborValue> r;
    if (!d)
        return r;
    r.reserve(vsizetype(d->entries.size()));
    for (const Entry &e : d->entries)
        r.append(e.key);
    return r;
}

VCborValue VCborMap::value(VStringView key) const
{
    return valueOf(d, key);
}

VCborValue VCborMap::value(VLatin1StringView key) const
{
    return valueOf(d, key);
}

VCborValue VCborMap::value(const char *utf8Key) const
{
    // A null pointer is looked up as the empty key, since keyMatches() would otherwise compare
    // text with null.
    return valueOf(d, utf8Key ? utf8Key : "");
}

VCborValue VCborMap::value(vint64 key) const
{
    return valueOf(d, key);
}

VCborValue VCborMap::value(const VCborValue &key) const
{
    return valueOf(d, key);
}

bool VCborMap::contains(VStringView key) const
{
    return indexOf(d, key) >= 0;
}

bool VCborMap::contains(VLatin1StringView key) const
{
    return indexOf(d, key) >= 0;
}

bool VCborMap::contains(const char *utf8Key) const
{
    return indexOf(d, utf8Key ? utf8Key : "") >= 0;
}

bool VCborMap::contains(vint64 key) const
{
    return indexOf(d, key) >= 0;
}

bool VCborMap::contains(const VCborValue &key) const
{
    return indexOf(d, key) >= 0;
}

VCborMap::const_iterator VCborMap::insert(const VCborValue &key, const VCborValue &value)
{
    // Kept as an index, not a pointer, because detach() may move the entries to another node.
    const vsizetype i = indexOf(d, key);
    // Copies first: the arguments may live inside this map.
    VCborValue k = key;
    VCborValue v = value;
    MapData *data = detach();
    if (i >= 0) {
        // Only the value is replaced; the stored key and its position stay as they were.
        data->entries[size_t(i)].value = std::move(v);
        return const_iterator(data->entries.data() + i);
    }
    data->entries.push_back(Entry{std::move(k), std::move(v)});
    // Taken after push_back(), which may have moved the entries to a larger buffer.
    return const_iterator(data->entries.data() + data->entries.size() - 1);
}

void VCborMap::remove(const VCborValue &key)
{
    const vsizetype i = indexOf(d, key);
    // An unknown key returns before detach(), so a shared node is not copied for nothing.
    if (i < 0)
        return;
    MapData *data = detach();
    data->entries.erase(data->entries.begin() + i);
}

VCborValue VCborMap::take(const VCborValue &key)
{
    const vsizetype i = indexOf(d, key);
    if (i < 0)
        return VCborValue();
    MapData *data = detach();
    // Safe to move from only because detach() came first; other maps that shared the node keep
    // their value.
    VCborValue v = std::move(data->entries[size_t(i)].value);
    data->entries.erase(data->entries.begin() + i);
    return v;
}

VCborMap::const_iterator VCborMap::erase(const_iterator it)
{
    // The position is worked out before detach(), while `it` and begin() still point into the same
    // entries. `it` must belong to this map in its present state.
    const vsizetype i = it - begin();
    // Passing end() lands here and removes nothing.
    if (i < 0 || i >= size())
        return end();
    MapData *data = detach();
    data->entries.erase(data->entries.begin() + i);
    // Points at the entry that followed the erased one: erasing index 1 of 3 returns index 1,
    // formerly index 2. Erasing the last entry gives end(), so a loop can go on from the result.
    return const_iterator(data->entries.data() + i);
}

VCborMap::const_iterator VCborMap::find(const VCborValue &key) const
{
    const vsizetype i = indexOf(d, key);
    // A missing key gives end(), so compare with that before reading the result.
    return i < 0 ? end() : begin() + i;
}

VCborMap::const_iterator VCborMap::begin() const noexcept
{
    return const_iterator(d ? d->entries.data() : nullptr);
}

VCborMap::const_iterator VCborMap::end() const noexcept
{
    return const_iterator(d ? d->entries.data() + d->entries.size() : nullptr);
}

bool operator==(const VCborMap &a, const VCborMap &b) noexcept
{
    return equal(a.d, b.d);
}

size_t vHash(const VCborMap &map, size_t seed) noexcept
{
    return hash(Access::data(map), seed);
}
