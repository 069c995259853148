#pragma once

// VJsonValue: one JSON value. The kinds are Null, Bool, Double (the only
// number kind), String, Array, Object and Undefined, which is distinct from
// Null: a member that is not there, an index past the end and any lookup in a
// value that is neither an object nor an array give Undefined.
//
// Values are implicitly shared: strings share the VString's block, arrays and
// objects share one immutable-while-shared node with an atomic reference
// count, so copying a value never copies its content. Writing through a
// VJsonArray or VJsonObject detaches a shared node first.
//
// Include vjsonarray.h / vjsonobject.h (or vjsondocument.h, which brings all
// of them) to use toArray() and toObject().

#include "vyr/core/vglobal.h"
#include "vyr/core/vlatin1stringview.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"

#include <cstddef>
#include <new>
#include <utility>

class VJsonArray;
class VJsonObject;
class VVariant;

namespace VJsonPrivate {
struct ArrayData;
struct ObjectData;
struct Access;
} // namespace VJsonPrivate

class VJsonValue
{
public:
    enum Type {
        Null = 0x0,
        Bool = 0x1,
        Double = 0x2,
        String = 0x3,
        Array = 0x4,
        Object = 0x5,
        Undefined = 0x80
    };

    VJsonValue(Type type = Null) noexcept : t(type)
    {
        raw = 0; // also no node, and for String a null text
        if (type == String)
            new (&str) VString();
        else if (unsigned(type) > Object && type != Undefined) // not a kind
            t = Undefined;
    }
    VJsonValue(std::nullptr_t) noexcept : t(Null) { raw = 0; }
    VJsonValue(bool b) noexcept : t(Bool) { raw = 0, boolean = b; }
    VJsonValue(double d) noexcept : t(Double) { dbl = d; }
    VJsonValue(int i) noexcept : t(Double) { dbl = double(i); }
    VJsonValue(unsigned i) noexcept : t(Double) { dbl = double(i); }
    VJsonValue(long i) noexcept : t(Double) { dbl = double(i); }
    VJsonValue(long long i) noexcept : t(Double) { dbl = double(i); }
    VJsonValue(unsigned long i) noexcept : t(Double) { dbl = double(i); }
    VJsonValue(unsigned long long i) noexcept : t(Double) { dbl = double(i); }
    VJsonValue(const VString &s) noexcept;
    VJsonValue(VString &&s) noexcept;
    VJsonValue(VStringView s);
    VJsonValue(VLatin1StringView s);
    VJsonValue(const char *utf8); // UTF-8 text; a null pointer gives an empty string
    VJsonValue(const VJsonArray &a) noexcept;
    VJsonValue(VJsonArray &&a) noexcept;
    VJsonValue(const VJsonObject &o) noexcept;
    VJsonValue(VJsonObject &&o) noexcept;

    VJsonValue(const VJsonValue &other) noexcept : t(other.t)
    {
        if (isTrivial(t))
            raw = other.raw;
        else
            copyFrom(other);
    }
    VJsonValue(VJsonValue &&other) noexcept : t(other.t)
    {
        if (isTrivial(t))
            raw = other.raw;
        else
            moveFrom(other);
    }
    ~VJsonValue()
    {
        if (!isTrivial(t))
            release();
    }
    VJsonValue &operator=(const VJsonValue &other) noexcept;
    VJsonValue &operator=(VJsonValue &&other) noexcept
    {
        if (this != &other) {
            if (!isTrivial(t))
                release();
            t = other.t;
            if (isTrivial(t))
                raw = other.raw;
            else
                moveFrom(other);
        }
        return *this;
    }
    void swap(VJsonValue &other) noexcept;

    // From and to the generic value holder: null <-> std::nullptr_t, bool,
    // numbers <-> double, text <-> VString, arrays <-> VVariantList, objects <->
    // VVariantMap, undefined <-> an invalid VVariant. fromVariant() maps
    // integers, VByteArray (UTF-8), VStringList, VHash<VString, VVariant> and
    // held JSON values too; what has no JSON form gives Null.
    static VJsonValue fromVariant(const VVariant &variant);
    VVariant toVariant() const;

    Type type() const noexcept { return t; }
    bool isNull() const noexcept { return t == Null; }
    bool isBool() const noexcept { return t == Bool; }
    bool isDouble() const noexcept { return t == Double; }
    bool isString() const noexcept { return t == String; }
    bool isArray() const noexcept { return t == Array; }
    bool isObject() const noexcept { return t == Object; }
    bool isUndefined() const noexcept { return t == Undefined; }

