#pragma once

// Shared by the protocol record tests: JSON from test text, the canonical
// compact text of a JSON value (objects list their members by key, so equal
// values give equal texts), and the decoding of a value from JSON with what
// the reader reported and what the value writes back.

#include "lsp/vlspspecification.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <typeinfo>
#include <variant>

namespace LspTest {

// The value of a JSON text; undefined when the text does not parse (a test
// that gets one checks for it, so that a typo in a table cannot pass).
inline VJsonValue json(const VByteArray &text)
{
    VJsonParseError error;
    const VJsonDocument document = VJsonDocument::fromJson(text, &error);
    if (error.error != VJsonParseError::NoError)
        return VJsonValue(VJsonValue::Undefined);
    return document.value();
}

inline VByteArray compact(const VJsonValue &value)
{
    if (value.isUndefined())
        return "<undefined>";
    return VJsonDocument(value).toJson(VJsonDocument::Compact);
}

// The name the reader gives a type in its reports.
template<class T> VString typeName()
{
    return VString::fromUtf8(VTypedJson::typeName(typeid(T)));
}

template<class T> inline constexpr bool isVariant = false;
template<class... Ts> inline constexpr bool isVariant<std::variant<Ts...>> = true;

// What reading a value of type T from JSON gave.
struct Decoded
{
    VStringList messages;
    bool failed = false;
    VJsonValue written;   // the read value written back
    int alternative = -1; // for a variant, the alternative it holds
};

template<class T> Decoded decode(const VJsonValue &input)
{
    VTypedJson::Reader reader(input);
    T value{};
    VTypedJson::doWalk(reader, value);
    Decoded decoded;
    decoded.messages = reader.errorMessages();
    decoded.failed = reader.hasFailed();
    reader.clearErrorMessages();
    decoded.written = VTypedJson::toJsonValue(value);
    if constexpr (isVariant<T>)
        decoded.alternative = int(value.index());
    return decoded;
}

// A table column of this type names the type a row decodes into.
using Decoder = Decoded (*)(const VJsonValue &);

template<class T> Decoder decoder()
{
    return &decode<T>;
}

} // namespace LspTest
