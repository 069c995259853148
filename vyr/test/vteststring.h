#pragma once

// Printing of values in failure reports: VTest::toString(value).
//
// Every value a check reports goes through VTest::toString, which returns the
// printable form as UTF-8. Built in: booleans, characters, integers, floating
// point, enumerations (by enumerator name when the enumeration is registered
// with an enumeration table, as a number otherwise), C strings and the text
// types (quoted and escaped), pointers and smart pointers (address), optional
// values, pairs and tuples, lists and maps. Anything else prints as its type's
// name, so a compare over any type compiles.
//
// Customising the form of a type T, either way:
//   - a function `std::string toString(const T &)` in T's own namespace
//     (found by argument-dependent lookup), or
//   - an explicit specialisation `template<> std::string VTest::toString(const T &)`,
//     declared before the first check that prints a T.

#include "vyr/core/vdebug.h"
#include "vyr/core/vmetaenum.h"

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

class VJsonValueRef;
class VCborValueConstRef;

namespace VTest {

template<class T> std::string toString(const T &value);

namespace Internal {

// Quoted, escaped forms: printable ASCII stays, '"' and '\' are escaped,
// control characters and everything beyond ASCII become escapes.
std::string quoteBytes(const char *data, std::size_t size);  // UTF-8 or plain bytes
std::string quoteLatin1(const char *data, std::size_t size); // Latin-1
std::string quoteUtf16(const char16_t *data, std::size_t size);
std::string quoteChar(char32_t c);

std::string printSigned(long long value);
std::string printUnsigned(unsigned long long value);
std::string printDouble(double value);
std::string printFloat(float value);
std::string printPointer(const void *pointer);
std::string printEnum(const VMetaEnum *table, long long value);
std::string typeName(const std::type_info &type); // readable (demangled) name
std::string debugText(const VString &streamed);   // UTF-8, trailing blanks dropped

template<class T> struct IsOptional : std::false_type
{};
template<class T> struct IsOptional<std::optional<T>> : std::true_type
{};

// clang-format off
// (clang-format 14 cannot lay out requires-expressions readably.)

// Character types print as characters; signed and unsigned char are small
// integers (bytes) and print as numbers.
template<class T>
concept CharType = std::is_same_v<T, char> || std::is_same_v<T, char8_t> ||
                   std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t> ||
                   std::is_same_v<T, wchar_t>;

// Integers compared and printed as numbers (not bool, not characters).
template<class T>
concept PlainInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !CharType<T>;

template<class T>
concept CString = std::is_same_v<std::decay_t<T>, const char *> ||
                  std::is_same_v<std::decay_t<T>, char *>;

// The framework's text types, recognised by shape so that this header needs
// none of them: UTF-16 text (VString, VStringView), Latin-1 views, byte arrays.
template<class T>
concept Utf16Text = requires(const T &t) {
    { t.utf16() } -> std::convertible_to<const char16_t *>;
    { t.size() } -> std::convertible_to<std::ptrdiff_t>;
};
template<class T>
concept Latin1Text = !Utf16Text<T> && requires(const T &t) {
    { t.latin1() } -> std::convertible_to<const char *>;
    { t.size() } -> std::convertible_to<std::ptrdiff_t>;
};
template<class T>
concept ByteText = !Utf16Text<T> && !Latin1Text<T> && requires(const T &t) {
    { t.constData() } -> std::same_as<const char *>;
    { t.size() } -> std::convertible_to<std::ptrdiff_t>;
};
template<class T>
concept StdText = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>;
template<class T>
concept StdUtf16Text = std::is_same_v<T, std::u16string> ||
                       std::is_same_v<T, std::u16string_view>;
template<class T>
concept TextType = Utf16Text<T> || Latin1Text<T> || ByteText<T> || StdText<T> ||
                   StdUtf16Text<T>;

// A single UTF-16 code unit type (VChar).
template<class T>
concept Utf16Char = !std::is_arithmetic_v<T> && requires(const T &c) {
    { c.unicode() } -> std::convertible_to<char16_t>;
};

template<class T>
concept MapLike = requires {
    typename T::key_type;
    typename T::mapped_type;
} && requires(const T &t) {
    t.begin();
    t.end();
};

// A sequence: a container (it names its value_type) that is iterable, sized and
// indexable by position, not a text and not a map.
template<class T>
concept Sequence = !TextType<T> && !MapLike<T> && requires(const T &t) {
    typename T::value_type;
    t.begin();
    t.end();
    { t.size() } -> std::convertible_to<std::ptrdiff_t>;
    t[std::size_t{}];
};

// Two sequences whose elements compare with ==: compared size first, then
// element by element.
template<class A, class E>
concept ComparableSequences = Sequence<A> && Sequence<E> &&
                              requires(const A &a, const E &e) {
    static_cast<bool>(*a.begin() == *e.begin());
};

// Other containers (sets, ...): printed as lists, compared with ==.
template<class T>
concept Iterable = !TextType<T> && !MapLike<T> && requires(const T &t) {
    typename T::value_type;
    t.begin();
    t.end();
};

// JSON and CBOR values print in their debug stream form (objects with keys).
template<class T>
concept JsonOrCbor = std::is_same_v<T, VJsonValue> || std::is_same_v<T, VJsonValueRef> ||
                     std::is_same_v<T, VJsonObject> || std::is_same_v<T, VJsonArray> ||
                     std::is_same_v<T, VJsonDocument> || std::is_same_v<T, VCborValue> ||
                     std::is_same_v<T, VCborValueConstRef> || std::is_same_v<T, VCborMap> ||
                     std::is_same_v<T, VCborArray>;

// Types with an operator<< for the debug stream.
template<class T>
concept DebugStreamable = std::is_class_v<T> && requires(VDebug debug, const T &value) {
    debug << value;
};

template<class T>
concept TupleLike = !Sequence<T> && requires { std::tuple_size<T>::value; };

template<class T>
concept SmartPointer = requires(const T &p) {
    typename T::element_type;
    { p.get() } -> std::convertible_to<const volatile void *>;
};

namespace Adl {
// Stops ordinary lookup here, so that only argument-dependent lookup finds a
// user's toString.
void toString() = delete;
template<class T>
concept HasToString = requires(const T &v) {
    { toString(v) } -> std::convertible_to<std::string>;
};
template<class T>
std::string call(const T &v)
{
    return toString(v);
}
} // namespace Adl

// clang-format on

template<class T> std::string printDebug(const T &value)
{
    VString text;
    {
        VDebug debug(&text);
        debug << value;
    }
    return debugText(text);
}

template<class T> std::string printEnumValue(const T &value)
{
    const auto number = static_cast<long long>(static_cast<std::underlying_type_t<T>>(value));
    return printEnum(vMetaEnumOf<T>(), number);
}

template<class T> std::string printRange(const T &range)
{
    constexpr int maxElements = 100;
    std::string out = "[";
    int n = 0;
    for (auto it = range.begin(); it != range.end(); ++it, ++n) {
        if (n == maxElements) {
            out += ", ...";
            break;
        }
        if (n)
            out += ", ";
        out += VTest::toString(*it);
    }
    out += "]";
    return out;
}

template<class T> std::string printMap(const T &map)
{
    std::string out = "{";
    int n = 0;
    for (auto it = map.begin(); it != map.end(); ++it, ++n) {
        if (n)
            out += ", ";
        if constexpr (requires {
                          it.key();
                          it.value();
                      })
            out += VTest::toString(it.key()) + ": " + VTest::toString(it.value());
        else
            out += VTest::toString(it->first) + ": " + VTest::toString(it->second);
    }
    out += "}";
    return out;
}

template<class T, std::size_t... I>
std::string printTuple(const T &tuple, std::index_sequence<I...>)
{
    std::string out = "(";
    ((out += (I ? ", " : "") + VTest::toString(std::get<I>(tuple))), ...);
    out += ")";
    return out;
}

} // namespace Internal

template<class T> std::string toString(const T &value)
{
    using U = std::remove_cv_t<T>;
    using namespace Internal;
    if constexpr (Adl::HasToString<U>) {
        return Adl::call(value);
    } else if constexpr (std::is_same_v<U, bool>) {
        return value ? "true" : "false";
    } else if constexpr (CharType<U>) {
        return quoteChar(static_cast<char32_t>(value));
    } else if constexpr (PlainInteger<U> && std::is_signed_v<U>) {
        return printSigned(value);
    } else if constexpr (PlainInteger<U>) {
        return printUnsigned(value);
    } else if constexpr (std::is_same_v<U, float>) {
        return printFloat(value);
    } else if constexpr (std::is_floating_point_v<U>) {
        return printDouble(static_cast<double>(value));
    } else if constexpr (std::is_enum_v<U>) {
        return printEnumValue(value);
    } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
        return "nullptr";
    } else if constexpr (std::is_array_v<U> &&
                         CharType<std::remove_cv_t<std::remove_extent_t<U>>>) {
        // A character array (a literal): up to its first null character.
        using C = std::remove_cv_t<std::remove_extent_t<U>>;
        std::size_t n = 0;
        while (n < std::extent_v<U> && value[n] != C(0))
            ++n;
        if constexpr (std::is_same_v<C, char16_t>)
            return quoteUtf16(value, n);
        else
            return quoteBytes(reinterpret_cast<const char *>(value), n);
    } else if constexpr (CString<U>) {
        if (!value)
            return "nullptr";
        return quoteBytes(value, std::char_traits<char>::length(value));
    } else if constexpr (std::is_same_v<U, const char16_t *>) {
        if (!value)
            return "nullptr";
        return quoteUtf16(value, std::char_traits<char16_t>::length(value));
    } else if constexpr (std::is_pointer_v<U> || std::is_member_pointer_v<U>) {
        if constexpr (std::is_pointer_v<U>)
            return printPointer(reinterpret_cast<const void *>(value));
        else
            return typeName(typeid(U));
    } else if constexpr (SmartPointer<U>) {
        return printPointer(reinterpret_cast<const void *>(value.get()));
    } else if constexpr (StdText<U>) {
        return quoteBytes(value.data(), value.size());
    } else if constexpr (StdUtf16Text<U>) {
        return quoteUtf16(value.data(), value.size());
    } else if constexpr (Utf16Text<U>) {
        return quoteUtf16(value.utf16(), static_cast<std::size_t>(value.size()));
    } else if constexpr (Latin1Text<U>) {
        return quoteLatin1(value.latin1(), static_cast<std::size_t>(value.size()));
    } else if constexpr (ByteText<U>) {
        return quoteBytes(value.constData(), static_cast<std::size_t>(value.size()));
    } else if constexpr (Utf16Char<U>) {
        return quoteChar(static_cast<char32_t>(value.unicode()));
    } else if constexpr (IsOptional<U>::value) {
        return value.has_value() ? VTest::toString(*value) : std::string("nullopt");
    } else if constexpr (JsonOrCbor<U>) {
        return printDebug(value);
    } else if constexpr (MapLike<U>) {
        return printMap(value);
    } else if constexpr (Iterable<U>) {
        return printRange(value);
    } else if constexpr (TupleLike<U>) {
        return printTuple(value, std::make_index_sequence<std::tuple_size_v<U>>());
    } else if constexpr (DebugStreamable<U>) {
        return printDebug(value);
    } else {
        return "<" + typeName(typeid(U)) + ">";
    }
}

} // namespace VTest
