#pragma once

// The generic walk that drives the typed JSON reader (VTypedJson::Reader) and
// builder (VTypedJson::JsonBuilder) over a value of any member kind.
//
// A record is a struct that lists its members once, in order, in a member
// template `walk`:
//
//     struct Position
//     {
//         int line = 0;
//         int character = 0;
//         template<class W> void walk(W &w)
//         {
//             VTypedJson::field(w, "line", line);
//             VTypedJson::field(w, "character", character);
//         }
//     };
//
// Member kinds and their JSON forms:
//   record (has walk)          object
//   VByteArray (UTF-8), VString string
//   int, double                number
//   bool                       boolean
//   enumeration                number (or, when a typedJsonEnumText(E) is found
//                              by argument-dependent lookup, that text: a
//                              decimal integer text is written as a number,
//                              any other as a string); read from a number, a
//                              decimal text or an enumerator name of its
//                              vyr/core/vmetaenum.h table, ignoring case
//   std::optional<X>           X, or no member / null when empty
//   VList<X>                   array
//   std::variant<A, B, ...>    the held alternative; read by trying A, B, ...
//   VJsonValue, VJsonObject, VJsonArray   passed through
//   std::nullptr_t             null
//   std::pair<int, int>        array of two numbers
//
// A walker W provides `static constexpr bool isReading` and the operations of
// the reader and builder (startObjectF, startField, handleBasic, ...).

#include "jsonrpc/vtypedjsonglobal.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace VTypedJson {

namespace Private {

template<class T> inline constexpr bool isOptional = false;
template<class T> inline constexpr bool isOptional<std::optional<T>> = true;

template<class T> inline constexpr bool isList = false;
template<class T> inline constexpr bool isList<VList<T>> = true;

template<class T> inline constexpr bool isVariant = false;
template<class... Ts> inline constexpr bool isVariant<std::variant<Ts...>> = true;

template<class T>
inline constexpr bool isBasic =
    std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, double> ||
    std::is_same_v<T, VByteArray> || std::is_same_v<T, VString>;

template<class T>
inline constexpr bool isJson = std::is_same_v<T, VJsonValue> || std::is_same_v<T, VJsonObject> ||
                               std::is_same_v<T, VJsonArray>;

template<class W, class T>
concept Record = requires(T &t, W &w)
{
    t.walk(w);
};

} // namespace Private

template<class W, class T> void doWalk(W &w, T &value);

// One member step: opens the member `key`, walks it, closes it.
template<class W, class Key, class T> void field(W &w, const Key &key, T &member)
{
    if (w.startField(key)) {
        doWalk(w, member);
        w.endField(key);
    }
}

// Reads or writes one value by its kind.
template<class W, class T> void doWalk(W &w, T &value)
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, std::nullptr_t>) {
        w.handleNullType();
    } else if constexpr (Private::isBasic<U>) {
        w.handleBasic(value);
    } else if constexpr (Private::isJson<U>) {
        w.handleJson(value);
    } else if constexpr (std::is_enum_v<U>) {
        w.handleEnum(value);
    } else if constexpr (Private::isOptional<U>) {
        if constexpr (W::isReading) {
            const VJsonValue &current = w.currentValue();
            if (current.isUndefined() || current.isNull()) {
                value.reset();
            } else {
                value.emplace();
                doWalk(w, *value);
            }
        } else {
            if (value.has_value())
                doWalk(w, *value);
            else
                w.handleMissingOptional();
        }
    } else if constexpr (Private::isList<U>) {
        using Element = typename U::value_type;
        int size = int(value.size());
        if (!w.startArrayF(size))
            return;
        if constexpr (W::isReading) {
            value.resize(size);
            Element *elements = value.data();
            for (int i = 0; i < size; ++i) {
                if (!w.startElement(i))
                    break;
                doWalk(w, elements[i]);
                w.endElement(i);
            }
        } else {
            // Read-only access: a list shared with the caller's copy is not
            // detached just to be written out.
            const Element *elements = std::as_const(value).constData();
            for (int i = 0; i < size; ++i) {
                if (!w.startElement(i))
                    break;
                doWalk(w, const_cast<Element &>(elements[i]));
                w.endElement(i);
            }
        }
        w.endArrayF(size);
    } else if constexpr (Private::isVariant<U>) {
        if constexpr (W::isReading)
            w.handleVariant(value);
        else
            std::visit([&w](auto &alternative) { doWalk(w, alternative); }, value);
    } else if constexpr (std::is_same_v<U, std::pair<int, int>>) {
        if (w.startTuple(2)) {
            w.startElement(0);
            w.handleBasic(value.first);
            w.endElement(0);
            w.startElement(1);
            w.handleBasic(value.second);
            w.endElement(1);
            w.endTuple(2);
        }
    } else if constexpr (Private::Record<W, U>) {
        const char *name = typeid(U).name();
        const auto identity = vuint64(reinterpret_cast<std::uintptr_t>(&value));
        if (w.startObjectF(name, ObjectOptions(), identity)) {
            value.walk(w);
            w.endObjectF(name, ObjectOptions(), identity);
        }
    } else {
        static_assert(sizeof(U) == 0, "VTypedJson::doWalk: a type without a JSON form");
    }
}

} // namespace VTypedJson
