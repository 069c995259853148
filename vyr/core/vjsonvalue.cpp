/*
 * Manages a JSON value as a tagged union: `t` says which member is alive, and construction,
 * copying, release and reading all follow it. A string lives in the union itself, while arrays and
 * objects are pointers to nodes counted with ref() and deref(). Readers test the kind first and
 * return a default or Undefined on a mismatch. VJsonValueRef forwards reads and writes to its
 * container, and the variant functions translate to and from VVariant.
 */
#include "vyr/core/vjsonvalue.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vcborvalue.h"
#include "vyr/core/vjson_p.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"

#include <cmath>
#include <new>

using namespace VJsonPrivate;

// A union constructs none of its members, so the string needs placement new; plain assignment
// would work on an object that does not exist yet.
VJsonValue::VJsonValue(const VString &s) noexcept : t(String)
{
    new (&str) VString(s);
}

VJsonValue::VJsonValue(VString &&s) noexcept : t(String)
{
    new (&str) VString(std::move(s));
}

VJsonValue::VJsonValue(VStringView s) : t(String)
{
    new (&str) VString(s);
}

VJsonValue::VJsonValue(VLatin1StringView s) : t(String)
{
    new (&str) VString(s);
}

VJsonValue::VJsonValue(const char *utf8) : t(String)
{
    new (&str) VString(VString::fromUtf8(utf8 ? utf8 : ""));
}

VJsonValue::VJsonValue(const VJsonArray &a) noexcept : t(Array)
{
    array = a.d;
    ref(array);
}

// Takes over the reference `a` held, so the count stays unchanged and `a` is left without a node.
VJsonValue::VJsonValue(VJsonArray &&a) noexcept : t(Array)
{
    array = a.d;
    a.d = nullptr;
}

VJsonValue::VJsonValue(const VJsonObject &o) noexcept : t(Object)
{
    object = o.d;
    ref(object);
}

VJsonValue::VJsonValue(VJsonObject &&o) noexcept : t(Object)
{
    object = o.d;
    o.d = nullptr;
}

// Runs from the copy constructor after `t` has been set to other.t, over storage with no live
// member. Arrays and objects end up sharing one node.
void VJsonValue::copyFrom(const VJsonValue &other) noexcept
{
    switch (t) {
    case String:
        new (&str) VString(other.str);
        break;
    case Array:
        array = other.array;
        ref(array);
        break;
    case Object:
        object = other.object;
        ref(object);
        break;
    default:
        raw = other.raw;
        break;
    }
}

// Leaves `t` and the pointer bits as they were, so the caller must store new content straight away
// or be the destructor. A second call would drop a reference this value no longer owns.
void VJsonValue::release() noexcept
{
    switch (t) {
    case String:
        str.~VString();
        break;
    case Array:
        deref(array);
        break;
    case Object:
        deref(object);
        break;
    default:
        break;
    }
}

