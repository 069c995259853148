/*
 * Implements the shared array of CBOR values on top of a counted node that holds a std::vector.
 * Readers test for a null node, which stands for the empty array, and look into the vector
 * directly. Writers first check the index and copy the incoming value, then call detach() and
 * change only the node it returns. Conversions from other list types append one converted element
 * at a time, so order is kept.
 */
#include "vyr/core/vcborarray.h"

#include "vyr/core/vcbor_p.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"

#include <algorithm>

using namespace VCborPrivate;

namespace VCborPrivate {

bool equal(const ArrayData *a, const ArrayData *b) noexcept
{
    return VyrPrivate::Node::equal(a, b, &ArrayData::values);
}

size_t hash(const ArrayData *d, size_t seed) noexcept
{
    return VyrPrivate::Node::hash(d, seed, &ArrayData::values);
}

} // namespace VCborPrivate

VCborArray::VCborArray(std::initializer_list<VCborValue> values)
{
    // An empty list leaves `d` null, the same state as a default array, and saves the allocation.
    if (values.size() == 0)
        return;
    d = new ArrayData;
    d->values.assign(values.begin(), values.end());
}

VCborArray::VCborArray(const VCborArray &other) noexcept : d(other.d)
{
    ref(d);
}

VCborArray::~VCborArray()
{
    deref(d);
}

VCborArray &VCborArray::operator=(const VCborArray &other) noexcept
{
    // The new node is referenced before the old one is released. In a self-assignment the reverse
    // order could free the node while it is still needed.
    ref(other.d);
    deref(std::exchange(d, other.d));
    return *this;
}

// Callers use the result without a null test, so this has to yield a node even when `d` is null.
ArrayData *VCborArray::detach()
{
    return VyrPrivate::Node::detach(d, &ArrayData::values);
}

VCborArray VCborArray::fromStringList(const VStringList &list)
{
    VCborArray r;
    for (const VString &s : list)
        r.append(VCborValue(s));
    return r;
}

VCborArray VCborArray::fromVariantList(const VList<VVariant> &list)
{
    VCborArray r;
    for (const VVariant &v : list)
        r.append(VCborValue::fromVariant(v));
    return r;
}

VCborArray VCborArray::fromJsonArray(const VJsonArray &array)
{
    VCborArray r;
    for (const VJsonValue &v : array)
        r.append(VCborValue::fromJsonValue(v));
    return r;
}

VList<VVariant> VCborArray::toVariantList() const
{
    VList<VVariant> r;
    r.reserve(size());
    for (const VCborValue &v : *this)
        r.append(v.toVariant());
    return r;
}

VJsonArray VCborArray::toJsonArray() const
{
    VJsonArray r;
    for (const VCborValue &v : *this)
        r.append(v.toJsonValue());
    return r;
}

vsizetype VCborArray::size() const noexcept
{
    return d ? vsizetype(d->values.size()) : 0;
}

VCborValue VCborArray::at(vsizetype i) const
{
    if (!d || i < 0 || i >= vsizetype(d->values.size()))
        return VCborValue();
    return d->values[size_t(i)];
}

void VCborArray::append(const VCborValue &value)
{
    VCborValue v = value; // may live inside this array
    detach()->values.push_back(std::move(v));
}

void VCborArray::insert(vsizetype i, const VCborValue &value)
{
    VCborValue v = value;
    ArrayData *data = detach();
    // Clipped against the detached vector: with 3 elements, index 9 becomes 3 and appends, and -1
    // becomes 0.
    i = std::clamp<vsizetype>(i, 0, vsizetype(data->values.size()));
    data->values.insert(data->values.begin() + i, std::move(v));
}

void VCborArray::replace(vsizetype i, const VCborValue &value)
{
    // Tested before detach(), so a call that changes nothing does not copy a shared node.
    if (i < 0 || i >= size())
        return;
    VCborValue v = value;
    detach()->values[size_t(i)] = std::move(v);
}

void VCborArray::removeAt(vsizetype i)
{
    if (i < 0 || i >= size())
        return;
    ArrayData *data = detach();
    data->values.erase(data->values.begin() + i);
}

VCborValue VCborArray::takeAt(vsizetype i)
{
    if (i < 0 || i >= size())
        return VCborValue();
    ArrayData *data = detach();
    // Moving out is allowed only after detach(), as other arrays may have shared the node until
    // then.
    VCborValue v = std::move(data->values[size_t(i)]);
    data->values.erase(data->values.begin() + i);
    return v;
}

bool VCborArray::contains(const VCborValue &value) const
{
    if (!d)
        return false;
    return std::find(d->values.begin(), d->values.end(), value) != d->values.end();
}

VCborArray::const_iterator VCborArray::begin() const noexcept
{
    // With no node, begin() and end() both hold null and compare equal, so loops over an empty
    // array do not run.
    return const_iterator(d ? d->values.data() : nullptr);
}

VCborArray::const_iterator VCborArray::end() const noexcept
{
    return const_iterator(d ? d->values.data() + d->values.size() : nullptr);
}

bool operator==(const VCborArray &a, const VCborArray &b) noexcept
{
    return equal(a.d, b.d);
}

size_t vHash(const VCborArray &array, size_t seed) noexcept
{
    return hash(Access::data(array), seed);
}
