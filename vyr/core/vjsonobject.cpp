/*
 * Keeps the members of a JSON object as one array sorted by key, without duplicates, in a node
 * that copies share. Reads turn the key into a probe, and a binary search through `lowerBound` and
 * `compareKey` gives an index. Writes find the index first, then call `detach()`, then edit the
 * array at that index. Conversion from a hash appends in bulk and calls `sortMembers` afterwards
 * to restore the order the search relies on. A null `d` stands for an empty object throughout.
 */
#include "vyr/core/vjsonobject.h"

#include "vyr/core/vhash.h"
#include "vyr/core/vjson_p.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"

#include <algorithm>
#include <string_view>

using namespace VJsonPrivate;

namespace {

// Negative when `key` sorts before `probe`, zero when equal. Each overload must agree with the
// order `sortMembers` produces, or the binary search would miss members that are present.
inline int compareKey(const VString &key, VStringView probe) noexcept
{
    return compareKeys(VStringView(key), probe);
}
// Latin-1 has no surrogates: code-unit order is code-point order.
inline int compareKey(const VString &key, VLatin1StringView probe) noexcept
{
    return VyrPrivate::compareStrings(VStringView(key), probe, Vyr::CaseSensitive);
}

// A UTF-8 probe: ASCII compares as Latin-1, anything else decoded.
struct Utf8Key
{
    // `utf8` must not be null. For ASCII text the probe only refers to the caller's bytes, so it
    // must not outlive them.
    explicit Utf8Key(const char *utf8)
    {
        const VLatin1StringView bytes(utf8);
        bool ascii = true;
        for (char c : std::string_view(bytes.data(), size_t(bytes.size())))
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        // ASCII bytes mean the same in UTF-8 and Latin-1, so no string has to be built. A byte
        // from 0x80 is part of a longer sequence: "é" is 0xC3 0xA9, which Latin-1 would read as
        // two characters.
        if (ascii)
            latin1 = bytes;
        else
            decoded = VString::fromUtf8(utf8);
    }
    VLatin1StringView latin1;
    VString decoded;
};
inline int compareKey(const VString &key, const Utf8Key &probe) noexcept
{
    // `decoded` stays null for ASCII text, the empty key included, so its null state tells which
    // of the two forms holds the probe.
    return probe.decoded.isNull() ? compareKey(key, probe.latin1)
                                  : compareKey(key, VStringView(probe.decoded));
}

// The first member whose key is not less than `probe`.
template<class Key> vsizetype lowerBound(const Items<Member> &members, const Key &probe) noexcept
{
    // Members before `lo` are less than the probe, those from `hi` on are not. With keys a, c, e
    // and probe d: mid 1 (c) sets `lo` to 2, mid 2 (e) sets `hi` to 2, and 2 is returned, the
    // place where d would be inserted.
    vsizetype lo = 0, hi = vsizetype(members.size());
    while (lo < hi) {
        const vsizetype mid = lo + (hi - lo) / 2;
        if (compareKey(members[size_t(mid)].key, probe) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The index of the member with key `probe`, or -1.
template<class Key> vsizetype indexOf(const ObjectData *d, const Key &probe) noexcept
{
    if (!d)
        return -1;
    const vsizetype i = lowerBound(d->members, probe);
    // The lower bound may be one past the last member, or a member with a greater key, so both
    // have to be ruled out.
    if (i < vsizetype(d->members.size()) && compareKey(d->members[size_t(i)].key, probe) == 0)
        return i;
    return -1;
}

} // namespace

namespace VJsonPrivate {

// The result points into the node's own array, so it must not be kept across a write to the object
// or the release of its node.
const VJsonValue *lookup(const ObjectData *d, VStringView key) noexcept
{
    const vsizetype i = indexOf(d, key);
    return i < 0 ? nullptr : &d->members[size_t(i)].value;
}

const VJsonValue *lookup(const ObjectData *d, VLatin1StringView key) noexcept
{
    const vsizetype i = indexOf(d, key);
    return i < 0 ? nullptr : &d->members[size_t(i)].value;
}

const VJsonValue *lookup(const ObjectData *d, const char *utf8Key) noexcept
{
    // A null pointer looks up the empty key.
    const vsizetype i = indexOf(d, Utf8Key(utf8Key ? utf8Key : ""));
    return i < 0 ? nullptr : &d->members[size_t(i)].value;
}

bool equal(const ObjectData *a, const ObjectData *b) noexcept
{
    return VyrPrivate::Node::equal(a, b, &ObjectData::members);
}

size_t hash(const ObjectData *d, size_t seed) noexcept
{
    return VyrPrivate::Node::hash(d, seed, &ObjectData::members);
}

// Puts members into strictly ascending key order in place; where a key occurs more than once, the
// member that came last survives.
void sortMembers(Items<Member> &members)
{
    const auto less = [](const Member &a, const Member &b) { return lessKey(a.key, b.key); };
    // Text written by a JSON writer usually comes sorted already.
    bool sortedUnique = true;
    for (size_t i = 1; i < members.size(); ++i) {
        // The comparison is strict, so equal neighbours also fail it and reach the duplicate
        // removal below.
        if (!lessKey(members[i - 1].key, members[i].key)) {
            sortedUnique = false;
            break;
        }
    }
    if (sortedUnique)
        return;
    if (members.size() <= 16) {
        // Small objects, the usual case: an insertion sort, stable and
        // without the temporary buffer of a merge sort.
        for (size_t i = 1; i < members.size(); ++i) {
            if (!lessKey(members[i].key, members[i - 1].key))
                continue;
            Member m = std::move(members[i]);
            size_t j = i;
            // Stops at an equal key, so duplicates keep their order of arrival: b=1, a=2, b=3
            // becomes a=2, b=1, b=3, and the pass below then keeps b=3.
            for (; j > 0 && lessKey(m.key, members[j - 1].key); --j)
                members[j] = std::move(members[j - 1]);
            members[j] = std::move(m);
        }
    } else {
        std::stable_sort(members.begin(), members.end(), less);
    }
    // Of equal keys keep the last one, which the stable sort left last.
    size_t out = 0;
    // Compacts towards the front. For a=1, a=2, b=3 the first is skipped, a=2 moves to index 0 and
    // b=3 to index 1; `out` ends at 2 and the leftover tail is erased.
    for (size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i].key == members[i + 1].key)
            continue;
        // Avoids moving a member onto itself while no duplicate has been met yet.
        if (out != i)
            members[out] = std::move(members[i]);
        ++out;
    }
    members.erase(out, members.size());
}

} // namespace VJsonPrivate

VJsonObject::VJsonObject(std::initializer_list<std::pair<VString, VJsonValue>> init)
{
    // Goes through `insert`, so the list may be in any order. An Undefined value also takes out an
    // earlier entry with the same key.
    for (const auto &[key, value] : init)
        insert(key, value);
}

VJsonObject::VJsonObject(const VJsonObject &other) noexcept : d(other.d)
{
    ref(d);
}

VJsonObject::~VJsonObject()
{
    deref(d);
}

VJsonObject &VJsonObject::operator=(const VJsonObject &other) noexcept
{
    // Takes the new reference before dropping the old one: on self-assignment, dropping first
    // could free the node that is about to be kept.
    ref(other.d);
    deref(std::exchange(d, other.d));
    return *this;
}

ObjectData *VJsonObject::detach()
{
    // Every write goes through here first, so that copies sharing the node don't see the change.
    // It also supplies a node when `d` is null, which `insert` and the variant conversions rely
    // on.
    return VJsonPrivate::detach(d, &ObjectData::members);
}

namespace {

// Appends a member for every entry of `dict` whose value converts to JSON, in
// the dictionary's iteration order.
template<class Dict> void appendVariantMembers(Items<Member> &members, const Dict &dict)
{
    // An upper bound: entries that convert to Undefined are left out.
    members.reserve(size_t(dict.size()));
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        VJsonValue v = VJsonValue::fromVariant(it.value());
        if (!v.isUndefined())
            members.push_back(Member{it.key(), std::move(v)});
    }
}

} // namespace

