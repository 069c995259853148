/*
 * Holds CBOR values as a type code plus a union, and converts, compares and hashes them. The type
 * code says which union member is alive, so constructors, copying, release and assignment must
 * keep the two in step: text and byte strings are built and destroyed in place, while arrays, maps
 * and tags are pointers to counted nodes. Readers test the type before touching the union. The
 * JSON and variant conversions, ordering, equality and hashing switch on the type and recurse
 * through nested content.
 */
#include "vyr/core/vcborvalue.h"

#include "vyr/core/vcbor_p.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vvariant.h"

#include <cmath>
#include <new>

using namespace VCborPrivate;

// Accepts a bare type code, which may also be a number outside the named enumerators. A simple
// value such as SimpleType + 32 keeps its code, while a gap such as 0x200 becomes Invalid.
VCborValue::VCborValue(Type type) noexcept : t(type)
{
    // Clears the shared storage first, so the cases that just break already hold integer 0 or
    // double 0.0, whose bits are zero as well.
    raw = 0;
    switch (type) {
    case String:
        // No VString lives in the union yet, so one must be constructed in place; assigning to str
        // would treat raw bytes as a live object.
        new (&str) VString(u"", 0);
        break;
    case ByteArray:
        new (&bytes) VByteArray("", 0);
        break;
    case Array:
        // A null node stands for an empty container, so code that walks the entries has to test
        // the pointer first.
        array = nullptr;
        break;
    case Map:
        map = nullptr;
        break;
    case Tag:
        tagData = new TagData;
        break;
    case DateTime:
        msecs = 0;
        break;
    case Integer:
    case Double:
    case False:
    case True:
    case Null:
    case Undefined:
    case Invalid:
        break;
    default:
        if (!isSimpleType())
            t = Invalid;
        break;
    }
}

// The enum's named simple types are the same sum: Null is 22, so the type becomes 0x100 + 22,
// which is Type::Null.
VCborValue::VCborValue(VCborSimpleType st) noexcept : t(Type(SimpleType + int(st)))
{
    raw = 0;
}

VCborValue::VCborValue(const VString &s) noexcept : t(String)
{
    new (&str) VString(s);
}

VCborValue::VCborValue(VString &&s) noexcept : t(String)
{
    new (&str) VString(std::move(s));
}

VCborValue::VCborValue(VStringView s) : t(String)
{
    new (&str) VString(s);
}

VCborValue::VCborValue(VLatin1StringView s) : t(String)
{
    new (&str) VString(s);
}

VCborValue::VCborValue(const char *utf8) : t(String)
{
    // A null pointer is read as empty text, so the result is still a String and not a null or
    // undefined value.
    new (&str) VString(VString::fromUtf8(utf8 ? utf8 : ""));
}

VCborValue::VCborValue(const VByteArray &b) noexcept : t(ByteArray)
{
    new (&bytes) VByteArray(b);
}

VCborValue::VCborValue(const VDateTime &dt) noexcept : t(DateTime)
{
    // INT64_MIN is reserved as the mark of an invalid date-time, and toDateTime() turns it back
    // into a default VDateTime.
    msecs = dt.isValid() ? dt.toMSecsSinceEpoch() : INT64_MIN;
}

// Shares the array's node and takes a reference for this value, which release() later gives back.
// No element is copied.
VCborValue::VCborValue(const VCborArray &a) noexcept : t(Array)
{
    array = a.d;
    ref(array);
}

VCborValue::VCborValue(const VCborMap &m) noexcept : t(Map)
{
    map = m.d;
    ref(map);
}

VCborValue::VCborValue(VCborTag tag, const VCborValue &taggedValue) : t(Tag)
{
    tagData = new TagData;
    tagData->tag = vuint64(tag);
    tagData->value = taggedValue;
}

// Fills an empty union from `other`. The caller must have set t to other.t already and must not
// have a live member here, since strings are constructed in place over whatever the storage holds.
void VCborValue::copyFrom(const VCborValue &other) noexcept
{
    switch (t) {
    case String:
        new (&str) VString(other.str);
        break;
    case ByteArray:
        new (&bytes) VByteArray(other.bytes);
        break;
    case Array:
        array = other.array;
        ref(array);
        break;
    case Map:
        map = other.map;
        ref(map);
        break;
    case Tag:
        tagData = other.tagData;
        ref(tagData);
        break;
    default:
        raw = other.raw;
        break;
    }
}

