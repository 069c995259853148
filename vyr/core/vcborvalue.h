#pragma once

// VCborValue: one CBOR value held in memory: an integer (64-bit), a byte
// array, a text string, an array, a map, a tagged value, a simple value
// (false, true, null, undefined or another), a double, a date-time, or
// invalid. The default value is undefined. type() gives the CBOR major type
// times 32 for the first six kinds (Integer 0, ByteArray 64, String 96, Array
// 128, Map 160, Tag 192).
//
// Two values are equal when they are of the same type with equal content, so
// the integer 3 and the double 3.0 differ. Values are implicitly shared like
// VJsonValue: copying never copies an array's, a map's or a string's content.
//
// Include vcborarray.h / vcbormap.h to use toArray() and toMap().

#include "vyr/core/vbytearray.h"
#include "vyr/core/vdatetime.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vlatin1stringview.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"

#include <cstddef>
#include <new>
#include <utility>

class VCborArray;
class VCborMap;
class VCborValueConstRef;
class VJsonValue;
class VVariant;

namespace VCborPrivate {
struct ArrayData;
struct MapData;
struct TagData;
struct Access;
} // namespace VCborPrivate

enum class VCborSimpleType : vuint8 { False = 20, True = 21, Null = 22, Undefined = 23 };

enum class VCborTag : vuint64 {};

enum class VCborKnownTags : vuint64 {
    DateTimeString = 0,
    UnixTime_t = 1,
    PositiveBignum = 2,
    NegativeBignum = 3,
    Decimal = 4,
    Bigfloat = 5,
    Url = 32,
    Signature = 55799
};

class VCborValue
{
public:
    enum Type : int {
        Integer = 0x00,
        ByteArray = 0x40,
        String = 0x60,
        Array = 0x80,
        Map = 0xa0,
        Tag = 0xc0,
        SimpleType = 0x100, // a simple value other than the four below
        False = SimpleType + int(VCborSimpleType::False),
        True = SimpleType + int(VCborSimpleType::True),
        Null = SimpleType + int(VCborSimpleType::Null),
        Undefined = SimpleType + int(VCborSimpleType::Undefined),
        Double = 0x202,
        DateTime = 0x10000,
        Invalid = -1
    };

    VCborValue() noexcept : t(Undefined) { raw = 0; }
    // A default value of the type: 0, 0.0, empty containers and texts, the
    // epoch for DateTime, tag 0 of undefined for Tag, simple value 0.
    VCborValue(Type type) noexcept;
    VCborValue(std::nullptr_t) noexcept : t(Null) { raw = 0; }
    VCborValue(bool b) noexcept : t(b ? True : False) { raw = 0; }
    VCborValue(int i) noexcept : t(Integer) { integer = i; }
    VCborValue(unsigned i) noexcept : t(Integer) { integer = i; }
    VCborValue(long i) noexcept : t(Integer) { integer = i; }
    VCborValue(long long i) noexcept : t(Integer) { integer = i; }
    // Above the signed 64-bit range: a double.
    VCborValue(unsigned long i) noexcept : VCborValue(static_cast<unsigned long long>(i)) {}
    VCborValue(unsigned long long i) noexcept : t(i > 9223372036854775807ULL ? Double : Integer)
    {
        if (t == Double)
            dbl = double(i);
        else
            integer = vint64(i);
    }
    VCborValue(double d) noexcept : t(Double) { dbl = d; }
    VCborValue(VCborSimpleType st) noexcept;
    VCborValue(const VString &s) noexcept;
    VCborValue(VString &&s) noexcept;
    VCborValue(VStringView s);
    VCborValue(VLatin1StringView s);
    VCborValue(const char *utf8); // a text string
    VCborValue(const VByteArray &b) noexcept;
    VCborValue(const VDateTime &dt) noexcept;
    VCborValue(const VCborArray &a) noexcept;
    VCborValue(const VCborMap &m) noexcept;
    VCborValue(VCborTag tag, const VCborValue &taggedValue = VCborValue());
    VCborValue(VCborKnownTags tag, const VCborValue &taggedValue = VCborValue())
        : VCborValue(VCborTag(vuint64(tag)), taggedValue)
    {}

