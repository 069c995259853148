/*
 * Hands out integer ids for C++ types, converts values between the types it knows and keeps one
 * value of a run-time type inside a VVariant. Ids live in one process-wide registry behind a mutex
 * and are given out when a type is first asked for its id. A conversion works on a pair of meta
 * types and untyped pointers: a scalar source is read into a neutral Scalar and written out again
 * as the target, while containers go through the JSON, CBOR or variant form of the source.
 * canConvert judges by the types alone, so a conversion it allows can still fail on the value. The
 * VVariant accessors try the exact type first and fall back to VMetaType::convert, and a VVariant
 * counts as empty while its `t` is null.
 */
#include "vyr/core/vvariant.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vcborvalue.h"
#include "vyr/core/vdatetime.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

using VyrPrivate::VMetaTypeInterface;

// ---------------------------------------------------------------------------
// Type names and ids

const char *VyrPrivate::typeNameFromSignature(const char *signature, size_t length, char *buffer,
                                              size_t bufferSize) noexcept
{
    // "const char* VyrPrivate::variantTypeNameOf() [with T = Foo; ...]"
    const char *begin = std::strstr(signature, "T = ");
    // Stays 0 when the marker is not found, which makes the result an empty string.
    size_t n = 0;
    if (begin) {
        begin += 4;
        const char *end = signature + length;
        // Counts open brackets, so that a separator inside the type's own name does not end it.
        // With "[with T = Foo; U = int]" the scan stops at the ';' and gives "Foo"; with "T =
        // Foo[3]]" the first ']' only closes the '[' and the second one ends the name.
        int depth = 0;
        const char *p = begin;
        for (; p < end; ++p) {
            if (*p == '<' || *p == '(' || *p == '[')
                ++depth;
            else if ((*p == '>' || *p == ')') && depth > 0)
                --depth;
            else if (*p == ']' && depth == 0)
                break;
            else if (*p == ']')
                --depth;
            else if (*p == ';' && depth == 0)
                break;
        }
        // A name that is too long is cut, leaving one byte for the terminator. `bufferSize` must
        // be at least 1, as the subtraction is unsigned.
        n = std::min(size_t(p - begin), bufferSize - 1);
        std::memcpy(buffer, begin, n);
    }
    buffer[n] = 0;
    return buffer;
}

namespace {

// The process-wide table behind VMetaType(int). An id enters it the first time id() is called on
// the type, so a type nobody has asked yet cannot be looked up by number.
struct Registry
{
    // Guards `byId` and `next`. It is not recursive, so nothing that may register a type can run
    // while it is held.
    std::mutex lock;
    std::unordered_map<int, const VMetaTypeInterface *> byId;
    // Ids from here on follow the order of first use and can differ between two runs, so they are
    // no good as stored data.
    int next = VMetaType::User;
};

Registry &registry()
{
    static Registry *r = new Registry; // never destroyed: ids stay readable at exit
    return *r;
}

// The slow path of VMetaType::id(): gives the interface its id, enters it in the table and returns
// the id.
int registerType(const VMetaTypeInterface *iface)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    // Looks again under the lock, because another thread may have registered the same interface
    // after id() read a zero. Without this the type could use up a second id.
    int id = iface->typeId.load(std::memory_order_acquire);
    if (id)
        return id;
    // A non-zero builtinId is fixed and used as it is; zero means that the next free number is
    // taken.
    id = iface->builtinId ? iface->builtinId : r.next++;
    // A type met through two interface instances (one per shared library)
    // keeps the first id.
    r.byId.emplace(id, iface);
    // Published only after the table entry exists, so whoever reads this id can already look it up
    // through VMetaType(int).
    iface->typeId.store(id, std::memory_order_release);
    return id;
}

} // namespace

// Takes no lock once the type has its id; the first call registers it. A zero in typeId therefore
// means "not registered yet" and cannot serve as a real id.
int VMetaType::id() const noexcept
{
    if (!d)
        return UnknownType;
    const int id = d->typeId.load(std::memory_order_acquire);
    return id ? id : registerType(d);
}

