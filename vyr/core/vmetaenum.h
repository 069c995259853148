#pragma once

// Names of enumerations: VMetaEnum is the table of one enumeration (its name,
// the scope it is declared in, and its keys with their values in declaration
// order, duplicate values included). The tables are written with an X-macro
// that lists the enumerators once; the same macro declares the enumeration:
//
//     #define MY_COLORS(X) X(Red, 1) X(Green) X(Blue, 8) X(Azure, 8)
//     namespace Paint {
//     V_ENUM_CLASS(Color, MY_COLORS)           // enum class Color { Red = 1, ... };
//     V_ENUM(Mode, MY_MODES, vuint8)           // enum Mode : vuint8 { ... };
//     }
//     class Brush {
//     public:
//         V_ENUM_CLASS_IN_CLASS(Style, MY_STYLES) // member enumerations
//     };
//
// An enumerator is X(Name) or X(Name, value-expression). An enumeration that
// is declared elsewhere gets its table with V_ENUM_META(Enum, LIST) in the
// namespace that encloses it (for a member enumeration, outside the class, as
// V_ENUM_META(Brush::Shape, MY_SHAPES)); LIST then names its enumerators, with
// or without values (the values are taken from the enumeration itself).
//
// vMetaEnumOf<E>() gives the table of E, or nullptr when E has none. Every
// table of a program is also found by scope and name in VMetaEnumRegistry.

