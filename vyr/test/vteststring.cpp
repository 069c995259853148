// Printing and comparison helpers of the checks.

#include "vyr/test/vteststring.h"
#include "vyr/test/vtestcompare.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace VTest::Internal {

namespace {

// `digits` is a minimum width filled with zeros: the value 10 with 2 digits gives "0A". A 32-bit
// value needs at most 8 digits, which fits the buffer.
void appendHex(std::string &out, const char *prefix, unsigned value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    out += prefix;
    out += buffer;
}

void appendEscaped(std::string &out, char32_t c)
{
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    if (c >= 0x20 && c < 0x7f)
        out += char(c);
    else if (c <= 0xffff)
        appendHex(out, "\\u", unsigned(c), 4);
    else
        appendHex(out, "\\U", unsigned(c), 8);
}

// Decodes one UTF-8 sequence at data[i]; an invalid byte gives 0xDC00 + byte
// (printed as an escape of the raw byte) and advances by one.
char32_t decodeUtf8(const unsigned char *data, std::size_t size, std::size_t &i)
{
    const unsigned char b = data[i];
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
        ++i;
        return b;
    }
    // The lead byte gives the number of continuation bytes and the top bits; each continuation
    // byte adds 6 bits. E2 82 AC starts with 2, becomes 0x82 and then 0x20AC.
    if ((b & 0xe0) == 0xc0) {
        extra = 1;
        c = b & 0x1f;
    } else if ((b & 0xf0) == 0xe0) {
        extra = 2;
        c = b & 0x0f;
    } else if ((b & 0xf8) == 0xf0) {
        extra = 3;
        c = b & 0x07;
    } else {
        ++i;
        return 0xdc00 + b;
    }
    // A sequence cut off by the end of the data must not be read past it. Only the lead byte is
    // consumed, here and on a bad continuation byte, so the bytes after it are decoded afresh.
    if (i + extra >= size) {
        ++i;
        return 0xdc00 + b;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((data[i + k] & 0xc0) != 0x80) {
            ++i;
            return 0xdc00 + b;
        }
        c = (c << 6) | (data[i + k] & 0x3f);
    }
    i += extra + 1;
    return c;
}

} // namespace

std::string quoteBytes(const char *data, std::size_t size)
{
    std::string out = "\"";
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size;) {
        const std::size_t start = i;
        const char32_t c = decodeUtf8(bytes, size, i);
        // The range alone does not prove an invalid byte, since the three bytes ED B2 80 also
        // decode to 0xDC80. An advance of one byte settles it: a lone FF gives 0xDCFF and prints
        // as \xFF.
        if (c >= 0xdc80 && c <= 0xdcff && i == start + 1 && bytes[start] >= 0x80)
            appendHex(out, "\\x", bytes[start], 2);
        else
            appendEscaped(out, c);
    }
    return out + "\"";
}

std::string quoteLatin1(const char *data, std::size_t size)
{
    std::string out = "\"";
    // Each Latin-1 byte is its own code point. Without the unsigned cast, a byte such as E9 would
    // be sign-extended where char is signed and print as \UFFFFFFE9.
    for (std::size_t i = 0; i < size; ++i)
        appendEscaped(out, static_cast<unsigned char>(data[i]));
    return out + "\"";
}

std::string quoteUtf16(const char16_t *data, std::size_t size)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t u = data[i];
        if (u >= 0xd800 && u < 0xdc00 && i + 1 < size && data[i + 1] >= 0xdc00 &&
            data[i + 1] < 0xe000) {
            appendEscaped(out, 0x10000 + ((char32_t(u) - 0xd800) << 10) + (data[i + 1] - 0xdc00));
            ++i;
        } else {
            appendEscaped(out, u);
        }
    }
    return out + "\"";
}

// The delimiter is the single quote here, so that one is escaped and the double quote is not, the
// reverse of appendEscaped().
std::string quoteChar(char32_t c)
{
    std::string out = "'";
    if (c == '\'')
        out += "\\'";
    else if (c == '"')
        out += '"';
    else
        appendEscaped(out, c);
    return out + "'";
}

std::string printSigned(long long value)
{
    return std::to_string(value);
}