VJsonObject VJsonObject::fromVariantMap(const VMap<VString, VVariant> &map)
{
    VJsonObject r;
    // The map is ordered by key already.
    if (!map.isEmpty())
        appendVariantMembers(r.detach()->members, map);
    return r;
}

VJsonObject VJsonObject::fromVariantHash(const VHash<VString, VVariant> &hash)
{
    VJsonObject r;
    if (!hash.isEmpty()) {
        Items<Member> &members = r.detach()->members;
        appendVariantMembers(members, hash);
        // A hash iterates in no useful order, and lookups need sorted members.
        sortMembers(members);
    }
    return r;
}

VMap<VString, VVariant> VJsonObject::toVariantMap() const
{
    VMap<VString, VVariant> r;
    for (auto it = begin(); it != end(); ++it)
        r.insert(it.key(), it.value().toVariant());
    return r;
}

vsizetype VJsonObject::size() const noexcept
{
    return d ? vsizetype(d->members.size()) : 0;
}

VStringList VJsonObject::keys() const
{
    VStringList r;
    r.reserve(size());
    for (auto it = begin(); it != end(); ++it)
        r.append(it.key());
    return r;
}

VJsonValue VJsonObject::value(VStringView key) const
{
    const VJsonValue *v = lookup(d, key);
    return v ? *v : VJsonValue(VJsonValue::Undefined);
}