    VCborValue(const VCborValue &other) noexcept : t(other.t)
    {
        if (isTrivial(t))
            raw = other.raw;
        else
            copyFrom(other);
    }
    VCborValue(VCborValue &&other) noexcept : t(other.t)
    {
        if (isTrivial(t))
            raw = other.raw;
        else
            moveFrom(other);
    }
    ~VCborValue()
    {
        if (!isTrivial(t))
            release();
    }
    VCborValue &operator=(const VCborValue &other) noexcept;
    VCborValue &operator=(VCborValue &&other) noexcept;
    void swap(VCborValue &other) noexcept;

    Type type() const noexcept { return t; }
    bool isInteger() const noexcept { return t == Integer; }
    bool isByteArray() const noexcept { return t == ByteArray; }
    bool isString() const noexcept { return t == String; }
    bool isArray() const noexcept { return t == Array; }
    bool isMap() const noexcept { return t == Map; }
    bool isTag() const noexcept { return t == Tag; }
    bool isFalse() const noexcept { return t == False; }
    bool isTrue() const noexcept { return t == True; }
    bool isBool() const noexcept { return t == False || t == True; }
    bool isNull() const noexcept { return t == Null; }
    bool isUndefined() const noexcept { return t == Undefined; }
    bool isDouble() const noexcept { return t == Double; }
    bool isDateTime() const noexcept { return t == DateTime; }
    bool isInvalid() const noexcept { return t == Invalid; }
    bool isContainer() const noexcept { return t == Array || t == Map; }
    bool isSimpleType() const noexcept { return t >= SimpleType && t <= SimpleType + 0xff; }
    bool isSimpleType(VCborSimpleType st) const noexcept { return t == SimpleType + int(st); }

    // Each gives the default when the type differs.
    VCborSimpleType
    toSimpleType(VCborSimpleType defaultValue = VCborSimpleType::Undefined) const noexcept;
    // An integer unchanged, a double truncated toward zero (saturating).
    vint64 toInteger(vint64 defaultValue = 0) const noexcept;
    // A double, or an integer converted.
    double toDouble(double defaultValue = 0) const noexcept;
    bool toBool(bool defaultValue = false) const noexcept
    {
        return t == True ? true : t == False ? false : defaultValue;
    }
    // The text of a text string only.
    VString toString(const VString &defaultValue = {}) const;
    VByteArray toByteArray(const VByteArray &defaultValue = {}) const;
    VDateTime toDateTime(const VDateTime &defaultValue = {}) const;
    VCborTag tag(VCborTag defaultValue = VCborTag(~vuint64(0))) const noexcept;
    VCborValue taggedValue(const VCborValue &defaultValue = VCborValue()) const;
    // An empty array / map when the type differs.
    VCborArray toArray() const;
    VCborArray toArray(const VCborArray &defaultValue) const;
    VCborMap toMap() const;
    VCborMap toMap(const VCborMap &defaultValue) const;

    // Map lookup by key (text or integer), array lookup by index; undefined
    // when absent or when this is neither.
    const VCborValue operator[](const VString &key) const;
    const VCborValue operator[](VStringView key) const;
    const VCborValue operator[](VLatin1StringView key) const;
    const VCborValue operator[](vint64 key) const;
    const VCborValue operator[](int key) const { return (*this)[vint64(key)]; }

    // Integers and doubles give numbers, text strings strings, booleans
    // booleans, null null, undefined undefined, arrays and maps their JSON
    // forms (map keys as text: text keys as they are, others in compact JSON
    // or decimal form); byte arrays give base64url text, date-times ISO-8601
    // text, tags their tagged value, other simple values and invalid null.
    VJsonValue toJsonValue() const;
    static VCborValue fromJsonValue(const VJsonValue &v);
    // Integers as vint64, doubles, texts, byte arrays, booleans, null as
    // std::nullptr_t, undefined as an invalid VVariant, arrays as
    // VVariantList, maps as VVariantMap, date-times as VDateTime.
    VVariant toVariant() const;
    static VCborValue fromVariant(const VVariant &v);

    // A total order: by type first, then by content (for sorting only).
    int compare(const VCborValue &other) const noexcept;
    friend bool operator==(const VCborValue &a, const VCborValue &b) noexcept;
    friend bool operator<(const VCborValue &a, const VCborValue &b) noexcept
    {
        return a.compare(b) < 0;
    }

private:
    friend struct VCborPrivate::Access;
    friend class VCborArray;
    friend class VCborMap;

