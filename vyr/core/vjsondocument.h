#pragma once

// VJsonDocument: a JSON document read from or written as UTF-8 text. It holds
// an object or an array (or, when parsed or built from one, a single scalar
// value). A document that failed to parse, or was default-constructed, is
// null: neither object nor array.
//
// toJson() writes the compact form (no white space; non-ASCII as raw UTF-8;
// '"', '\' and control characters escaped; whole numbers below 1e21 without
// fraction or exponent, other numbers in their shortest round-trip form) or
// the indented form (four spaces per level, one member or element per line,
// "key": value with one blank after the colon, empty containers as {} and [],
// a line feed after the closing bracket of the top-level container).

#include "vyr/core/vbytearray.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonparseerror.h"
#include "vyr/core/vjsonvalue.h"

class VVariant;

class VJsonDocument
{
public:
    enum JsonFormat { Indented = 0, Compact = 1 };

    // The deepest nesting of arrays and objects that fromJson() accepts.
    static constexpr int MaximumDepth = 512;

    VJsonDocument() noexcept = default;
    explicit VJsonDocument(const VJsonObject &object) : v(object) {}
    explicit VJsonDocument(const VJsonArray &array) : v(array) {}
    // A document of any value; an Undefined value gives a null document.
    explicit VJsonDocument(const VJsonValue &value) : v(value) {}
    explicit VJsonDocument(VJsonValue &&value) noexcept : v(std::move(value)) {}

    // Parses UTF-8 JSON text. On failure the document is null and `error`
    // (when given) tells why; on success error->error is NoError.
    static VJsonDocument fromJson(const VByteArray &json, VJsonParseError *error = nullptr);
    static VJsonDocument fromJson(const char *json, vsizetype size,
                                  VJsonParseError *error = nullptr);

    // A variant map (or hash) gives an object, a list or string list an
    // array, any other variant a document of its JSON value
    // (VJsonValue::fromVariant), so an invalid or null variant gives a
    // document holding null.
    static VJsonDocument fromVariant(const VVariant &variant);
    VVariant toVariant() const;

    VByteArray toJson(JsonFormat format = Indented) const;

    bool isNull() const noexcept { return v.isUndefined(); }
    bool isEmpty() const noexcept { return v.isUndefined(); }
    bool isObject() const noexcept { return v.isObject(); }
    bool isArray() const noexcept { return v.isArray(); }

    // An empty object / array when the document holds none.
    VJsonObject object() const { return v.toObject(); }
    VJsonArray array() const { return v.toArray(); }
    // What the document holds (Undefined when null).
    VJsonValue value() const { return v; }
    void setObject(const VJsonObject &object) { v = object; }
    void setArray(const VJsonArray &array) { v = array; }

    const VJsonValue operator[](VStringView key) const { return v[key]; }
    const VJsonValue operator[](VLatin1StringView key) const { return v[key]; }
    const VJsonValue operator[](const VString &key) const { return v[key]; }
    const VJsonValue operator[](vsizetype i) const { return v[i]; }

    friend bool operator==(const VJsonDocument &a, const VJsonDocument &b) noexcept
    {
        return a.v == b.v;
    }

private:
    VJsonValue v{VJsonValue::Undefined};
};