    // Each gives the default when the kind differs.
    bool toBool(bool defaultValue = false) const noexcept
    {
        return t == Bool ? boolean : defaultValue;
    }
    double toDouble(double defaultValue = 0) const noexcept
    {
        return t == Double ? dbl : defaultValue;
    }
    // A whole number within the signed 32-bit range; anything else (2.5,
    // 2^31, a string) gives the default.
    int toInt(int defaultValue = 0) const noexcept;
    // A whole number within the signed 64-bit range, else the default.
    vint64 toInteger(vint64 defaultValue = 0) const noexcept;
    // The text of a string; a null (so empty) text for every other kind.
    VString toString() const;
    VString toString(const VString &defaultValue) const;
    // An empty array / object when the kind differs.
    VJsonArray toArray() const;
    VJsonArray toArray(const VJsonArray &defaultValue) const;
    VJsonObject toObject() const;
    VJsonObject toObject(const VJsonObject &defaultValue) const;

    // Lookups: Undefined when this is not an object (array) or the member
    // (index) is missing.
    const VJsonValue operator[](VStringView key) const;
    const VJsonValue operator[](VLatin1StringView key) const;
    const VJsonValue operator[](const VString &key) const;
    const VJsonValue operator[](const char *utf8Key) const;
    const VJsonValue operator[](vsizetype index) const;
    const VJsonValue operator[](int index) const { return (*this)[vsizetype(index)]; }

    // By value: the same kind and equal content. Numbers compare as doubles
    // (so 0 equals -0), the number 1 and the string "1" differ, Undefined
    // equals Undefined.
    friend bool operator==(const VJsonValue &a, const VJsonValue &b) noexcept;

private:
    friend struct VJsonPrivate::Access;
    friend class VJsonArray;
    friend class VJsonObject;

    static constexpr bool isTrivial(Type t) noexcept { return t < String || t == Undefined; }
    void copyFrom(const VJsonValue &other) noexcept;
    // Takes over the content of `other`, which has this value's kind and is
    // left empty (a null string, no node) but still of that kind.
    void moveFrom(VJsonValue &other) noexcept
    {
        if (t == String) {
            new (&str) VString(std::move(other.str));
        } else {
            raw = other.raw;
            if (t == Array || t == Object)
                other.raw = 0;
        }
    }
    void release() noexcept;

    union {
        vuint64 raw;
        bool boolean;
        double dbl;
        VString str;
        VJsonPrivate::ArrayData *array;
        VJsonPrivate::ObjectData *object;
    };
    Type t;
};

// Equal values hash equally (numbers by value, +0 and -0 alike), so
// VJsonValue can key a VHash.
size_t vHash(const VJsonValue &value, size_t seed = 0) noexcept;

inline void swap(VJsonValue &a, VJsonValue &b) noexcept
{
    a.swap(b);
}

// A writable reference to a member of a VJsonObject or an element of a
// VJsonArray, as non-const operator[] gives it. Reading gives the current
// value (Undefined for a missing member); assigning writes through, and
// assigning Undefined to an object member removes it. It does not create the
// member by itself being taken.
class VJsonValueRef
{
public:
    VJsonValueRef(VJsonObject *object, const VString &key) : o(object), k(key) {}
    VJsonValueRef(VJsonArray *array, vsizetype index) : a(array), i(index) {}
    VJsonValueRef(const VJsonValueRef &) = default;

    VJsonValueRef &operator=(const VJsonValue &value);
    VJsonValueRef &operator=(const VJsonValueRef &other) { return *this = other.value(); }

    VJsonValue value() const;
    operator VJsonValue() const { return value(); }

    VJsonValue::Type type() const { return value().type(); }
    bool isNull() const { return type() == VJsonValue::Null; }
    bool isBool() const { return type() == VJsonValue::Bool; }
    bool isDouble() const { return type() == VJsonValue::Double; }
    bool isString() const { return type() == VJsonValue::String; }
    bool isArray() const { return type() == VJsonValue::Array; }
    bool isObject() const { return type() == VJsonValue::Object; }
    bool isUndefined() const { return type() == VJsonValue::Undefined; }
    bool toBool(bool defaultValue = false) const { return value().toBool(defaultValue); }
    int toInt(int defaultValue = 0) const { return value().toInt(defaultValue); }
    vint64 toInteger(vint64 defaultValue = 0) const { return value().toInteger(defaultValue); }
    double toDouble(double defaultValue = 0) const { return value().toDouble(defaultValue); }
    VString toString() const { return value().toString(); }
    VJsonArray toArray() const;
    VJsonObject toObject() const;

    friend bool operator==(const VJsonValueRef &a, const VJsonValue &b) { return a.value() == b; }

private:
    VJsonObject *o = nullptr;
    VJsonArray *a = nullptr;
    VString k;
    vsizetype i = 0;
};