    static constexpr bool isTrivial(Type t) noexcept
    {
        return t != String && t != ByteArray && t != Array && t != Map && t != Tag;
    }
    void copyFrom(const VCborValue &other) noexcept;
    // Takes over the content of `other`, which has this value's type and is
    // left empty but still of that type.
    void moveFrom(VCborValue &other) noexcept
    {
        if (t == String) {
            new (&str) VString(std::move(other.str));
        } else if (t == ByteArray) {
            new (&bytes) VByteArray(std::move(other.bytes));
        } else {
            raw = other.raw;
            if (t == Array || t == Map || t == Tag)
                other.raw = 0;
        }
    }
    void release() noexcept;

    union {
        vuint64 raw;
        vint64 integer;
        double dbl;
        VString str;
        VByteArray bytes;
        VCborPrivate::ArrayData *array;
        VCborPrivate::MapData *map;
        VCborPrivate::TagData *tagData;
        vint64 msecs; // of a DateTime; INT64_MIN for an invalid one
    };
    Type t;
};

// Equal values hash equally.
size_t vHash(const VCborValue &value, size_t seed = 0) noexcept;

inline void swap(VCborValue &a, VCborValue &b) noexcept
{
    a.swap(b);
}

// A read-only reference to a value inside a VCborArray or VCborMap (what
// iteration gives). It reads like a VCborValue and copies the value out when
// converted; it is valid while the container is not changed.
class VCborValueConstRef
{
public:
    explicit VCborValueConstRef(const VCborValue *value) noexcept : v(value) {}

    operator VCborValue() const { return *v; }
    VCborValue concrete() const { return *v; }
    const VCborValue &get() const noexcept { return *v; }

    VCborValue::Type type() const noexcept { return v->type(); }
    bool isInteger() const noexcept { return v->isInteger(); }
    bool isByteArray() const noexcept { return v->isByteArray(); }
    bool isString() const noexcept { return v->isString(); }
    bool isArray() const noexcept { return v->isArray(); }
    bool isMap() const noexcept { return v->isMap(); }
    bool isTag() const noexcept { return v->isTag(); }
    bool isFalse() const noexcept { return v->isFalse(); }
    bool isTrue() const noexcept { return v->isTrue(); }
    bool isBool() const noexcept { return v->isBool(); }
    bool isNull() const noexcept { return v->isNull(); }
    bool isUndefined() const noexcept { return v->isUndefined(); }
    bool isDouble() const noexcept { return v->isDouble(); }
    bool isDateTime() const noexcept { return v->isDateTime(); }
    bool isInvalid() const noexcept { return v->isInvalid(); }
    bool isContainer() const noexcept { return v->isContainer(); }
    bool isSimpleType() const noexcept { return v->isSimpleType(); }

    vint64 toInteger(vint64 defaultValue = 0) const noexcept { return v->toInteger(defaultValue); }
    double toDouble(double defaultValue = 0) const noexcept { return v->toDouble(defaultValue); }
    bool toBool(bool defaultValue = false) const noexcept { return v->toBool(defaultValue); }
    VString toString(const VString &defaultValue = {}) const { return v->toString(defaultValue); }
    VByteArray toByteArray(const VByteArray &defaultValue = {}) const
    {
        return v->toByteArray(defaultValue);
    }
    VDateTime toDateTime(const VDateTime &defaultValue = {}) const
    {
        return v->toDateTime(defaultValue);
    }
    VCborArray toArray() const;
    VCborMap toMap() const;
    const VCborValue operator[](const VString &key) const { return (*v)[key]; }
    const VCborValue operator[](VLatin1StringView key) const { return (*v)[key]; }
    const VCborValue operator[](vint64 key) const { return (*v)[key]; }
    VJsonValue toJsonValue() const;
    VVariant toVariant() const;

    friend bool operator==(const VCborValueConstRef &a, const VCborValueConstRef &b) noexcept
    {
        return *a.v == *b.v;
    }
    friend bool operator==(const VCborValueConstRef &a, const VCborValue &b) noexcept
    {
        return *a.v == b;
    }

private:
    const VCborValue *v;
};
