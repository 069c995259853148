#pragma once

// VVariant: a type-tagged value holder. It is invalid (holds nothing), null
// of a type (VVariant(VMetaType) holds a default-constructed value that counts
// as null until set), or holds a copy of a value of any copyable type,
// pointers included. Small values (up to 24 bytes) live inside the variant,
// larger ones on the heap.
//
// VMetaType describes a type: a small integer id (fixed for the framework's
// own types, handed out on first use for every other type), a name, and what
// the variant needs to copy, destroy and compare it. VMetaType::convert turns
// a held value into another type: between text, byte arrays, booleans and
// numbers (see below), from a held T* or const T* to a const T* (and nothing
// else to a pointer), between VStringList and VVariantList, between
// VVariantMap and VVariantHash, and from JSON and CBOR values through their
// variant form.
//
// Conversions of text: toInt() and the other integer conversions read a
// base-10 number (0 and failure when the text spells none that fits),
// toBool() is false for an empty text, "0" or "false" in any letter case and
// true otherwise. toString() of a boolean is "true"/"false", of an integer its
// decimal text, of a double its shortest round-trip text.
//
// Equality: two invalid variants are equal; values of one type compare with
// the type's operator== (a type without one never compares equal); numbers
// of different types compare by value; anything else differs.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <atomic>
#include <concepts>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

class VVariant;
class VDateTime;
class VJsonValue;
class VJsonObject;
class VJsonArray;
class VJsonDocument;
class VCborValue;
class VCborMap;
class VCborArray;
class VChar;

using VVariantList = VList<VVariant>;
using VVariantMap = VMap<VString, VVariant>;
using VVariantHash = VHash<VString, VVariant>;