VJsonValue VJsonObject::value(VLatin1StringView key) const
{
    const VJsonValue *v = lookup(d, key);
    return v ? *v : VJsonValue(VJsonValue::Undefined);
}

VJsonValue VJsonObject::value(const char *utf8Key) const
{
    const VJsonValue *v = lookup(d, utf8Key);
    return v ? *v : VJsonValue(VJsonValue::Undefined);
}

bool VJsonObject::contains(VStringView key) const
{
    return indexOf(d, key) >= 0;
}

bool VJsonObject::contains(VLatin1StringView key) const
{
    return indexOf(d, key) >= 0;
}

bool VJsonObject::contains(const char *utf8Key) const
{
    return indexOf(d, Utf8Key(utf8Key ? utf8Key : "")) >= 0;
}

VJsonObject::const_iterator VJsonObject::insert(const VString &key, const VJsonValue &value)
{
    if (value.isUndefined()) {
        remove(VStringView(key));
        return end();
    }
    // An index rather than a pointer, because `detach()` may replace the node; a copy holds the
    // same members in the same order, so the index still fits.
    const vsizetype i = d ? lowerBound(d->members, VStringView(key)) : 0;
    const bool exists = d && i < vsizetype(d->members.size()) && d->members[size_t(i)].key == key;
    // Copy the value before detaching: it may live inside this object.
    VJsonValue copy = value;
    ObjectData *data = detach();
    if (exists)
        data->members[size_t(i)].value = std::move(copy);
    else
        data->members.insert(size_t(i), Member{key, std::move(copy)});
    // Points into the array, so a later write can leave this iterator dangling.
    return const_iterator(data->members.data() + i);
}

void VJsonObject::remove(VStringView key)
{
    const vsizetype i = indexOf(d, key);
    // Returning before `detach()` spares a shared node from being copied when there is nothing to
    // remove.
    if (i < 0)
        return;
    ObjectData *data = detach();
    data->members.erase(size_t(i));
}

void VJsonObject::remove(VLatin1StringView key)
{
    const vsizetype i = indexOf(d, key);
    if (i < 0)
        return;
    ObjectData *data = detach();
    data->members.erase(size_t(i));
}

VJsonValue VJsonObject::take(VStringView key)
{
    const vsizetype i = indexOf(d, key);
    if (i < 0)
        return VJsonValue(VJsonValue::Undefined);
    ObjectData *data = detach();
    // Moving out is allowed because the node is no longer shared after `detach()`. It has to come
    // before the erase, which moves the later members down over this slot.
    VJsonValue v = std::move(data->members[size_t(i)].value);
    data->members.erase(size_t(i));
    return v;
}

VJsonValue VJsonObject::take(VLatin1StringView key)
{
    const vsizetype i = indexOf(d, key);
    if (i < 0)
        return VJsonValue(VJsonValue::Undefined);
    ObjectData *data = detach();
    VJsonValue v = std::move(data->members[size_t(i)].value);
    data->members.erase(size_t(i));
    return v;
}

VJsonObject::const_iterator VJsonObject::erase(const_iterator it)
{
    // `it` must come from this object's current array, as the index is a pointer difference. It is
    // taken before `detach()`, which may move the members elsewhere.
    const vsizetype i = it - begin();
    // Passing `end()` erases nothing.
    if (i < 0 || i >= size())
        return end();
    ObjectData *data = detach();
    data->members.erase(size_t(i));
    // The next member has moved into the erased slot: erasing index 1 of 3 gives an iterator at
    // index 1, the former index 2. For the last member this equals `end()`.
    return const_iterator(data->members.data() + i);
}

VJsonObject::const_iterator VJsonObject::find(VStringView key) const
{
    const vsizetype i = indexOf(d, key);
    return i < 0 ? end() : begin() + i;
}

VJsonObject::const_iterator VJsonObject::find(VLatin1StringView key) const
{
    const vsizetype i = indexOf(d, key);
    return i < 0 ? end() : begin() + i;
}

VJsonObject::const_iterator VJsonObject::begin() const noexcept
{
    // Without a node both `begin()` and `end()` hold null, so they compare equal and loops do not
    // run.
    return const_iterator(d ? d->members.data() : nullptr);
}

VJsonObject::const_iterator VJsonObject::end() const noexcept
{
    return const_iterator(d ? d->members.data() + d->members.size() : nullptr);
}

bool operator==(const VJsonObject &a, const VJsonObject &b) noexcept
{
    return equal(a.d, b.d);
}

size_t vHash(const VJsonObject &object, size_t seed) noexcept
{
    return hash(Access::data(object), seed);
}