VJsonValue &VJsonValue::operator=(const VJsonValue &other) noexcept
{
    if (this != &other) {
        // `other` may sit inside the array or object this value holds. Move assignment releases
        // the old content before reading its source, so the source has to be a separate copy.
        VJsonValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Three moves, no content copied. Swapping a value with itself works: the middle move is skipped
// by the self check and the last one puts `tmp` back.
void VJsonValue::swap(VJsonValue &other) noexcept
{
    VJsonValue tmp(std::move(other));
    other = std::move(*this);
    *this = std::move(tmp);
}

int VJsonValue::toInt(int defaultValue) const noexcept
{
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. NaN fails the comparisons, 2147483648.0 fails the upper bound, and 2.5 differs
    // from its truncation 2; 3.0 gives 3.
    if (t == Double && dbl >= -2147483648.0 && dbl <= 2147483647.0 && dbl == std::trunc(dbl))
        return int(dbl);
    return defaultValue;
}

// Integers were stored as doubles, so past 2^53 a neighbour may come back: 9007199254740993
// returns as 9007199254740992.
vint64 VJsonValue::toInteger(vint64 defaultValue) const noexcept
{
    // 2^63 is exactly representable; every smaller whole double fits.
    if (t == Double && dbl >= -9223372036854775808.0 && dbl < 9223372036854775808.0 &&
        dbl == std::trunc(dbl))
        return vint64(dbl);
    return defaultValue;
}

VString VJsonValue::toString() const
{
    return t == String ? str : VString();
}

VString VJsonValue::toString(const VString &defaultValue) const
{
    return t == String ? str : defaultValue;
}

VJsonArray VJsonValue::toArray() const
{
    if (t != Array)
        return VJsonArray();
    // The returned array needs its own reference, since this value keeps the one it has.
    ref(array);
    return VJsonArray(array);
}

VJsonArray VJsonValue::toArray(const VJsonArray &defaultValue) const
{
    return t == Array ? toArray() : defaultValue;
}

VJsonObject VJsonValue::toObject() const
{
    if (t != Object)
        return VJsonObject();
    ref(object);
    return VJsonObject(object);
}

VJsonObject VJsonValue::toObject(const VJsonObject &defaultValue) const
{
    return t == Object ? toObject() : defaultValue;
}

const VJsonValue VJsonValue::operator[](VStringView key) const
{
    // lookup() gives a pointer to the stored member or null. The member is returned as a copy, and
    // the const return type makes assigning to it a compile error instead of a lost write.
    const VJsonValue *v = t == Object ? lookup(object, key) : nullptr;
    return v ? *v : VJsonValue(Undefined);
}

const VJsonValue VJsonValue::operator[](VLatin1StringView key) const
{
    const VJsonValue *v = t == Object ? lookup(object, key) : nullptr;
    return v ? *v : VJsonValue(Undefined);
}

const VJsonValue VJsonValue::operator[](const VString &key) const
{
    return (*this)[VStringView(key)];
}

const VJsonValue VJsonValue::operator[](const char *utf8Key) const
{
    const VJsonValue *v = t == Object ? lookup(object, utf8Key) : nullptr;
    return v ? *v : VJsonValue(Undefined);
}

const VJsonValue VJsonValue::operator[](vsizetype index) const
{
    // An array value built from its kind alone has no node, hence the null test. The sign is
    // checked before the cast to size_t; negative indexes do not count from the end.
    if (t != Array || !array || index < 0 || index >= vsizetype(array->values.size()))
        return VJsonValue(Undefined);
    return array->values[size_t(index)];
}

bool operator==(const VJsonValue &a, const VJsonValue &b) noexcept
{
    if (a.t != b.t)
        return false;
    switch (a.t) {
    case VJsonValue::Null:
    case VJsonValue::Undefined:
        return true;
    case VJsonValue::Bool:
        return a.boolean == b.boolean;
    case VJsonValue::Double:
        // NaN differs from itself, so a value holding one is not equal to its own copy.
        return a.dbl == b.dbl;
    case VJsonValue::String:
        return a.str == b.str;
    case VJsonValue::Array:
        return equal(a.array, b.array);
    case VJsonValue::Object:
        return equal(a.object, b.object);
    }
    return false;
}

size_t vHash(const VJsonValue &value, size_t seed) noexcept
{
    // Mixing in the kind separates values with no content to hash, such as Null and Undefined.
    const size_t kind = vHash(int(value.type()), seed);
    switch (value.type()) {
    case VJsonValue::Null:
    case VJsonValue::Undefined:
        return kind;
    case VJsonValue::Bool:
        return vHashCombine(kind, vHash(Access::boolean(value), seed));
    case VJsonValue::Double:
        return vHashCombine(kind, vHash(Access::number(value), seed));
    case VJsonValue::String:
        return vHashCombine(kind, vHash(Access::string(value), seed));
    case VJsonValue::Array:
        return vHashCombine(kind, hash(Access::arrayData(value), seed));
    case VJsonValue::Object:
        return vHashCombine(kind, hash(Access::objectData(value), seed));
    }
    return kind;
}

// VJsonValueRef

VJsonValueRef &VJsonValueRef::operator=(const VJsonValue &value)
{
    // Each constructor sets just one of the two pointers. The container is not owned and must
    // outlive this reference.
    if (o)
        o->insert(k, value);
    else if (a)
        a->replace(i, value);
    return *this;
}

VJsonValue VJsonValueRef::value() const
{
    if (o)
        return o->value(k);
    if (a)
        return a->at(i);
    return VJsonValue(VJsonValue::Undefined);
}

VJsonArray VJsonValueRef::toArray() const
{
    // Defined here because the header only forward-declares VJsonArray, and calling a function
    // that returns it needs the complete type.
    return value().toArray();
}

VJsonObject VJsonValueRef::toObject() const
{
    return value().toObject();
}

// Variants

VVariant VJsonValue::toVariant() const
{
    switch (t) {
    case Null:
        return VVariant(nullptr);
    case Bool:
        return VVariant(boolean);
    case Double:
        return VVariant(dbl);
    case String:
        return VVariant(str);
    case Array:
        return VVariant(toArray().toVariantList());
    case Object:
        return VVariant(toObject().toVariantMap());
    case Undefined:
        break;
    }
    return VVariant();
}

VJsonValue VJsonValue::fromVariant(const VVariant &variant)
{
    // An Undefined value passed through toVariant() therefore comes back as Null.
    if (!variant.isValid())
        return VJsonValue(Null);
    switch (variant.typeId()) {
    case VMetaType::Nullptr:
        return VJsonValue(Null);
    case VMetaType::Bool:
        return VJsonValue(variant.toBool());
    case VMetaType::Int:
    case VMetaType::UInt:
    case VMetaType::LongLong:
    case VMetaType::ULongLong:
    case VMetaType::Long:
    case VMetaType::ULong:
    case VMetaType::Short:
    case VMetaType::UShort:
    case VMetaType::Char:
    case VMetaType::SChar:
    case VMetaType::UChar:
    case VMetaType::Double:
    case VMetaType::Float:
        return VJsonValue(variant.toDouble());
    case VMetaType::VString:
    case VMetaType::VChar:
        return VJsonValue(variant.toString());
    case VMetaType::VByteArray:
        // The type id has already matched, so get_if() is dereferenced without a null check; the
        // cases below rely on this too.
        return VJsonValue(VString::fromUtf8(*variant.get_if<VByteArray>()));
    case VMetaType::VStringList:
        return VJsonValue(VJsonArray::fromStringList(*variant.get_if<VStringList>()));
    case VMetaType::VVariantList:
        return VJsonValue(VJsonArray::fromVariantList(*variant.get_if<VVariantList>()));
    case VMetaType::VVariantMap:
        return VJsonValue(VJsonObject::fromVariantMap(*variant.get_if<VVariantMap>()));
    case VMetaType::VVariantHash:
        return VJsonValue(VJsonObject::fromVariantHash(*variant.get_if<VVariantHash>()));
    case VMetaType::VJsonValue:
        // Returned as held, so Undefined stays Undefined here, while an undefined document value
        // becomes Null.
        return *variant.get_if<VJsonValue>();
    case VMetaType::VJsonObject:
        return VJsonValue(*variant.get_if<VJsonObject>());
    case VMetaType::VJsonArray:
        return VJsonValue(*variant.get_if<VJsonArray>());
    case VMetaType::VJsonDocument: {
        const VJsonValue v = variant.get_if<VJsonDocument>()->value();
        return v.isUndefined() ? VJsonValue(Null) : v;
    }
    case VMetaType::VCborValue:
        return variant.get_if<VCborValue>()->toJsonValue();
    case VMetaType::VCborMap:
        return VCborValue(*variant.get_if<VCborMap>()).toJsonValue();
    case VMetaType::VCborArray:
        return VCborValue(*variant.get_if<VCborArray>()).toJsonValue();
    case VMetaType::VDateTime:
        return VJsonValue(variant.toString());
    default:
        break;
    }
    return VJsonValue(Null);
}