#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class VMetaEnum
{
public:
    struct Entry
    {
        const char *key; // static text
        int value;
    };

    // `typeSignature` is a compiler-generated function signature naming the
    // enumeration type (see VyrPrivate::enumSignature); the qualified name is
    // read from it.
    VMetaEnum(const char *typeSignature, bool scoped, std::initializer_list<Entry> entries,
              const char *file = nullptr, int line = 0);
    VYR_DISABLE_COPY_MOVE(VMetaEnum)

    // The enumeration's own name ("Color"), its scope ("Paint", "Paint::Brush",
    // empty at global scope), and both together ("Paint::Color").
    const char *name() const noexcept { return nameText.c_str(); }
    const char *enumName() const noexcept { return name(); }
    const char *scope() const noexcept { return scopeText.c_str(); }
    const char *qualifiedName() const noexcept { return qualified.c_str(); }
    bool isScoped() const noexcept { return scoped; }

    int keyCount() const noexcept { return int(entries.size()); }
    // Key and value at `index` in declaration order; nullptr / -1 out of range.
    const char *key(int index) const noexcept;
    int value(int index) const noexcept;

    // The value of `key` (case-sensitive); -1 when there is no such key.
    int keyToValue(const char *key, bool *ok = nullptr) const;
    int keyToValue(std::string_view key, bool *ok = nullptr) const;
    // The same with a choice of case sensitivity (ASCII letters fold).
    int keyToValue(std::string_view key, Vyr::CaseSensitivity cs, bool *ok = nullptr) const;
    // Index of `key`, -1 when there is none.
    int indexOfKey(std::string_view key, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    // The first key (declaration order) with `value`; nullptr when none has it.
    const char *valueToKey(int value) const noexcept;
    // The keys whose bits are all set in `value`, joined by '|' (flag sets).
    std::string valueToKeys(int value) const;

    const char *sourceFile() const noexcept { return file; }
    int sourceLine() const noexcept { return line; }

private:
    std::string qualified, nameText, scopeText;
    std::vector<Entry> entries;
    bool scoped;
    const char *file;
    int line;
};

// Every table of the program, by scope. Tables register themselves when the
// program starts (and at the latest when first used).
class VMetaEnumRegistry
{
public:
    // The tables of a namespace or class ("VLspSpecification", "Outer::Inner"),
    // in declaration order within each file.
    static VList<const VMetaEnum *> enumsOf(std::string_view scope);
    // The table of enumeration `name` in `scope`; nullptr when there is none.
    static const VMetaEnum *find(std::string_view scope, std::string_view name);
    // The table of a qualified enumeration name ("Paint::Color").
    static const VMetaEnum *findQualified(std::string_view qualifiedName);

    static void add(const VMetaEnum *metaEnum);
};

namespace VyrPrivate {

// A signature that names E, such as "... [with E = Paint::Color]".
template<class E> constexpr const char *enumSignature() noexcept
{
    return __PRETTY_FUNCTION__;
}

template<class E>
concept EnumType = std::is_enum_v<E>;

template<class E>
inline constexpr bool isScopedEnum =
    std::is_enum_v<E> && !std::is_convertible_v<E, std::underlying_type_t<E>>;

} // namespace VyrPrivate

// The table of E, nullptr when E has none.
template<class E> const VMetaEnum *vMetaEnumOf() noexcept
{
    using T = std::remove_cvref_t<E>;
    if constexpr (requires { vyrMetaEnumOf(static_cast<T *>(nullptr)); })
        return vyrMetaEnumOf(static_cast<T *>(nullptr));
    else
        return nullptr;
}

template<class E> const VMetaEnum *vMetaEnumOf(E) noexcept
{
    return vMetaEnumOf<E>();
}

// Whether E has a table.
template<class E> inline constexpr bool vHasMetaEnum = requires
{
    vyrMetaEnumOf(static_cast<std::remove_cvref_t<E> *>(nullptr));
};

// The key of `value`, nullptr when E has no table or no key for the value.
template<VyrPrivate::EnumType E> const char *vEnumKey(E value) noexcept
{
    const VMetaEnum *m = vMetaEnumOf<E>();
    return m ? m->valueToKey(static_cast<int>(value)) : nullptr;
}

// The enumerator named `key`; `ok` tells whether there is one.
template<VyrPrivate::EnumType E>
E vEnumFromKey(std::string_view key, bool *ok = nullptr,
               Vyr::CaseSensitivity cs = Vyr::CaseSensitive)
{
    const VMetaEnum *m = vMetaEnumOf<E>();
    bool found = false;
    const int v = m ? m->keyToValue(key, cs, &found) : -1;
    if (ok)
        *ok = found;
    return static_cast<E>(found ? v : 0);
}

// ---- the table macros ----
// clang-format off

#define V_ENUM_DECLARE_KEY_(name, ...) name __VA_OPT__(= __VA_ARGS__),
#define V_ENUM_TABLE_ENTRY_(name, ...) VMetaEnum::Entry{#name, static_cast<int>(VyrEnumType_::name)},

#define V_ENUM_TABLE_FUNCTION_BODY_(Enum, LIST)                                                    \
    {                                                                                              \
        using VyrEnumType_ = Enum;                                                                 \
        static const VMetaEnum meta(VyrPrivate::enumSignature<Enum>(),                             \
                                    VyrPrivate::isScopedEnum<Enum>, {LIST(V_ENUM_TABLE_ENTRY_)},   \
                                    __FILE__, __LINE__);                                           \
        return &meta;                                                                              \
    }

// The table of an enumeration declared elsewhere; at namespace scope, in the
// namespace that encloses the enumeration. The registration variable is named
// after LIST, so every enumeration needs a list macro of its own.
#define V_ENUM_META(Enum, LIST)                                                                    \
    [[maybe_unused]] inline const VMetaEnum *vyrMetaEnumOf(Enum *)                                 \
    V_ENUM_TABLE_FUNCTION_BODY_(Enum, LIST)                                                        \
    inline const VMetaEnum *const vyrMetaEnumRegistration_##LIST =                                 \
        vyrMetaEnumOf(static_cast<Enum *>(nullptr));

// An enumeration with its table, at namespace scope. The optional third
// argument is the underlying type.
#define V_ENUM_CLASS(Name, LIST, ...)                                                              \
    enum class Name __VA_OPT__(: __VA_ARGS__) { LIST(V_ENUM_DECLARE_KEY_) };                       \
    V_ENUM_META(Name, LIST)
#define V_ENUM(Name, LIST, ...)                                                                    \
    enum Name __VA_OPT__(: __VA_ARGS__) { LIST(V_ENUM_DECLARE_KEY_) };                             \
    V_ENUM_META(Name, LIST)

// An enumeration with its table, inside a class (not a class template, not a
// local class).
#define V_ENUM_META_IN_CLASS_(Name, LIST)                                                          \
    friend const VMetaEnum *vyrMetaEnumOf(Name *)                                                  \
    V_ENUM_TABLE_FUNCTION_BODY_(Name, LIST)                                                        \
    static inline const VMetaEnum *const vyrMetaEnumRegistration_##Name =                          \
        vyrMetaEnumOf(static_cast<Name *>(nullptr));
#define V_ENUM_CLASS_IN_CLASS(Name, LIST, ...)                                                     \
    enum class Name __VA_OPT__(: __VA_ARGS__) { LIST(V_ENUM_DECLARE_KEY_) };                       \
    V_ENUM_META_IN_CLASS_(Name, LIST)
#define V_ENUM_IN_CLASS(Name, LIST, ...)                                                           \
    enum Name __VA_OPT__(: __VA_ARGS__) { LIST(V_ENUM_DECLARE_KEY_) };                             \
    V_ENUM_META_IN_CLASS_(Name, LIST)

// clang-format on
