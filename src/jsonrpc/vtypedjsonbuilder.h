#pragma once

// VTypedJson::JsonBuilder turns a typed value into a JSON value: the value's
// walk (vtypedjsonwalk.h) calls it for every object, member, array, element
// and leaf, and it assembles the JSON tree on a stack. Objects hold their
// members by key (the written text lists members in key order); an empty
// optional member writes no member, an empty optional elsewhere writes null.
// Building never fails and never warns.
//
//     const VJsonValue json = VTypedJson::toJsonValue(position);

#include "jsonrpc/vtypedjsonglobal.h"
#include "jsonrpc/vtypedjsonwalk.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vstring.h"

#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace VTypedJson {

class JsonBuilder
{
public:
    static constexpr bool isReading = false;

    JsonBuilder();
    VYR_DISABLE_COPY_MOVE(JsonBuilder)
    ~JsonBuilder();

    bool startObjectF(const char *type, ObjectOptions options, vuint64 identity);
    void endObjectF(const char *type, ObjectOptions options, vuint64 identity);
    bool startField(const char *name);
    bool startField(const VString &name);
    void endField(const char *name);
    void endField(const VString &name);
    bool startArrayF(int &size);
    void endArrayF(int &size);
    bool startElement(int index);
    void endElement(int index);
    bool startTuple(int size);
    void endTuple(int size);

    void handleBasic(const bool &value);
    void handleBasic(const int &value);
    void handleBasic(const double &value);
    void handleBasic(const VByteArray &value); // UTF-8; invalid bytes become U+FFFD
    void handleBasic(const VString &value);
    void handleJson(const VJsonValue &value);
    void handleJson(const VJsonObject &value);
    void handleJson(const VJsonArray &value);
    void handleNullType();
    void handleMissingOptional();
    template<class E> void handleEnum(const E &value);

    // Removes the top entry and gives it; undefined when nothing is left.
    VJsonValue popLastValue();

private:
    void pushEnumText(const VString &text);
    void pushValue(VJsonValue &&value) { m_valuesStack.emplace_back(std::move(value)); }
    void insertTop(const VString &name);
    // The key of a member named in UTF-8. The walks name their members with
    // string literals, so a builder converts each name once: the keys met
    // are kept by the name's address (and checked against its text).
    const VString &fieldKey(const char *name);

    using Entry = std::variant<VJsonObject, VJsonArray, VJsonValue>;
    std::vector<vint64> m_fieldLevel;
    // The byte array converted last and its text: the same bytes met again
    // (a file's URI in each of its locations) share that text.
    VByteArray m_lastBytes;
    VString m_lastText;
    std::vector<Entry> m_valuesStack;
    struct FieldKey
    {
        const char *name;
        std::string text; // the name's bytes when it was met
        VString key;
    };
    std::vector<FieldKey> m_fieldKeys;
    VString m_uncachedKey;
};

template<class E> void JsonBuilder::handleEnum(const E &value)
{
    if constexpr (requires { typedJsonEnumText(value); }) {
        pushEnumText(typedJsonEnumText(value));
    } else {
        using U = std::underlying_type_t<E>;
        const auto number = static_cast<U>(value);
        if (std::in_range<int>(number))
            pushValue(VJsonValue(int(number)));
        else
            pushEnumText(VString::number(static_cast<long long>(number)));
    }
}

// The JSON value of a whole value, built by a fresh builder. An empty optional
// gives null.
template<class T> VJsonValue toJsonValue(T value)
{
    JsonBuilder builder;
    doWalk(builder, value);
    return builder.popLastValue();
}

} // namespace VTypedJson