namespace VyrPrivate {

// What a VMetaType knows of its type. One constant instance per type.
struct VMetaTypeInterface
{
    mutable std::atomic<int> typeId; // 0 until registered
    int builtinId;                   // the fixed id of a framework type, else 0
    const char *(*name)();
    size_t size;
    size_t alignment;
    bool storedInline; // fits a variant's inline buffer and moves without throwing
    void (*defaultConstruct)(void *where);
    void (*copyConstruct)(void *where, const void *from);
    void (*moveConstruct)(void *where, void *from);
    void (*destruct)(void *what);
    bool (*equals)(const void *a, const void *b); // null: no operator==
    bool (*isNull)(const void *what);             // null: never null
    const VMetaTypeInterface *(*pointee)();       // T* and const T*: T's; else null
    bool pointeeIsConst;
};

// The type's name as the compiler spells it.
const char *typeNameFromSignature(const char *signature, size_t length, char *buffer,
                                  size_t bufferSize) noexcept;

template<class T> const char *variantTypeNameOf()
{
    static char buffer[256];
    static const char *const name = typeNameFromSignature(
        __PRETTY_FUNCTION__, sizeof(__PRETTY_FUNCTION__) - 1, buffer, sizeof buffer);
    return name;
}

template<class T> struct VMetaTypeBuiltinId : std::integral_constant<int, 0>
{};

#define V_DECLARE_BUILTIN_METATYPE(Type, Id)                                                       \
    template<> struct VMetaTypeBuiltinId<Type> : std::integral_constant<int, Id>                   \
    {};

V_DECLARE_BUILTIN_METATYPE(bool, 1)
V_DECLARE_BUILTIN_METATYPE(int, 2)
V_DECLARE_BUILTIN_METATYPE(unsigned int, 3)
V_DECLARE_BUILTIN_METATYPE(long long, 4)
V_DECLARE_BUILTIN_METATYPE(unsigned long long, 5)
V_DECLARE_BUILTIN_METATYPE(double, 6)
V_DECLARE_BUILTIN_METATYPE(float, 7)
V_DECLARE_BUILTIN_METATYPE(long, 8)
V_DECLARE_BUILTIN_METATYPE(unsigned long, 9)
V_DECLARE_BUILTIN_METATYPE(short, 10)
V_DECLARE_BUILTIN_METATYPE(unsigned short, 11)
V_DECLARE_BUILTIN_METATYPE(char, 12)
V_DECLARE_BUILTIN_METATYPE(signed char, 13)
V_DECLARE_BUILTIN_METATYPE(unsigned char, 14)
V_DECLARE_BUILTIN_METATYPE(std::nullptr_t, 15)
V_DECLARE_BUILTIN_METATYPE(VString, 20)
V_DECLARE_BUILTIN_METATYPE(VByteArray, 21)
V_DECLARE_BUILTIN_METATYPE(VStringList, 22)
V_DECLARE_BUILTIN_METATYPE(VChar, 23)
V_DECLARE_BUILTIN_METATYPE(VVariantList, 24)
V_DECLARE_BUILTIN_METATYPE(VVariantMap, 25)
V_DECLARE_BUILTIN_METATYPE(VVariantHash, 26)
V_DECLARE_BUILTIN_METATYPE(VDateTime, 27)
V_DECLARE_BUILTIN_METATYPE(VJsonValue, 30)
V_DECLARE_BUILTIN_METATYPE(VJsonObject, 31)
V_DECLARE_BUILTIN_METATYPE(VJsonArray, 32)
V_DECLARE_BUILTIN_METATYPE(VJsonDocument, 33)
V_DECLARE_BUILTIN_METATYPE(VCborValue, 34)
V_DECLARE_BUILTIN_METATYPE(VCborMap, 35)
V_DECLARE_BUILTIN_METATYPE(VCborArray, 36)
V_DECLARE_BUILTIN_METATYPE(VVariant, 40)
#undef V_DECLARE_BUILTIN_METATYPE

template<class T, class... U> inline constexpr bool isOneOf = (std::is_same_v<T, U> || ...);

template<class T> struct VMetaTypeFor
{
    static constexpr bool hasEquals = requires(const T &a, const T &b)
    {
        {
            a == b
            } -> std::convertible_to<bool>;
    };

    static const VMetaTypeInterface *pointeeInterface();

    static constexpr VMetaTypeInterface make() noexcept
    {
        return VMetaTypeInterface{
            {0},
            VMetaTypeBuiltinId<T>::value,
            &variantTypeNameOf<T>,
            sizeof(T),
            alignof(T),
            sizeof(T) <= 24 && alignof(T) <= alignof(std::max_align_t) &&
                std::is_nothrow_move_constructible_v<T>,
            [](void *where) {
                if constexpr (std::is_default_constructible_v<T>)
                    new (where) T();
                else
                    __builtin_trap(); // such a variant is only made from a value
            },
            [](void *where, const void *from) {
                // A type that cannot be copied (an object seen through a
                // pointer) is never held by value.
                if constexpr (std::is_copy_constructible_v<T>)
                    new (where) T(*static_cast<const T *>(from));
                else
                    __builtin_trap();
            },
            [](void *where, void *from) {
                if constexpr (std::is_move_constructible_v<T>)
                    new (where) T(std::move(*static_cast<T *>(from)));
                else if constexpr (std::is_copy_constructible_v<T>)
                    new (where) T(*static_cast<const T *>(from));
                else
                    __builtin_trap();
            },
            [](void *what) { static_cast<T *>(what)->~T(); },
            hasEquals ? +[](const void *a, const void *b) -> bool {
                if constexpr (hasEquals)
                    return bool(*static_cast<const T *>(a) == *static_cast<const T *>(b));
                else
                    return false;
            }
                      : nullptr,
            (std::is_pointer_v<T> || std::is_same_v<T, std::nullptr_t> ||
             isOneOf<T, VString, VByteArray, VDateTime>)
                ? +[](const void *what) -> bool {
                      if constexpr (std::is_pointer_v<T>)
                          return *static_cast<const T *>(what) == nullptr;
                      else if constexpr (std::is_same_v<T, std::nullptr_t>)
                          return true;
                      else if constexpr (isOneOf<T, VString, VByteArray, VDateTime>)
                          return static_cast<const T *>(what)->isNull();
                      else
                          return false;
                  }
                : nullptr,
            std::is_pointer_v<T> ? &VMetaTypeFor::pointeeInterface : nullptr,
            std::is_pointer_v<T> && std::is_const_v<std::remove_pointer_t<T>>,
        };
    }

    static inline const VMetaTypeInterface iface = make();
};

template<class T> const VMetaTypeInterface *VMetaTypeFor<T>::pointeeInterface()
{
    if constexpr (std::is_pointer_v<T>) {
        using P = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_void_v<P> || std::is_function_v<P>)
            return nullptr;
        else
            return &VMetaTypeFor<P>::iface;
    } else {
        return nullptr;
    }
}

} // namespace VyrPrivate

