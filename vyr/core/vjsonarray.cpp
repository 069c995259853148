/*
 * Implements a JSON array as a handle on a reference-counted node, in which a null pointer stands
 * for an empty array. Writers turn Undefined into Null, get a node of their own from detach() and
 * then change its elements. Readers look at the node as it is, so they handle the null case
 * themselves. Iterators are plain pointers into the node's storage, and a later write to the array
 * can leave them dangling.
 */
#include "vyr/core/vjsonarray.h"

#include "vyr/core/vjson_p.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"

#include <algorithm>

using namespace VJsonPrivate;

namespace {

// JSON has no undefined element: store null instead.
inline VJsonValue storable(const VJsonValue &v)
{
    return v.isUndefined() ? VJsonValue(VJsonValue::Null) : v;
}

} // namespace

namespace VJsonPrivate {

bool equal(const ArrayData *a, const ArrayData *b) noexcept
{
    return VyrPrivate::Node::equal(a, b, &ArrayData::values);
}

size_t hash(const ArrayData *d, size_t seed) noexcept
{
    return VyrPrivate::Node::hash(d, seed, &ArrayData::values);
}

} // namespace VJsonPrivate

VJsonArray::VJsonArray(std::initializer_list<VJsonValue> values)
{
    if (values.size() == 0)
        return;
    d = new ArrayData;
    d->values.reserve(values.size());
    for (const VJsonValue &v : values)
        d->values.push_back(storable(v));
}

VJsonArray::VJsonArray(const VJsonArray &other) noexcept : d(other.d)
{
    ref(d);
}

VJsonArray::~VJsonArray()
{
    deref(d);
}

VJsonArray &VJsonArray::operator=(const VJsonArray &other) noexcept
{
    // The new node is referenced before the old one is released. In a self-assignment with a count
    // of 1, the other order would drop the last reference and then use the dead node.
    ref(other.d);
    deref(std::exchange(d, other.d));
    return *this;
}

ArrayData *VJsonArray::detach()
{
    return VJsonPrivate::detach(d, &ArrayData::values);
}

VJsonArray VJsonArray::fromStringList(const VStringList &list)
{
    VJsonArray r;
    if (list.isEmpty())
        return r;
    ArrayData *data = r.detach();
    data->values.reserve(size_t(list.size()));
    for (const VString &s : list)
        data->values.emplace_back(s);
    return r;
}

VJsonArray VJsonArray::fromVariantList(const VList<VVariant> &list)
{
    VJsonArray r;
    if (list.isEmpty())
        return r;
    ArrayData *data = r.detach();
    data->values.reserve(size_t(list.size()));
    for (const VVariant &v : list)
        data->values.push_back(storable(VJsonValue::fromVariant(v)));
    return r;
}

VList<VVariant> VJsonArray::toVariantList() const
{
    VList<VVariant> r;
    r.reserve(size());
    for (const VJsonValue &v : *this)
        r.append(v.toVariant());
    return r;
}

vsizetype VJsonArray::size() const noexcept
{
    return d ? vsizetype(d->values.size()) : 0;
}

VJsonValue VJsonArray::at(vsizetype i) const
{
    if (!d || i < 0 || i >= vsizetype(d->values.size()))
        return VJsonValue(VJsonValue::Undefined);
    return d->values[size_t(i)];
}

void VJsonArray::append(const VJsonValue &value)
{
    // Copied before detach(), because value may refer to an element of this very array, which
    // detaching or growing could move.
    VJsonValue v = storable(value);
    detach()->values.push_back(std::move(v));
}

void VJsonArray::insert(vsizetype i, const VJsonValue &value)
{
    VJsonValue v = storable(value);
    ArrayData *data = detach();
    // With three elements, index 9 becomes 3 (append) and -2 becomes 0 (prepend).
    i = std::clamp<vsizetype>(i, 0, vsizetype(data->values.size()));
    data->values.insert(size_t(i), std::move(v));
}

void VJsonArray::replace(vsizetype i, const VJsonValue &value)
{
    // Tested before detach(), so a call that changes nothing does not copy a shared node either.
    if (i < 0 || i >= size())
        return;
    VJsonValue v = storable(value);
    detach()->values[size_t(i)] = std::move(v);
}

void VJsonArray::removeAt(vsizetype i)
{
    // removeLast() on an empty array arrives here with -1 and returns.
    if (i < 0 || i >= size())
        return;
    ArrayData *data = detach();
    data->values.erase(size_t(i));
}

VJsonValue VJsonArray::takeAt(vsizetype i)
{
    if (i < 0 || i >= size())
        return VJsonValue(VJsonValue::Undefined);
    ArrayData *data = detach();
    // Moving the element out is allowed only after detach(); before it, other arrays sharing the
    // node would lose theirs.
    VJsonValue v = std::move(data->values[size_t(i)]);
    data->values.erase(size_t(i));
    return v;
}

bool VJsonArray::contains(const VJsonValue &value) const
{
    return std::find(begin(), end(), value) != end();
}

VJsonArray::const_iterator VJsonArray::begin() const noexcept
{
    // Without a node, begin() and end() are both null, so loops and std::find see an empty range.
    return d ? d->values.data() : nullptr;
}

VJsonArray::const_iterator VJsonArray::end() const noexcept
{
    return d ? d->values.data() + d->values.size() : nullptr;
}

bool operator==(const VJsonArray &a, const VJsonArray &b) noexcept
{
    return equal(a.d, b.d);
}

size_t vHash(const VJsonArray &array, size_t seed) noexcept
{
    return hash(Access::data(array), seed);
}