std::string printUnsigned(unsigned long long value)
{
    return std::to_string(value);
}

std::string printDouble(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // to_chars() without a format writes the shortest text that reads back as the same value, so
    // different doubles print differently. It adds no terminating null, hence the string is built
    // up to result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Kept apart from printDouble() because the shortest text depends on the type: 0.1f prints as 0.1,
// but widened to double it would print as 0.10000000149011612.
std::string printFloat(float value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string printPointer(const void *pointer)
{
    if (!pointer)
        return "nullptr";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

std::string typeName(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle() allocates its result with malloc(), so it must be released with free(). If
    // demangling fails, the raw name is used.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string debugText(const VString &streamed)
{
    const VByteArray bytes = streamed.toUtf8();
    std::string text(bytes.constData(), std::size_t(bytes.size()));
    // Drops the trailing spaces that streaming can leave behind.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Relative comparison to about 12 digits: 1.0 and 1.0 + 1e-13 are equal (0.1 <= 1), 1.0 and 1.0 +
// 1e-11 are not (10 > 1). The first test lets equal infinities through, and two NaNs count as
// equal. Against 0 the limit is 0, so practically only zero itself matches.
bool fuzzyEqual(double a, double b)
{
    if (a == b)
        return true;
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return false;
    return std::fabs(a - b) * 1e12 <= std::fmin(std::fabs(a), std::fabs(b));
}

// The same rules with a tolerance of about 5 digits, to suit the precision of float: 100 and
// 100.0005 are equal (50 <= 100), 100 and 100.01 are not (1000 > 100).
bool fuzzyEqual(float a, float b)
{
    if (a == b)
        return true;
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return false;
    return std::fabs(a - b) * 1e5f <= std::fmin(std::fabs(a), std::fabs(b));
}

std::string listIndexMessage(long long index)
{
    return "Compared lists differ at index " + std::to_string(index) + ".";
}

const char *relationMacro(ComparisonOperation op)
{
    switch (op) {
    case ComparisonOperation::Equal:
        return "VCOMPARE_EQ";
    case ComparisonOperation::NotEqual:
        return "VCOMPARE_NE";
    case ComparisonOperation::LessThan:
        return "VCOMPARE_LT";
    case ComparisonOperation::LessThanOrEqual:
        return "VCOMPARE_LE";
    case ComparisonOperation::GreaterThan:
        return "VCOMPARE_GT";
    case ComparisonOperation::GreaterThanOrEqual:
        return "VCOMPARE_GE";
    }
    return "VCOMPARE_OP";
}

// Makes no comparison itself: it is for a relation already found false, and passes the wording,
// both values and the macro name to checkFailed(), whose result it returns.
bool relationFailed(ComparisonOperation op, const std::string &leftValue,
                    const std::string &rightValue, const char *leftText, const char *rightText,
                    const char *file, int line)
{
    const char *relation = "";
    switch (op) {
    case ComparisonOperation::Equal:
        relation = "equal to";
        break;
    case ComparisonOperation::NotEqual:
        relation = "different from";
        break;
    case ComparisonOperation::LessThan:
        relation = "less than";
        break;
    case ComparisonOperation::LessThanOrEqual:
        relation = "less than or equal to";
        break;
    case ComparisonOperation::GreaterThan:
        relation = "greater than";
        break;
    case ComparisonOperation::GreaterThanOrEqual:
        relation = "greater than or equal to";
        break;
    }
    return checkFailed(
        "The left value is expected to be " + std::string(relation) +
            " the right value, but is not",
        valueLines("Left     ", leftText, leftValue, "Right    ", rightText, rightValue),
        relationMacro(op), leftText, rightText, file, line);
}

std::string printEnum(const VMetaEnum *table, long long value)
{
    // A registered enumeration prints its key; a value without a key (or an
    // enumeration without a table) prints as its number.
    if (table && value >= INT32_MIN && value <= INT32_MAX) {
        // The range check above guards this cast: a value like 4294967297 would be cut down to 1
        // and print the key of an unrelated enumerator.
        if (const char *key = table->valueToKey(int(value)))
            return key;
    }
    return std::to_string(value);
}

} // namespace VTest::Internal