class VMetaType
{
public:
    // Fixed ids of the framework's types; every other type gets an id from
    // User upwards the first time its id is asked for.
    enum Type : int {
        UnknownType = 0,
        Bool = 1,
        Int = 2,
        UInt = 3,
        LongLong = 4,
        ULongLong = 5,
        Double = 6,
        Float = 7,
        Long = 8,
        ULong = 9,
        Short = 10,
        UShort = 11,
        Char = 12,
        SChar = 13,
        UChar = 14,
        Nullptr = 15,
        VString = 20,
        VByteArray = 21,
        VStringList = 22,
        VChar = 23,
        VVariantList = 24,
        VVariantMap = 25,
        VVariantHash = 26,
        VDateTime = 27,
        VJsonValue = 30,
        VJsonObject = 31,
        VJsonArray = 32,
        VJsonDocument = 33,
        VCborValue = 34,
        VCborMap = 35,
        VCborArray = 36,
        VVariant = 40,
        User = 1024
    };

    constexpr VMetaType() noexcept = default;
    explicit constexpr VMetaType(const VyrPrivate::VMetaTypeInterface *iface) noexcept : d(iface) {}
    // The type registered under `typeId` (invalid when none is).
    explicit VMetaType(int typeId);

    template<class T> static VMetaType fromType() noexcept
    {
        return VMetaType(&VyrPrivate::VMetaTypeFor<std::remove_cv_t<T>>::iface);
    }

    bool isValid() const noexcept { return d != nullptr; }
    int id() const noexcept;
    const char *name() const noexcept { return d ? d->name() : nullptr; }
    vsizetype sizeOf() const noexcept { return d ? vsizetype(d->size) : 0; }
    const VyrPrivate::VMetaTypeInterface *iface() const noexcept { return d; }

    // Converts the value at `from` (of type `fromType`) into the existing
    // object at `to` (of type `toType`). False, leaving a default value at
    // `to` where one could be made, when there is no such conversion or the
    // value does not convert (text that spells no number).
    static bool convert(VMetaType fromType, const void *from, VMetaType toType, void *to);
    // Whether a conversion between the two types exists at all.
    static bool canConvert(VMetaType fromType, VMetaType toType);

    friend bool operator==(VMetaType a, VMetaType b) noexcept
    {
        return a.d == b.d || (a.d && b.d && a.id() == b.id());
    }

private:
    const VyrPrivate::VMetaTypeInterface *d = nullptr;
};

class VVariant
{
public:
    VVariant() noexcept = default;
    // A null value of `type`: a default-constructed value that isNull().
    explicit VVariant(VMetaType type);
    // A copy of the value at `copy` (of type `type`); null of the type when
    // `copy` is null.
    VVariant(VMetaType type, const void *copy);

    VVariant(bool b) { construct(b); }
    VVariant(int i) { construct(i); }
    VVariant(unsigned int i) { construct(i); }
    VVariant(long i) { construct(static_cast<long long>(i)); }
    VVariant(unsigned long i) { construct(static_cast<unsigned long long>(i)); }
    VVariant(long long i) { construct(i); }
    VVariant(unsigned long long i) { construct(i); }
    VVariant(double d) { construct(d); }
    VVariant(float f) { construct(f); }
    VVariant(std::nullptr_t) { construct(nullptr); }
    VVariant(const char *utf8); // a VString
    VVariant(const ::VString &s) { construct(s); }
    VVariant(::VString &&s) { construct(std::move(s)); }
    VVariant(VStringView s);       // a VString
    VVariant(VLatin1StringView s); // a VString
    VVariant(const ::VByteArray &b) { construct(b); }
    VVariant(const ::VStringList &l) { construct(l); }
    VVariant(const ::VVariantList &l) { construct(l); }
    VVariant(const ::VVariantMap &m) { construct(m); }
    VVariant(const ::VVariantHash &h) { construct(h); }
    VVariant(::VChar c) { construct(c); }
    VVariant(const ::VDateTime &dt);
    VVariant(const ::VJsonValue &v);
    VVariant(const ::VJsonObject &o);
    VVariant(const ::VJsonArray &a);
    VVariant(const ::VJsonDocument &d);
    VVariant(const ::VCborValue &v);
    VVariant(const ::VCborMap &m);
    VVariant(const ::VCborArray &a);

    VVariant(const VVariant &other);
    VVariant(VVariant &&other) noexcept;
    ~VVariant() { destroy(); }
    VVariant &operator=(const VVariant &other);
    VVariant &operator=(VVariant &&other) noexcept;
    void swap(VVariant &other) noexcept;

