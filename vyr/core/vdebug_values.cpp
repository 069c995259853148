// Debug forms of the JSON and CBOR values.
//
//   VJsonValue(undefined)  VJsonValue(1.5)  VJsonValue("text")
//   VJsonObject({"a":1})   VJsonArray([1,"b"])   VJsonDocument([true])
//   VCborValue(1)  VCborMap({"a": 1, 2: h'00ff'})  VCborArray([1.5, null])
//
// JSON values are written in compact JSON; CBOR values in the diagnostic
// notation of CBOR: integers and doubles as numbers (a whole double keeps a
// ".0"), texts in double quotes, byte arrays as h'hex', tags as N(value),
// date-times as 0("ISO text"), other simple values as simple(N).

#include "vyr/core/vdebug.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vcborvalue.h"
#include "vyr/core/vdatetime.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"

#include <cmath>

namespace {

VString compactJson(const VJsonValue &value)
{
    // JSON has no form for undefined, so it is handled before the writer sees it.
    if (value.isUndefined())
        return VString("undefined");
    // The document writer takes arrays and objects; wrap the value in one.
    const VByteArray json = VJsonDocument(VJsonArray{value}).toJson(VJsonDocument::Compact);
    // Cuts off the brackets of the wrapping array, one byte at each end: 1.5 is written as [1.5]
    // and comes back as 1.5. This relies on the compact form putting nothing else around the
    // element.
    return VString::fromUtf8(json.constData() + 1, json.size() - 2);
}

// `inner` goes through writeRaw() because it already carries its own quotes and escapes;
// operator<< would quote it a second time. The saver writes the separating blank after the closing
// parenthesis.
VDebug writeWrapped(VDebug debug, const char *prefix, const VString &inner)
{
    VDebugStateSaver saver(debug);
    debug.nospace().writeRaw(prefix).writeRaw("(").writeRaw(inner).writeRaw(")");
    return debug;
}

void appendDiagnostic(VString &out, const VCborValue &value);

void appendQuotedText(VString &out, const VString &text)
{
    // The same quoting as a debug stream gives a text.
    VString quoted;
    {
        VDebug stream(&quoted);
        // A new stream starts with quoting on. Spacing must go off before the text is written, or
        // a blank would follow the closing quote.
        stream.nospace() << text;
    }
    out.append(quoted);
}

// Appends one value to `out` and calls itself for array elements, map keys and values, and tagged
// values, so a nested value builds up in a single string. The recursion goes as deep as the value
// is nested.
void appendDiagnostic(VString &out, const VCborValue &value)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    switch (value.type()) {
    case VCborValue::Integer:
        out.append(VString::number(static_cast<long long>(value.toInteger())));
        return;
    case VCborValue::Double: {
        const double d = value.toDouble();
        // 17 significant digits are enough to tell any two doubles apart.
        VString text = VString::number(d, 'g', 17);
        // Keeps a whole double distinct from an integer: 2 becomes 2.0. Text with a point or an
        // exponent already reads as a double, and infinities and NaN must not get a fraction.
        if (std::isfinite(d) && !text.contains(VChar(u'.')) && !text.contains(VChar(u'e')))
            text.append(".0");
        out.append(text);
        return;
    }
    case VCborValue::String:
        appendQuotedText(out, value.toString());
        return;
    case VCborValue::ByteArray: {
        const VByteArray bytes = value.toByteArray();
        out.append("h'");
        for (const char c : bytes) {
            // Without the cast, a byte above 127 could be negative where char is signed and index
            // outside hexDigits.
            const auto b = static_cast<unsigned char>(c);
            out.append(VChar(char16_t(hexDigits[b >> 4])));
            out.append(VChar(char16_t(hexDigits[b & 0xf])));
        }
        out.append("'");
        return;
    }
    case VCborValue::Array: {
        out.append("[");
        bool first = true;
        for (const VCborValue &element : value.toArray()) {
            if (!first)
                out.append(", ");
            first = false;
            appendDiagnostic(out, element);
        }
        out.append("]");
        return;
    }
    case VCborValue::Map: {
        out.append("{");
        // The local copy keeps the map alive for the loop and makes begin() and end() belong to
        // the same object.
        const VCborMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it != map.begin())
                out.append(", ");
            appendDiagnostic(out, it.key().get());
            out.append(": ");
            appendDiagnostic(out, it.value().get());
        }
        out.append("}");
        return;
    }
    case VCborValue::Tag:
        out.append(VString::number(static_cast<unsigned long long>(value.tag())));
        out.append("(");
        appendDiagnostic(out, value.taggedValue());
        out.append(")");
        return;
    case VCborValue::DateTime:
        // Tag 0 is the standard CBOR tag for a date-time in text form.
        out.append("0(");
        appendQuotedText(out, value.toDateTime().toString());
        out.append(")");
        return;
    case VCborValue::False:
        out.append("false");
        return;
    case VCborValue::True:
        out.append("true");
        return;
    case VCborValue::Null:
        out.append("null");
        return;
    case VCborValue::Undefined:
        out.append("undefined");
        return;
    case VCborValue::Invalid:
        out.append("invalid");
        return;
    default:
        // Simple values without a name of their own end up here: number 32 gives simple(32). A
        // type that is not simple and has no case above is written as invalid.
        if (value.isSimpleType()) {
            out.append("simple(");
            out.append(VString::number(int(value.toSimpleType())));
            out.append(")");
        } else {
            out.append("invalid");
        }
        return;
    }
}

VString diagnostic(const VCborValue &value)
{
    VString text;
    appendDiagnostic(text, value);
    return text;
}

} // namespace

VDebug operator<<(VDebug debug, const VJsonValue &value)
{
    return writeWrapped(debug, "VJsonValue", compactJson(value));
}

VDebug operator<<(VDebug debug, const VJsonObject &object)
{
    return writeWrapped(debug, "VJsonObject", compactJson(VJsonValue(object)));
}

VDebug operator<<(VDebug debug, const VJsonArray &array)
{
    return writeWrapped(debug, "VJsonArray", compactJson(VJsonValue(array)));
}

VDebug operator<<(VDebug debug, const VJsonDocument &document)
{
    // A null document has no content to write and gives VJsonDocument() with empty parentheses.
    if (document.isNull())
        return writeWrapped(debug, "VJsonDocument", VString());
    // A document is already a complete array or object, so there are no added brackets to cut off
    // as in compactJson().
    const VByteArray json = document.toJson(VJsonDocument::Compact);
    return writeWrapped(debug, "VJsonDocument", VString::fromUtf8(json));
}

VDebug operator<<(VDebug debug, const VCborValue &value)
{
    return writeWrapped(debug, "VCborValue", diagnostic(value));
}

VDebug operator<<(VDebug debug, const VCborMap &map)
{
    // Wrapping the map in a VCborValue lets appendDiagnostic() write it by its Map case, just like
    // a nested map.
    return writeWrapped(debug, "VCborMap", diagnostic(VCborValue(map)));
}

VDebug operator<<(VDebug debug, const VCborArray &array)
{
    return writeWrapped(debug, "VCborArray", diagnostic(VCborValue(array)));
}