// Finds the type for an id. An unknown id leaves `d` null, which makes an invalid type. A type
// outside the list below is found only if its id() was called earlier.
VMetaType::VMetaType(int typeId)
{
    // Make sure the framework's own types are known by id.
    static const bool builtinsRegistered = [] {
        const VMetaType types[] = {
            fromType<bool>(),
            fromType<int>(),
            fromType<unsigned int>(),
            fromType<long long>(),
            fromType<unsigned long long>(),
            fromType<double>(),
            fromType<float>(),
            fromType<long>(),
            fromType<unsigned long>(),
            fromType<short>(),
            fromType<unsigned short>(),
            fromType<char>(),
            fromType<signed char>(),
            fromType<unsigned char>(),
            fromType<std::nullptr_t>(),
            fromType<::VString>(),
            fromType<::VByteArray>(),
            fromType<::VStringList>(),
            fromType<::VChar>(),
            fromType<::VVariantList>(),
            fromType<::VVariantMap>(),
            fromType<::VVariantHash>(),
            fromType<::VDateTime>(),
            fromType<::VJsonValue>(),
            fromType<::VJsonObject>(),
            fromType<::VJsonArray>(),
            fromType<::VJsonDocument>(),
            fromType<::VCborValue>(),
            fromType<::VCborMap>(),
            fromType<::VCborArray>(),
        };
        // Called for the side effect: id() enters the type in the registry.
        for (const VMetaType &t : types)
            (void)t.id();
        return true;
    }();
    (void)builtinsRegistered;
    Registry &r = registry();
    // Taken only after the list above has been registered, because registerType locks the same
    // mutex and would otherwise deadlock.
    std::lock_guard guard(r.lock);
    const auto it = r.byId.find(typeId);
    d = it == r.byId.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Conversions

namespace {

// A value of one of the scalar types, read for conversion.
struct Scalar
{
    // Tells which of the fields below holds the value; the others keep their defaults. Integers of
    // every width are widened to `i` or `u`, so the writers need to handle only a few kinds.
    enum Kind { None, Bool, Signed, Unsigned, Double, Text, Bytes } kind = None;
    bool b = false;
    vint64 i = 0;
    vuint64 u = 0;
    double d = 0;
    VString text;
    VByteArray bytes;
};

// The types writeScalar can write. Both lists must stay the same, since convert sends every target
// named here to writeScalar. VChar is missing because it can be read as a scalar but not written
// as one.
bool isScalarId(int id)
{
    switch (id) {
    case VMetaType::Bool:
    case VMetaType::Int:
    case VMetaType::UInt:
    case VMetaType::LongLong:
    case VMetaType::ULongLong:
    case VMetaType::Double:
    case VMetaType::Float:
    case VMetaType::Long:
    case VMetaType::ULong:
    case VMetaType::Short:
    case VMetaType::UShort:
    case VMetaType::Char:
    case VMetaType::SChar:
    case VMetaType::UChar:
    case VMetaType::VString:
    case VMetaType::VByteArray:
        return true;
    default:
        return false;
    }
}

// An unchecked cast: the caller must already know from the id that `p` points to a T.
template<class T> const T &as(const void *p)
{
    return *static_cast<const T *>(p);
}

// Reads a scalar, or a JSON / CBOR / character value that holds one.
bool readScalar(int id, const void *p, Scalar &s)
{
    // When nothing can be read the result is false and `s` keeps the kind None, which the readers
    // below refuse.
    switch (id) {
    case VMetaType::Bool:
        s.kind = Scalar::Bool;
        s.b = as<bool>(p);
        return true;
    case VMetaType::Int:
        s.kind = Scalar::Signed;
        s.i = as<int>(p);
        return true;
    case VMetaType::Long:
        s.kind = Scalar::Signed;
        s.i = as<long>(p);
        return true;
    case VMetaType::LongLong:
        s.kind = Scalar::Signed;
        s.i = as<long long>(p);
        return true;
    case VMetaType::Short:
        s.kind = Scalar::Signed;
        s.i = as<short>(p);
        return true;
    // The char types are read as numbers, not as characters: a char 'A' turns into the text "65".
    // A VChar, in contrast, is read as a text of one character.
    case VMetaType::Char:
        s.kind = Scalar::Signed;
        s.i = as<char>(p);
        return true;
    case VMetaType::SChar:
        s.kind = Scalar::Signed;
        s.i = as<signed char>(p);
        return true;
    case VMetaType::UInt:
        s.kind = Scalar::Unsigned;
        s.u = as<unsigned int>(p);
        return true;
    case VMetaType::ULong:
        s.kind = Scalar::Unsigned;
        s.u = as<unsigned long>(p);
        return true;
    case VMetaType::ULongLong:
        s.kind = Scalar::Unsigned;
        s.u = as<unsigned long long>(p);
        return true;
    case VMetaType::UShort:
        s.kind = Scalar::Unsigned;
        s.u = as<unsigned short>(p);
        return true;
    case VMetaType::UChar:
        s.kind = Scalar::Unsigned;
        s.u = as<unsigned char>(p);
        return true;
    case VMetaType::Double:
        s.kind = Scalar::Double;
        s.d = as<double>(p);
        return true;
    // Widening is exact, but the extra digits show in text: 0.1f is written as
    // 0.10000000149011612.
    case VMetaType::Float:
        s.kind = Scalar::Double;
        s.d = as<float>(p);
        return true;
    case VMetaType::VString:
        s.kind = Scalar::Text;
        s.text = as<::VString>(p);
        return true;
    case VMetaType::VChar:
        s.kind = Scalar::Text;
        s.text = ::VString(as<::VChar>(p));
        return true;
    case VMetaType::VByteArray:
        s.kind = Scalar::Bytes;
        s.bytes = as<::VByteArray>(p);
        return true;
    case VMetaType::VJsonValue: {
        const ::VJsonValue &v = as<::VJsonValue>(p);
        switch (v.type()) {
        case ::VJsonValue::Bool:
            s.kind = Scalar::Bool;
            s.b = v.toBool();
            return true;
        // JSON numbers are read as doubles, so an integer beyond 2^53 may already be rounded here.
        // CBOR integers below are read as 64-bit integers.
        case ::VJsonValue::Double:
            s.kind = Scalar::Double;
            s.d = v.toDouble();
            return true;
        case ::VJsonValue::String:
            s.kind = Scalar::Text;
            s.text = v.toString();
            return true;
        // Other kinds, such as arrays and objects, are no scalars; converting them to one fails.
        default:
            return false;
        }
    }
    case VMetaType::VCborValue: {
        const ::VCborValue &v = as<::VCborValue>(p);
        switch (v.type()) {
        case ::VCborValue::False:
        case ::VCborValue::True:
            s.kind = Scalar::Bool;
            s.b = v.isTrue();
            return true;
        case ::VCborValue::Integer:
            s.kind = Scalar::Signed;
            s.i = v.toInteger();
            return true;
        case ::VCborValue::Double:
            s.kind = Scalar::Double;
            s.d = v.toDouble();
            return true;
        case ::VCborValue::String:
            s.kind = Scalar::Text;
            s.text = v.toString();
            return true;
        case ::VCborValue::ByteArray:
            s.kind = Scalar::Bytes;
            s.bytes = v.toByteArray();
            return true;
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

::VString shortestText(double d)
{
    // std::to_chars without a precision writes the fewest digits that read back to the same
    // double, at most 24 characters. It adds no terminator, so the length comes from `r.ptr`.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return ::VString::fromLatin1(buf, vsizetype(r.ptr - buf));
}

// Text to integer: the whole text (blanks around allowed) must be a base-10
// number that fits.
bool textToSigned(const ::VString &text, vint64 &out)
{
    // `out` is assigned even on failure, so it means something only when the result is true.
    bool ok = false;
    out = text.toLongLong(&ok, 10);
    return ok;
}

// Kept apart from textToSigned for the upper half of the range: "18446744073709551615" is read
// here but does not fit a vint64.
bool textToUnsigned(const ::VString &text, vuint64 &out)
{
    bool ok = false;
    out = text.toULongLong(&ok, 10);
    return ok;
}

// Reads a scalar as a signed 64-bit integer (doubles rounded half away from zero).
bool toSigned(const Scalar &s, vint64 &out)
{
    switch (s.kind) {
    case Scalar::Bool:
        out = s.b;
        return true;
    case Scalar::Signed:
        out = s.i;
        return true;
    case Scalar::Unsigned:
        out = vint64(s.u);
        // Values above INT64_MAX have no signed form. `out` has been assigned by then, so callers
        // must look at the result first.
        return s.u <= vuint64(INT64_MAX);
    case Scalar::Double: {
        if (!std::isfinite(s.d))
            return false;
        // Rounds before the range check, since rounding may carry a value to the limit: 2.5 gives
        // 3 and -2.5 gives -3.
        const double r = std::round(s.d);
        // The limits are -2^63 and 2^63, which a double holds exactly. INT64_MAX itself is not
        // exact as a double, hence the >= on the upper side. Casting a value outside the range
        // would be undefined.
        if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
            return false;
        out = vint64(r);
        return true;
    }
    // Text has to be an integer already and is not rounded: "2.5" fails where the double 2.5 gives
    // 3.
    case Scalar::Text:
        return textToSigned(s.text, out);
    case Scalar::Bytes:
        return textToSigned(::VString::fromUtf8(s.bytes), out);
    case Scalar::None:
        break;
    }
    return false;
}

// Unsigned, text and double sources have branches of their own because they can exceed INT64_MAX.
// What is left goes through toSigned, where negative values are refused.
bool toUnsigned(const Scalar &s, vuint64 &out)
{
    switch (s.kind) {
    case Scalar::Unsigned:
        out = s.u;
        return true;
    case Scalar::Text:
        return textToUnsigned(s.text, out);
    case Scalar::Bytes:
        return textToUnsigned(::VString::fromUtf8(s.bytes), out);
    case Scalar::Double: {
        if (!std::isfinite(s.d))
            return false;
        const double r = std::round(s.d);
        // Tests the rounded value: -0.4 becomes -0.0, which is not below zero, and gives 0, while
        // -0.5 becomes -1 and fails. The upper limit is 2^64, exact as a double.
        if (r < 0 || r >= 18446744073709551616.0)
            return false;
        out = vuint64(r);
        return true;
    }
    default: {
        vint64 i = 0;
        if (!toSigned(s, i) || i < 0)
            return false;
        out = vuint64(i);
        return true;
    }
    }
}

// Integers beyond 2^53 are rounded to a nearby double and still count as success. Infinities and
// NaN pass through as they are.
bool toDouble(const Scalar &s, double &out)
{
    switch (s.kind) {
    case Scalar::Bool:
        out = s.b;
        return true;
    case Scalar::Signed:
        out = double(s.i);
        return true;
    case Scalar::Unsigned:
        out = double(s.u);
        return true;
    case Scalar::Double:
        out = s.d;
        return true;
    case Scalar::Text:
    case Scalar::Bytes: {
        bool ok = false;
        out = s.kind == Scalar::Text ? s.text.toDouble(&ok) : s.bytes.toDouble(&ok);
        return ok;
    }
    case Scalar::None:
        break;
    }
    return false;
}

// Text is true unless it is empty, exactly "0", or "false" in upper or lower case. No number is
// parsed, so "0.0" and "no" are true.
bool textToBool(VStringView text)
{
    return !(text.isEmpty() || text == u"0" ||
             text.compare(VLatin1StringView("false"), Vyr::CaseInsensitive) == 0);
}

// Fails only for the kind None. A NaN is true, since it compares unequal to 0.
bool toBool(const Scalar &s, bool &out)
{
    switch (s.kind) {
    case Scalar::Bool:
        out = s.b;
        return true;
    case Scalar::Signed:
        out = s.i != 0;
        return true;
    case Scalar::Unsigned:
        out = s.u != 0;
        return true;
    case Scalar::Double:
        out = s.d != 0;
        return true;
    case Scalar::Text:
        out = textToBool(s.text);
        return true;
    case Scalar::Bytes:
        out = textToBool(::VString::fromUtf8(s.bytes));
        return true;
    case Scalar::None:
        break;
    }
    return false;
}

// Fails only for the kind None. Bytes are decoded as UTF-8, where ill-formed parts turn into
// U+FFFD.
bool toText(const Scalar &s, ::VString &out)
{
    switch (s.kind) {
    case Scalar::Bool:
        out = ::VString(s.b ? "true" : "false");
        return true;
    case Scalar::Signed:
        out = ::VString::number(static_cast<long long>(s.i));
        return true;
    case Scalar::Unsigned:
        out = ::VString::number(static_cast<unsigned long long>(s.u));
        return true;
    case Scalar::Double:
        out = shortestText(s.d);
        return true;
    case Scalar::Text:
        out = s.text;
        return true;
    case Scalar::Bytes:
        out = ::VString::fromUtf8(s.bytes);
        return true;
    case Scalar::None:
        break;
    }
    return false;
}

// Writes the value if it fits T and 0 if not, so the target is defined either way. Nothing wraps:
// 300 into a signed char gives 0 and false, not 44.
template<class T> bool writeSigned(const Scalar &s, void *to)
{
    vint64 v = 0;
    const bool ok = toSigned(s, v) && v >= vint64(std::numeric_limits<T>::min()) &&
                    v <= vint64(std::numeric_limits<T>::max());
    *static_cast<T *>(to) = ok ? T(v) : T(0);
    return ok;
}

// The unsigned counterpart: -1 is refused by toUnsigned, 65536 into an unsigned short by the limit
// here. Both leave 0 in the target.
template<class T> bool writeUnsigned(const Scalar &s, void *to)
{
    vuint64 v = 0;
    const bool ok = toUnsigned(s, v) && v <= vuint64(std::numeric_limits<T>::max());
    *static_cast<T *>(to) = ok ? T(v) : T(0);
    return ok;
}

// `to` must point to a live object of the type `id` names, because strings and byte arrays are
// assigned, not constructed.
bool writeScalar(const Scalar &s, int id, void *to)
{
    switch (id) {
    case VMetaType::Bool: {
        bool b = false;
        const bool ok = toBool(s, b);
        *static_cast<bool *>(to) = b;
        return ok;
    }
    case VMetaType::Int:
        return writeSigned<int>(s, to);
    case VMetaType::Long:
        return writeSigned<long>(s, to);
    case VMetaType::LongLong:
        return writeSigned<long long>(s, to);
    case VMetaType::Short:
        return writeSigned<short>(s, to);
    case VMetaType::Char:
        return writeSigned<char>(s, to);
    case VMetaType::SChar:
        return writeSigned<signed char>(s, to);
    case VMetaType::UInt:
        return writeUnsigned<unsigned int>(s, to);
    case VMetaType::ULong:
        return writeUnsigned<unsigned long>(s, to);
    case VMetaType::ULongLong:
        return writeUnsigned<unsigned long long>(s, to);
    case VMetaType::UShort:
        return writeUnsigned<unsigned short>(s, to);
    case VMetaType::UChar:
        return writeUnsigned<unsigned char>(s, to);
    case VMetaType::Double:
    case VMetaType::Float: {
        double d = 0;
        const bool ok = toDouble(s, d);
        if (id == VMetaType::Double)
            *static_cast<double *>(to) = ok ? d : 0;
        else
            *static_cast<float *>(to) = ok ? float(d) : 0;
        return ok;
    }
    case VMetaType::VString: {
        ::VString text;
        const bool ok = toText(s, text);
        *static_cast<::VString *>(to) = text;
        return ok;
    }
    case VMetaType::VByteArray: {
        // Bytes are copied directly; a detour through text would replace whatever is not
        // well-formed UTF-8.
        if (s.kind == Scalar::Bytes) {
            *static_cast<::VByteArray *>(to) = s.bytes;
            return true;
        }
        ::VString text;
        const bool ok = toText(s, text);
        *static_cast<::VByteArray *>(to) = text.toUtf8();
        return ok;
    }
    default:
        return false;
    }
}

bool isJsonId(int id)
{
    return id == VMetaType::VJsonValue || id == VMetaType::VJsonObject ||
           id == VMetaType::VJsonArray || id == VMetaType::VJsonDocument;
}

bool isCborId(int id)
{
    return id == VMetaType::VCborValue || id == VMetaType::VCborMap || id == VMetaType::VCborArray;
}

// Types whose values have a JSON form through VJsonValue::fromVariant.
bool hasJsonForm(int id)
{
    // VDateTime is not in this list; callers that accept dates test for it themselves.
    return isScalarId(id) || isJsonId(id) || isCborId(id) || id == VMetaType::Nullptr ||
           id == VMetaType::VChar || id == VMetaType::VStringList ||
           id == VMetaType::VVariantList || id == VMetaType::VVariantMap ||
           id == VMetaType::VVariantHash;
}

// The variant form of a JSON or CBOR value (a VVariantMap, a VString, ...).
VVariant genericForm(int id, const void *p)
{
    // An id that is neither JSON nor CBOR gives an invalid variant, and the single JSON or CBOR
    // values may give one of any type. convert therefore checks the result before going on.
    switch (id) {
    case VMetaType::VJsonValue:
        return as<::VJsonValue>(p).toVariant();
    case VMetaType::VJsonObject:
        return VVariant(as<::VJsonObject>(p).toVariantMap());
    case VMetaType::VJsonArray:
        return VVariant(as<::VJsonArray>(p).toVariantList());
    case VMetaType::VJsonDocument:
        return as<::VJsonDocument>(p).toVariant();
    case VMetaType::VCborValue:
        return as<::VCborValue>(p).toVariant();
    case VMetaType::VCborMap:
        return VVariant(as<::VCborMap>(p).toVariantMap());
    case VMetaType::VCborArray:
        return VVariant(as<::VCborArray>(p).toVariantList());
    default:
        return VVariant();
    }
}

} // namespace

// Looks at types, never at a value. A VJsonValue is accepted as a source for an int, yet convert
// fails if it holds an object. A change to the types convert handles belongs here too.
bool VMetaType::canConvert(VMetaType fromType, VMetaType toType)
{
    if (!fromType.isValid() || !toType.isValid())
        return false;
    const int from = fromType.id();
    const int to = toType.id();
    if (from == to)
        return true;
    const VMetaTypeInterface *f = fromType.iface();
    const VMetaTypeInterface *t = toType.iface();
    // Pointers convert only between equal pointee types, and const may be added but not removed:
    // int* to const int* is allowed, const int* to int* is not. convert applies the same test.
    if (f->pointee && t->pointee) {
        const VMetaTypeInterface *fp = f->pointee();
        const VMetaTypeInterface *tp = t->pointee();
        return fp && tp && VMetaType(fp) == VMetaType(tp) &&
               (t->pointeeIsConst || !f->pointeeIsConst);
    }
    // The three extra types are not scalar ids, but readScalar can take a scalar out of them.
    const bool scalarSource =
        isScalarId(from) || from == VChar || from == VJsonValue || from == VCborValue;
    if (isScalarId(to) && scalarSource)
        return true;
    if (isJsonId(to) || to == VCborValue)
        return hasJsonForm(from) || from == VDateTime;
    switch (to) {
    case VStringList:
    case VVariantList:
        return from == VStringList || from == VVariantList || from == VJsonArray ||
               from == VCborArray || from == VJsonValue || from == VCborValue;
    case VVariantMap:
    case VVariantHash:
        return from == VVariantMap || from == VVariantHash || from == VJsonObject ||
               from == VCborMap || from == VJsonValue || from == VCborValue;
    case VCborMap:
    case VCborArray:
        return hasJsonForm(from);
    case VDateTime:
        return from == VString || from == VCborValue;
    default:
        break;
    }
    // Dates are no scalar source, so this one pair needs a test of its own; convert writes such a
    // date as ISO text.
    if (to == VString && from == VDateTime)
        return true;
    return false;
}

// `to` must hold a live value of toType, and `from` must be a different object. After a failure
// `to` may be zeroed, replaced by an empty value or left alone, depending on the branch, so
// callers should go by the result.
bool VMetaType::convert(VMetaType fromType, const void *from, VMetaType toType, void *to)
{
    if (!fromType.isValid() || !toType.isValid() || !from || !to)
        return false;
    const VMetaTypeInterface *f = fromType.iface();
    const VMetaTypeInterface *t = toType.iface();
    const int fromId = fromType.id();
    const int toId = toType.id();

    if (fromId == toId) {
        // Replaces the old value by destroying it and copying in place, so the type needs no
        // assignment operator.
        t->destruct(to);
        t->copyConstruct(to, from);
        return true;
    }

    // Pointers: only a T* or a const T* to a const T* (or a T* to a T*).
    if (t->pointee) {
        // Stays null when the pointer types do not match, so a refused conversion writes a null
        // pointer instead of leaving the old one.
        void *result = nullptr;
        bool ok = false;
        if (f->pointee) {
            const VMetaTypeInterface *fp = f->pointee();
            const VMetaTypeInterface *tp = t->pointee();
            ok = fp && tp && VMetaType(fp) == VMetaType(tp) &&
                 (t->pointeeIsConst || !f->pointeeIsConst);
            if (ok)
                std::memcpy(&result, from, sizeof result);
        }
        // Copied as raw bytes, because the static pointer types are not known here.
        std::memcpy(to, &result, sizeof result);
        return ok;
    }

    // Between scalars (JSON and CBOR scalars included).
    if (isScalarId(toId)) {
        Scalar s;
        // Once a scalar has been read, writeScalar alone decides the outcome, and the branches
        // further down are not tried.
        if (readScalar(fromId, from, s))
            return writeScalar(s, toId, to);
        if (fromId == VDateTime && toId == VString) {
            *static_cast<::VString *>(to) = as<::VDateTime>(from).toString(Vyr::ISODateWithMs);
            return true;
        }
        return false;
    }

    // Wraps a copy of the source, since the JSON and CBOR builders take a variant. In the cases
    // below the result speaks of the source type only, not of what the value turned out to hold.
    const ::VVariant source(fromType, from);
    switch (toId) {
    case VJsonValue:
        *static_cast<::VJsonValue *>(to) = ::VJsonValue::fromVariant(source);
        return hasJsonForm(fromId);
    case VJsonObject:
        *static_cast<::VJsonObject *>(to) = ::VJsonValue::fromVariant(source).toObject();
        return hasJsonForm(fromId);
    case VJsonArray:
        *static_cast<::VJsonArray *>(to) = ::VJsonValue::fromVariant(source).toArray();
        return hasJsonForm(fromId);
    case VJsonDocument:
        *static_cast<::VJsonDocument *>(to) = ::VJsonDocument::fromVariant(source);
        return hasJsonForm(fromId);
    case VCborValue:
        *static_cast<::VCborValue *>(to) = ::VCborValue::fromVariant(source);
        return hasJsonForm(fromId) || fromId == VDateTime;
    case VCborMap:
        *static_cast<::VCborMap *>(to) = ::VCborValue::fromVariant(source).toMap();
        return hasJsonForm(fromId);
    case VCborArray:
        *static_cast<::VCborArray *>(to) = ::VCborValue::fromVariant(source).toArray();
        return hasJsonForm(fromId);
    default:
        break;
    }

    // Containers: through the generic form of JSON and CBOR values.
    if (isJsonId(fromId) || isCborId(fromId)) {
        // Starts again with the plain variant form as the source. A VJsonArray asked for as a
        // VStringList first becomes a VVariantList, and the second pass turns its elements into
        // strings.
        const ::VVariant generic = genericForm(fromId, from);
        return generic.isValid() && convert(generic.metaType(), generic.constData(), toType, to);
    }
    switch (toId) {
    case VStringList: {
        ::VStringList r;
        // The list keeps its length: an element without a text form becomes an empty string and
        // does not make the conversion fail.
        if (fromId == VVariantList) {
            for (const ::VVariant &v : as<::VVariantList>(from))
                r.append(v.toString());
        } else {
            return false;
        }
        *static_cast<::VStringList *>(to) = r;
        return true;
    }
    case VVariantList: {
        ::VVariantList r;
        if (fromId == VStringList) {
            for (const ::VString &s : as<::VStringList>(from))
                r.append(::VVariant(s));
        } else {
            return false;
        }
        *static_cast<::VVariantList *>(to) = r;
        return true;
    }
    case VVariantMap: {
        // JSON and CBOR maps do not get here as such, having been turned into a VVariantMap above;
        // only the hash is left as a source.
        if (fromId != VVariantHash)
            return false;
        ::VVariantMap r;
        const ::VVariantHash &h = as<::VVariantHash>(from);
        for (auto it = h.begin(); it != h.end(); ++it)
            r.insert(it.key(), it.value());
        *static_cast<::VVariantMap *>(to) = r;
        return true;
    }
    case VVariantHash: {
        if (fromId != VVariantMap)
            return false;
        ::VVariantHash r;
        const ::VVariantMap &m = as<::VVariantMap>(from);
        for (auto it = m.begin(); it != m.end(); ++it)
            r.insert(it.key(), it.value());
        *static_cast<::VVariantHash *>(to) = r;
        return true;
    }
    case VDateTime:
        if (fromId == VString) {
            // The target is assigned even if the text is no date; the result is then false and the
            // target holds an invalid VDateTime.
            const ::VDateTime dt = ::VDateTime::fromString(as<::VString>(from), Vyr::ISODate);
            *static_cast<::VDateTime *>(to) = dt;
            return dt.isValid();
        }
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// VVariant

void *VVariant::allocate(const VMetaTypeInterface *iface)
{
    // Uses the aligned form of operator new, so the memory must go back through the aligned
    // operator delete, as destroy() does.
    return ::operator new(iface->size, std::align_val_t(iface->alignment));
}

// Fills an empty variant with a copy of `copy`, or with a default value if that is null. The old
// value is not destroyed here, so the variant must not hold one.
void VVariant::constructFrom(const VMetaTypeInterface *iface, const void *copy)
{
    void *where = buffer;
    if (!iface->storedInline)
        where = heap = allocate(iface);
    onHeap = !iface->storedInline;
    if (copy)
        iface->copyConstruct(where, copy);
    else
        iface->defaultConstruct(where);
    t = iface;
    // A value made without a source has a type but counts as null, until convert or a copy sets
    // the flag anew.
    nullOfType = copy == nullptr;
}

// Ends in the empty state, so a second call does nothing. The type is cleared last because
// destruct and the alignment are read from it.
void VVariant::destroy() noexcept
{
    if (!t)
        return;
    if (onHeap) {
        t->destruct(heap);
        ::operator delete(heap, std::align_val_t(t->alignment));
    } else {
        t->destruct(buffer);
    }
    t = nullptr;
    onHeap = false;
    nullOfType = false;
}

// Gives a default value marked as null; an invalid type gives an empty variant.
VVariant::VVariant(VMetaType type)
{
    if (type.isValid())
        constructFrom(type.iface(), nullptr);
}

VVariant::VVariant(VMetaType type, const void *copy)
{
    if (type.isValid())
        constructFrom(type.iface(), copy);
}

VVariant::VVariant(const char *utf8)
{
    construct(::VString::fromUtf8(utf8 ? utf8 : ""));
    // A null pointer still makes a variant of type VString, here with a default-constructed string
    // in place of the one made from "".
    if (!utf8)
        *static_cast<::VString *>(data()) = ::VString();
}

VVariant::VVariant(VStringView s)
{
    construct(::VString(s));
}

VVariant::VVariant(VLatin1StringView s)
{
    construct(::VString(s));
}

VVariant::VVariant(const ::VDateTime &dt)
{
    construct(dt);
}

VVariant::VVariant(const ::VJsonValue &v)
{
    construct(v);
}

VVariant::VVariant(const ::VJsonObject &o)
{
    construct(o);
}

VVariant::VVariant(const ::VJsonArray &a)
{
    construct(a);
}

VVariant::VVariant(const ::VJsonDocument &d)
{
    construct(d);
}

VVariant::VVariant(const ::VCborValue &v)
{
    construct(v);
}

VVariant::VVariant(const ::VCborMap &m)
{
    construct(m);
}

VVariant::VVariant(const ::VCborArray &a)
{
    construct(a);
}

VVariant::VVariant(const VVariant &other)
{
    if (other.t) {
        constructFrom(other.t, other.constData());
        // Has to follow constructFrom, which clears the flag whenever it is given a value to copy.
        nullOfType = other.nullOfType;
    }
}

VVariant::VVariant(VVariant &&other) noexcept
{
    if (!other.t)
        return;
    // A value on the heap only changes owner. One in the buffer has to be moved across, and the
    // remains in `other` are destroyed at once, since `other` will no longer know its type.
    if (other.onHeap) {
        heap = other.heap;
        onHeap = true;
    } else {
        other.t->moveConstruct(buffer, other.buffer);
        other.t->destruct(other.buffer);
        onHeap = false;
    }
    t = other.t;
    nullOfType = other.nullOfType;
    // Leaves `other` empty, so that its destructor does not free the value a second time.
    other.t = nullptr;
    other.onHeap = false;
    other.nullOfType = false;
}

VVariant &VVariant::operator=(const VVariant &other)
{
    if (this != &other) {
        // The copy is made before anything is changed: if it throws, this variant keeps its value.
        // After the swap the old value goes away with `copy`.
        VVariant copy(other);
        swap(copy);
    }
    return *this;
}

// Destroys the old value and rebuilds the object in place with the move constructor. `other` must
// not be part of the value held here, because that value goes first; assigning to itself is
// skipped for the same reason.
VVariant &VVariant::operator=(VVariant &&other) noexcept
{
    if (this != &other) {
        destroy();
        new (this) VVariant(std::move(other));
    }
    return *this;
}

// Three moves without a copy, so values on the heap just change hands.
void VVariant::swap(VVariant &other) noexcept
{
    if (this == &other)
        return;
    VVariant tmp(std::move(other));
    other = std::move(*this);
    *this = std::move(tmp);
}

// Null means empty, made without a value, or null by the type's own test. A type without such a
// test is never null once it was given a value.
bool VVariant::isNull() const noexcept
{
    if (!t || nullOfType)
        return true;
    return t->isNull && t->isNull(constData());
}

// Changes this variant to the target type. The old value is given up even on failure, which leaves
// a null variant of the target type. An invalid target empties the variant.
bool VVariant::convert(VMetaType target)
{
    if (!target.isValid()) {
        clear();
        return false;
    }
    // Needed first because VMetaType::convert writes into an existing object. It starts out
    // flagged as null, so a successful conversion has to clear the flag below.
    VVariant result(target);
    const bool ok = t && VMetaType::convert(metaType(), constData(), target, result.data());
    result.nullOfType = !ok;
    *this = std::move(result);
    return ok;
}

namespace {

// The common body of the to...() accessors. An exact type match is copied out without a
// conversion. `ok` may be null: the text "12" as int gives 12 and true, "abc" gives 0 and false.
template<class T> T convertTo(const VVariant &v, bool *ok)
{
    if (const T *p = v.get_if<T>()) {
        if (ok)
            *ok = true;
        return *p;
    }
    T result{};
    const bool converted = v.isValid() && VMetaType::convert(v.metaType(), v.constData(),
                                                             VMetaType::fromType<T>(), &result);
    if (ok)
        *ok = converted;
    // A failed conversion may have written to `result`, so a fresh default is returned instead.
    return converted ? result : T{};
}

} // namespace

::VString VVariant::toString() const
{
    return convertTo<::VString>(*this, nullptr);
}

::VByteArray VVariant::toByteArray() const
{
    return convertTo<::VByteArray>(*this, nullptr);
}

::VStringList VVariant::toStringList() const
{
    if (const ::VStringList *l = get_if<::VStringList>())
        return *l;
    // A single string becomes a list of one item. VMetaType::convert has no such case, so it must
    // be caught before the call below.
    if (typeId() == VMetaType::VString)
        return ::VStringList(*get_if<::VString>());
    return convertTo<::VStringList>(*this, nullptr);
}

// Cannot report a failure: a value without a boolean form and a stored false both give false.
bool VVariant::toBool() const
{
    return convertTo<bool>(*this, nullptr);
}

int VVariant::toInt(bool *ok) const
{
    return convertTo<int>(*this, ok);
}

// A negative value or one too large gives 0 with `ok` false; it is not wrapped.
uint VVariant::toUInt(bool *ok) const
{
    return convertTo<unsigned int>(*this, ok);
}

vint64 VVariant::toLongLong(bool *ok) const
{
    return convertTo<long long>(*this, ok);
}

vuint64 VVariant::toULongLong(bool *ok) const
{
    return convertTo<unsigned long long>(*this, ok);
}

double VVariant::toDouble(bool *ok) const
{
    return convertTo<double>(*this, ok);
}

float VVariant::toFloat(bool *ok) const
{
    return convertTo<float>(*this, ok);
}

::VVariantList VVariant::toList() const
{
    return convertTo<::VVariantList>(*this, nullptr);
}

::VVariantMap VVariant::toMap() const
{
    return convertTo<::VVariantMap>(*this, nullptr);
}

::VVariantHash VVariant::toHash() const
{
    return convertTo<::VVariantHash>(*this, nullptr);
}

::VDateTime VVariant::toDateTime() const
{
    return convertTo<::VDateTime>(*this, nullptr);
}

::VJsonValue VVariant::toJsonValue() const
{
    return convertTo<::VJsonValue>(*this, nullptr);
}

::VJsonObject VVariant::toJsonObject() const
{
    return convertTo<::VJsonObject>(*this, nullptr);
}

::VJsonArray VVariant::toJsonArray() const
{
    return convertTo<::VJsonArray>(*this, nullptr);
}

namespace {

// Booleans and the char types count as numbers. Strings and byte arrays do not, so the text "1" is
// not equal to the number 1.
bool isNumericId(int id)
{
    return isScalarId(id) && id != VMetaType::VString && id != VMetaType::VByteArray;
}

} // namespace

bool operator==(const VVariant &a, const VVariant &b)
{
    // Two empty variants are equal; an empty one equals nothing else.
    if (!a.t || !b.t)
        return !a.t && !b.t;
    const int ia = a.typeId();
    const int ib = b.typeId();
    // Same type: the type's own comparison decides, and without one the values are unequal, even a
    // variant and its copy. The null flag plays no part, so a null int equals an int 0.
    if (ia == ib)
        return a.t->equals && a.t->equals(a.constData(), b.constData());
    if (isNumericId(ia) && isNumericId(ib)) {
        Scalar sa, sb;
        // The results can be ignored here, as readScalar handles every numeric id.
        readScalar(ia, a.constData(), sa);
        readScalar(ib, b.constData(), sb);
        const bool aFloat = sa.kind == Scalar::Double;
        const bool bFloat = sb.kind == Scalar::Double;
        // One floating side makes it a comparison of doubles, with their rounding: the integer
        // 9007199254740993 equals the double 9007199254740992. A NaN equals nothing.
        if (aFloat || bFloat) {
            double da = 0, db = 0;
            toDouble(sa, da);
            toDouble(sb, db);
            return da == db;
        }
        // Both integral (or booleans): compare exactly across signedness.
        const bool aNeg = sa.kind == Scalar::Signed && sa.i < 0;
        const bool bNeg = sb.kind == Scalar::Signed && sb.i < 0;
        // Settles mixed signs before any cast, so int -1 is not equal to the unsigned 4294967295,
        // as it would be under the C++ conversion rules.
        if (aNeg != bNeg)
            return false;
        if (aNeg)
            return sa.i == sb.i;
        // Neither side is negative now, so toUnsigned cannot fail. A boolean takes part as 0 or 1,
        // which makes true equal to 1 but not to 2.
        vuint64 ua = 0, ub = 0;
        toUnsigned(sa, ua);
        toUnsigned(sb, ub);
        return ua == ub;
    }
    return false;
}