    // Holds exactly T (a VVariant gives itself).
    template<class T> static VVariant fromValue(const T &value)
    {
        using U = std::remove_cv_t<T>;
        if constexpr (std::is_same_v<U, VVariant>) {
            return value;
        } else {
            VVariant v;
            v.template constructAs<U>(value);
            return v;
        }
    }
    template<class T> void setValue(const T &value) { *this = fromValue(value); }

    bool isValid() const noexcept { return t != nullptr; }
    // Invalid, null of a type, or a held value that is null itself (a null
    // VString or VByteArray, an invalid VDateTime, a null pointer, nullptr).
    bool isNull() const noexcept;
    void clear() noexcept { destroy(); }

    VMetaType metaType() const noexcept { return VMetaType(t); }
    int typeId() const noexcept { return VMetaType(t).id(); }
    int userType() const noexcept { return typeId(); }
    const char *typeName() const noexcept { return t ? t->name() : nullptr; }

    // The held value in place (null when invalid).
    const void *constData() const noexcept { return t ? (onHeap ? heap : buffer) : nullptr; }
    const void *data() const noexcept { return constData(); }
    void *data() noexcept { return t ? (onHeap ? heap : buffer) : nullptr; }

    // The held T in place, or null when the variant holds another type.
    template<class T> const T *get_if() const noexcept
    {
        return holds<T>() ? static_cast<const T *>(constData()) : nullptr;
    }
    template<class T> T *get_if() noexcept
    {
        return holds<T>() ? static_cast<T *>(data()) : nullptr;
    }
    template<class T> bool holds() const noexcept
    {
        return t && VMetaType(t) == VMetaType::fromType<T>();
    }

    // A copy of the held T, or the value converted to T, or T() when it does
    // not convert.
    template<class T> T value() const
    {
        using U = std::remove_cv_t<T>;
        if constexpr (std::is_same_v<U, VVariant>) {
            return *this;
        } else {
            if (const U *p = get_if<U>())
                return *p;
            U result{};
            if (t)
                VMetaType::convert(metaType(), constData(), VMetaType::fromType<U>(), &result);
            return result;
        }
    }
    template<class T> bool canConvert() const
    {
        return t && VMetaType::canConvert(metaType(), VMetaType::fromType<T>());
    }
    bool canConvert(VMetaType target) const
    {
        return t && VMetaType::canConvert(metaType(), target);
    }
    // Converts in place; on failure the variant becomes null of `target`.
    bool convert(VMetaType target);

    ::VString toString() const;
    ::VByteArray toByteArray() const;
    ::VStringList toStringList() const;
    bool toBool() const;
    int toInt(bool *ok = nullptr) const;
    uint toUInt(bool *ok = nullptr) const;
    vint64 toLongLong(bool *ok = nullptr) const;
    vuint64 toULongLong(bool *ok = nullptr) const;
    double toDouble(bool *ok = nullptr) const;
    float toFloat(bool *ok = nullptr) const;
    ::VVariantList toList() const;
    ::VVariantMap toMap() const;
    ::VVariantHash toHash() const;
    ::VDateTime toDateTime() const;
    ::VJsonValue toJsonValue() const;
    ::VJsonObject toJsonObject() const;
    ::VJsonArray toJsonArray() const;

    friend bool operator==(const VVariant &a, const VVariant &b);

private:
    template<class T, class Arg> void constructAs(Arg &&value)
    {
        const VyrPrivate::VMetaTypeInterface *iface = &VyrPrivate::VMetaTypeFor<T>::iface;
        if (iface->storedInline) {
            new (buffer) T(std::forward<Arg>(value));
            onHeap = false;
        } else {
            void *p = allocate(iface);
            new (p) T(std::forward<Arg>(value));
            heap = p;
            onHeap = true;
        }
        t = iface;
        nullOfType = false;
    }
    template<class Arg> void construct(Arg &&value)
    {
        constructAs<std::remove_cvref_t<Arg>>(std::forward<Arg>(value));
    }
    static void *allocate(const VyrPrivate::VMetaTypeInterface *iface);
    void constructFrom(const VyrPrivate::VMetaTypeInterface *iface, const void *copy);
    void destroy() noexcept;

    union {
        alignas(std::max_align_t) unsigned char buffer[24];
        void *heap;
    };
    const VyrPrivate::VMetaTypeInterface *t = nullptr;
    bool onHeap = false;
    bool nullOfType = false;
};

inline void swap(VVariant &a, VVariant &b) noexcept
{
    a.swap(b);
}