// Ends the life of the current content but leaves t and the storage as they were. The caller must
// then either finish destroying the object or set a new type and content, as move assignment does;
// a second call would drop the same content twice.
void VCborValue::release() noexcept
{
    switch (t) {
    case String:
        str.~VString();
        break;
    case ByteArray:
        bytes.~VByteArray();
        break;
    case Array:
        deref(array);
        break;
    case Map:
        deref(map);
        break;
    case Tag:
        deref(tagData);
        break;
    default:
        break;
    }
}

VCborValue &VCborValue::operator=(const VCborValue &other) noexcept
{
    if (this != &other) {
        // The copy is made before the old content is released, because `other` may sit inside this
        // value's own array, map or tag and would vanish with it.
        VCborValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

VCborValue &VCborValue::operator=(VCborValue &&other) noexcept
{
    if (this != &other) {
        // The old content must go while t still describes it.
        if (!isTrivial(t))
            release();
        // moveFrom() picks the union member by this value's type, so t has to change before it
        // runs.
        t = other.t;
        if (isTrivial(t))
            raw = other.raw;
        else
            moveFrom(other);
    }
    return *this;
}

void VCborValue::swap(VCborValue &other) noexcept
{
    // Three moves and no copies of content. Swapping a value with itself works too: the middle
    // assignment does nothing and the last one brings the content back from tmp.
    VCborValue tmp(std::move(other));
    other = std::move(*this);
    *this = std::move(tmp);
}

VCborSimpleType VCborValue::toSimpleType(VCborSimpleType defaultValue) const noexcept
{
    return isSimpleType() ? VCborSimpleType(t - SimpleType) : defaultValue;
}

// Doubles are checked before the cast because converting a NaN or an out-of-range double to an
// integer is undefined behaviour in C++. A double does not yield defaultValue, even when it is
// NaN.
vint64 VCborValue::toInteger(vint64 defaultValue) const noexcept
{
    if (t == Integer)
        return integer;
    if (t == Double) {
        if (std::isnan(dbl))
            return 0;
        // The literal rounds to 2^63 as a double, the first value too large for vint64, hence >=
        // and not >.
        if (dbl >= 9223372036854775807.0)
            return INT64_MAX;
        if (dbl <= -9223372036854775808.0)
            return INT64_MIN;
        // 2.9 gives 2 and -2.9 gives -2.
        return vint64(dbl); // truncates toward zero
    }
    return defaultValue;
}

double VCborValue::toDouble(double defaultValue) const noexcept
{
    if (t == Double)
        return dbl;
    // Integers beyond 2^53 in magnitude may be rounded, as a double has 53 bits of precision.
    if (t == Integer)
        return double(integer);
    return defaultValue;
}

VString VCborValue::toString(const VString &defaultValue) const
{
    return t == String ? str : defaultValue;
}

VByteArray VCborValue::toByteArray(const VByteArray &defaultValue) const
{
    return t == ByteArray ? bytes : defaultValue;
}

VDateTime VCborValue::toDateTime(const VDateTime &defaultValue) const
{
    if (t != DateTime)
        return defaultValue;
    // A stored invalid date-time comes back as an invalid one and not as defaultValue, which is
    // for other types.
    return msecs != INT64_MIN ? VDateTime::fromMSecsSinceEpoch(msecs) : VDateTime();
}

VCborTag VCborValue::tag(VCborTag defaultValue) const noexcept
{
    return t == Tag ? VCborTag(tagData->tag) : defaultValue;
}

VCborValue VCborValue::taggedValue(const VCborValue &defaultValue) const
{
    return t == Tag ? tagData->value : defaultValue;
}

VCborArray VCborValue::toArray() const
{
    if (t != Array)
        return VCborArray();
    // The returned array needs its own reference to the node, beside the one this value holds.
    ref(array);
    return VCborArray(array);
}

VCborArray VCborValue::toArray(const VCborArray &defaultValue) const
{
    return t == Array ? toArray() : defaultValue;
}

VCborMap VCborValue::toMap() const
{
    if (t != Map)
        return VCborMap();
    // The VCborMap constructor that takes a node stores the pointer without counting it, so the
    // reference has to be added here first.
    ref(map);
    return VCborMap(map);
}

VCborMap VCborValue::toMap(const VCborMap &defaultValue) const
{
    // The type decides, not the content: an empty map is returned as it is and does not give way
    // to defaultValue.
    return t == Map ? toMap() : defaultValue;
}

const VCborValue VCborValue::operator[](const VString &key) const
{
    return (*this)[VStringView(key)];
}

const VCborValue VCborValue::operator[](VStringView key) const
{
    if (t != Map || !map)
        return VCborValue();
    // The reference belongs to the temporary VCborMap made on the next line. value() returns by
    // value, so the result outlives that temporary.
    ref(map);
    return VCborMap(map).value(key);
}

const VCborValue VCborValue::operator[](VLatin1StringView key) const
{
    if (t != Map || !map)
        return VCborValue();
    ref(map);
    return VCborMap(map).value(key);
}

// The same number means a position in an array but a key in a map. A negative number is therefore
// absent from an array, yet may be found in a map.
const VCborValue VCborValue::operator[](vint64 key) const
{
    if (t == Array) {
        // The sign is tested before the cast to size_t below, which would turn -1 into a huge
        // index.
        if (!array || key < 0 || key >= vint64(array->values.size()))
            return VCborValue();
        return array->values[size_t(key)];
    }
    if (t != Map || !map)
        return VCborValue();
    ref(map);
    return VCborMap(map).value(key);
}

namespace {

// Turns standard base64 into the URL alphabet without padding. The single byte 0xFB encodes as
// "+w==" and comes out as "-w".
VString base64Url(const VByteArray &bytes)
{
    VByteArray b = bytes.toBase64();
    b.replace('+', '-');
    b.replace('/', '_');
    while (b.endsWith('='))
        b.chop(1);
    return VString::fromLatin1(b);
}

// The text of a map key in a JSON object.
VString jsonKeyOf(const VCborValue &key)
{
    // Integers are handled here and not through toJsonValue(), which goes by way of double and
    // could change the digits of a large key. Different keys can give the same text: integer 1 and
    // text "1" both give "1".
    switch (key.type()) {
    case VCborValue::String:
        return key.toString();
    case VCborValue::Integer:
        return VString::number(key.toInteger());
    default: {
        // Byte arrays, date-times and tagged texts become JSON strings, and their text is used
        // without quotes.
        const VJsonValue v = key.toJsonValue();
        if (v.isString())
            return v.toString();
        // The compact text of the value: written inside an array, brackets cut.
        VByteArray json = VJsonDocument(VJsonArray{v}).toJson(VJsonDocument::Compact);
        // For the key true the array text is "[true]", 6 characters, and mid(1, 4) leaves "true".
        return VString::fromUtf8(json.mid(1, json.size() - 2));
    }
    }
}

} // namespace

// A one-way mapping in several cases: byte arrays and date-times turn into text, tag numbers are
// dropped, and fromJsonValue() cannot tell them from plain values afterwards.
VJsonValue VCborValue::toJsonValue() const
{
    switch (t) {
    case Integer:
        // JSON numbers are made from doubles here, so an integer beyond 2^53 in magnitude may lose
        // its low digits.
        return VJsonValue(double(integer));
    case Double:
        return VJsonValue(dbl);
    case String:
        return VJsonValue(str);
    case ByteArray:
        return VJsonValue(base64Url(bytes));
    case False:
        return VJsonValue(false);
    case True:
        return VJsonValue(true);
    case Null:
        return VJsonValue(VJsonValue::Null);
    case Undefined:
        return VJsonValue(VJsonValue::Undefined);
    case DateTime:
        return VJsonValue(toDateTime().toString(Vyr::ISODateWithMs));
    case Tag:
        return tagData->value.toJsonValue();
    case Array: {
        VJsonArray a;
        if (array) {
            for (const VCborValue &v : array->values)
                a.append(v.toJsonValue());
        }
        return VJsonValue(a);
    }
    case Map: {
        VJsonObject o;
        if (map) {
            for (const Entry &e : map->entries)
                o.insert(jsonKeyOf(e.key), e.value.toJsonValue());
        }
        return VJsonValue(o);
    }
    default: // other simple values, invalid
        return VJsonValue(VJsonValue::Null);
    }
}

VCborValue VCborValue::fromJsonValue(const VJsonValue &v)
{
    switch (v.type()) {
    case VJsonValue::Null:
        return VCborValue(nullptr);
    case VJsonValue::Bool:
        return VCborValue(v.toBool());
    case VJsonValue::Double: {
        // Whole numbers that fit come back as integers.
        const double d = v.toDouble();
        // The upper bound is exclusive because 2^63 does not fit in vint64. NaN fails the first
        // test and infinities the range tests, so they stay doubles. A double 3.0 sent through
        // JSON returns as the integer 3.
        if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return VCborValue(static_cast<long long>(d));
        return VCborValue(d);
    }
    case VJsonValue::String:
        return VCborValue(v.toString());
    case VJsonValue::Array:
        return VCborValue(VCborArray::fromJsonArray(v.toArray()));
    case VJsonValue::Object:
        return VCborValue(VCborMap::fromJsonObject(v.toObject()));
    case VJsonValue::Undefined:
        break;
    }
    return VCborValue();
}

VVariant VCborValue::toVariant() const
{
    switch (t) {
    case Integer:
        return VVariant(static_cast<long long>(integer));
    case Double:
        return VVariant(dbl);
    case String:
        return VVariant(str);
    case ByteArray:
        return VVariant(bytes);
    case False:
        return VVariant(false);
    case True:
        return VVariant(true);
    case Null:
        return VVariant(nullptr);
    case Undefined:
        return VVariant();
    case DateTime:
        return VVariant(toDateTime());
    case Tag:
        // A variant has no plain form for a tag, so the whole VCborValue is stored, and
        // fromVariant() returns it unchanged.
        return VVariant(*this);
    case Array: {
        VVariantList l;
        if (array) {
            l.reserve(vsizetype(array->values.size()));
            for (const VCborValue &v : array->values)
                l.append(v.toVariant());
        }
        return VVariant(l);
    }
    case Map: {
        VVariantMap m;
        if (map) {
            // Variant maps are keyed by text, so keys go through the same conversion as for JSON,
            // and an integer key 5 becomes "5".
            for (const Entry &e : map->entries)
                m.insert(jsonKeyOf(e.key), e.value.toVariant());
        }
        return VVariant(m);
    }
    default:
        return VVariant(*this);
    }
}

// Undefined and Invalid have separate meanings here: an invalid variant gives undefined, while a
// variant holding a type with no CBOR form gives Invalid.
VCborValue VCborValue::fromVariant(const VVariant &v)
{
    if (!v.isValid())
        return VCborValue();
    // CBOR types stored directly in the variant are taken out first, as the switch below has no
    // case for them.
    if (const VCborValue *c = v.get_if<VCborValue>())
        return *c;
    if (const VCborMap *m = v.get_if<VCborMap>())
        return VCborValue(*m);
    if (const VCborArray *a = v.get_if<VCborArray>())
        return VCborValue(*a);
    switch (v.typeId()) {
    case VMetaType::Nullptr:
        return VCborValue(nullptr);
    case VMetaType::Bool:
        return VCborValue(v.toBool());
    case VMetaType::Int:
    case VMetaType::UInt:
    case VMetaType::LongLong:
    case VMetaType::Long:
    case VMetaType::Short:
    case VMetaType::UShort:
    case VMetaType::Char:
    case VMetaType::SChar:
    case VMetaType::UChar:
        return VCborValue(static_cast<long long>(v.toLongLong()));
    case VMetaType::ULongLong:
    case VMetaType::ULong: {
        const vuint64 u = v.toULongLong();
        // Unsigned values up to INT64_MAX stay integers. One more, 2^63, becomes the double
        // 9223372036854775808.0, as in the constructor from unsigned long long.
        if (u > vuint64(INT64_MAX))
            return VCborValue(double(u));
        return VCborValue(static_cast<long long>(u));
    }
    case VMetaType::Double:
    case VMetaType::Float:
        return VCborValue(v.toDouble());
    case VMetaType::VString:
    case VMetaType::VChar:
        return VCborValue(v.toString());
    case VMetaType::VByteArray:
        return VCborValue(v.toByteArray());
    case VMetaType::VDateTime:
        return VCborValue(v.toDateTime());
    case VMetaType::VStringList:
        return VCborValue(VCborArray::fromStringList(v.toStringList()));
    case VMetaType::VVariantList:
        return VCborValue(VCborArray::fromVariantList(v.toList()));
    case VMetaType::VVariantMap:
        return VCborValue(VCborMap::fromVariantMap(v.toMap()));
    case VMetaType::VVariantHash:
        return VCborValue(VCborMap::fromVariantHash(v.toHash()));
    case VMetaType::VJsonValue:
    case VMetaType::VJsonObject:
    case VMetaType::VJsonArray:
    case VMetaType::VJsonDocument:
        return fromJsonValue(v.toJsonValue());
    default:
        break;
    }
    return VCborValue(Invalid);
}

namespace {

template<class T> int cmp(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// Returns a negative, zero or positive number. Types order by their enum number, so Invalid (-1)
// comes before Integer (0), and DateTime, the largest, comes last.
int VCborValue::compare(const VCborValue &other) const noexcept
{
    if (t != other.t)
        return t < other.t ? -1 : 1;
    switch (t) {
    case Integer:
        return cmp(integer, other.integer);
    case Double:
        // NaN compares false with everything, which would break the ordering. Here two NaNs are
        // equal, and a NaN sorts after every number, since cmp(false, true) is -1.
        if (std::isnan(dbl) || std::isnan(other.dbl))
            return cmp(std::isnan(dbl), std::isnan(other.dbl));
        return cmp(dbl, other.dbl);
    case String:
        return VyrPrivate::compareStrings(VStringView(str), VStringView(other.str),
                                          Vyr::CaseSensitive);
    case ByteArray:
        return bytes.compare(other.bytes);
    case DateTime:
        return cmp(toDateTime(), other.toDateTime());
    case Tag:
        if (tagData->tag != other.tagData->tag)
            return cmp(tagData->tag, other.tagData->tag);
        return tagData->value.compare(other.tagData->value);
    case Array: {
        const size_t na = array ? array->values.size() : 0;
        const size_t nb = other.array ? other.array->values.size() : 0;
        // Size decides before content, so [9] sorts before [1, 1]. Past this test both arrays have
        // the same length, and the loop runs only when both nodes exist.
        if (na != nb)
            return cmp(na, nb);
        for (size_t i = 0; i < na; ++i) {
            if (const int c = array->values[i].compare(other.array->values[i]))
                return c;
        }
        return 0;
    }
    case Map: {
        const size_t na = map ? map->entries.size() : 0;
        const size_t nb = other.map ? other.map->entries.size() : 0;
        if (na != nb)
            return cmp(na, nb);
        // Entries are compared pairwise by position, key before value. {1: 2, 3: 4} and {3: 4, 1:
        // 2} therefore differ: at position 0 key 1 is below key 3, giving -1.
        for (size_t i = 0; i < na; ++i) {
            if (const int c = map->entries[i].key.compare(other.map->entries[i].key))
                return c;
            if (const int c = map->entries[i].value.compare(other.map->entries[i].value))
                return c;
        }
        return 0;
    }
    default: // simple values: equal types, equal values
        return 0;
    }
}

bool operator==(const VCborValue &a, const VCborValue &b) noexcept
{
    if (a.t != b.t)
        return false;
    switch (a.t) {
    case VCborValue::Integer:
        return a.integer == b.integer;
    case VCborValue::Double:
        // Two NaNs count as equal, unlike plain ==, which agrees with compare() returning 0 for
        // them.
        return a.dbl == b.dbl || (std::isnan(a.dbl) && std::isnan(b.dbl));
    case VCborValue::String:
        return a.str == b.str;
    case VCborValue::ByteArray:
        return a.bytes == b.bytes;
    case VCborValue::DateTime:
        return a.toDateTime() == b.toDateTime();
    case VCborValue::Tag:
        // Copies share one tag node, so equal pointers settle the matter without walking the
        // nested value.
        return a.tagData == b.tagData ||
               (a.tagData->tag == b.tagData->tag && a.tagData->value == b.tagData->value);
    case VCborValue::Array:
        return equal(a.array, b.array);
    case VCborValue::Map:
        return equal(a.map, b.map);
    default:
        return true;
    }
}

// The type goes into the hash along with the content, so integer 3 and double 3.0, which are
// unequal, start from different inputs. A change to operator== must be matched here.
size_t vHash(const VCborValue &value, size_t seed) noexcept
{
    const size_t kind = vHash(int(value.type()), seed);
    switch (value.type()) {
    case VCborValue::Integer:
        return vHashCombine(kind, vHash(value.toInteger(), seed));
    case VCborValue::Double:
        return vHashCombine(kind, vHash(value.toDouble(), seed));
    case VCborValue::String:
        return vHashCombine(kind, vHash(value.toString(), seed));
    case VCborValue::ByteArray:
        return vHashCombine(kind, vHash(value.toByteArray(), seed));
    case VCborValue::DateTime:
        return vHashCombine(kind, vHash(value.toDateTime(), seed));
    case VCborValue::Tag:
        return vHashCombine(vHashCombine(kind, vHash(vuint64(value.tag()), seed)),
                            vHash(value.taggedValue(), seed));
    case VCborValue::Array:
        // Hashes the shared node directly, reached through Access because this function is not a
        // friend of VCborValue.
        return vHashCombine(kind, hash(Access::arrayData(value), seed));
    case VCborValue::Map:
        return vHashCombine(kind, hash(Access::mapData(value), seed));
    // Simple values and Invalid have no content beyond their type, so the type's hash is enough.
    default:
        return kind;
    }
}

// VCborValueConstRef

VCborArray VCborValueConstRef::toArray() const
{
    // These four forwarders are defined here because the header just forward-declares their return
    // types, which must be complete where the functions are defined.
    return v->toArray();
}

VCborMap VCborValueConstRef::toMap() const
{
    return v->toMap();
}

VJsonValue VCborValueConstRef::toJsonValue() const
{
    return v->toJsonValue();
}

VVariant VCborValueConstRef::toVariant() const
{
    return v->toVariant();
}
