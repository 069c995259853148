/*
 * Converts JSON values to UTF-8 text and back. For writing, toJson() lets a Writer walk the value
 * recursively into a buffer kept per thread, then copies the bytes out. For reading, parse() calls
 * read(), and only if that fails does a Validator go over the same text from its start to name the
 * error and its offset. The accepted grammar therefore lives in two places, and a change to one
 * has to be matched in the other.
 */
#include "vyr/core/vjsondocument.h"

#include "vyr/core/vjson_p.h"
#include "vyr/core/vvariant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

using namespace VJsonPrivate;

// ---------------------------------------------------------------------------
// Writing

namespace {

// The output buffer of the writer: one block per thread, reused from call to
// call, so writing a document allocates nothing but the final byte array.
class OutBuffer
{
public:
    ~OutBuffer() { std::free(data); }

    char *begin() const { return data; }
    size_t capacity() const { return cap; }

    // Grows to hold at least `needed` bytes, keeping the first `used`.
    void grow(size_t used, size_t needed)
    {
        // Capacity starts at 4096 and doubles: a need of 10000 bytes goes through 8192 to 16384.
        // Doubling keeps the number of reallocations small while a document grows piece by piece.
        size_t n = cap ? cap : 4096;
        while (n < needed)
            n *= 2;
        // realloc() carries the old bytes over and acts as malloc() when data is still null. The
        // block may move, so pointers taken from begin() earlier are void afterwards.
        char *p = static_cast<char *>(std::realloc(data, n));
        if (!p)
            std::abort();
        data = p;
        cap = n;
        (void)used;
    }
    // Gives back memory after writing a very large document.
    void trim()
    {
        // The limit is 16 MiB. A buffer of exactly that size is kept for the next call, while the
        // next doubling, 32 MiB, is released. Setting cap to 0 makes the next Writer allocate
        // afresh.
        if (cap > (size_t(16) << 20)) {
            std::free(data);
            data = nullptr;
            cap = 0;
        }
    }

private:
    char *data = nullptr;
    size_t cap = 0;
};

// Which ASCII characters a JSON string needs escaped.
struct EscapeTable
{
    bool v[128] = {};
    constexpr EscapeTable()
    {
        for (int i = 0; i < 0x20; ++i)
            v[i] = true;
        v[int('"')] = true;
        v[int('\\')] = true;
    }
    // There is no range check: c must be below 0x80, which string() tests before it looks here.
    constexpr bool operator[](char16_t c) const { return v[c]; }
};
constexpr EscapeTable needsEscape;

// Appends text at cur and calls ensure() before storing, so that cur never passes limit. value()
// dispatches on the type, and array() and object() call it again for their contents with depth
// raised by one. Only one Writer may use a buffer at a time, since each starts at its first byte
// and growth moves the block.
class Writer
{
public:
    Writer(OutBuffer &buffer, bool compact) : buf(buffer), compact(compact)
    {
        if (buf.capacity() < 256)
            buf.grow(0, 256);
        cur = buf.begin();
        limit = buf.begin() + buf.capacity();
    }

    size_t size() const { return size_t(cur - buf.begin()); }
    const char *data() const { return buf.begin(); }

    void value(const VJsonValue &v, int depth)
    {
        switch (v.type()) {
        case VJsonValue::Null:
        case VJsonValue::Undefined: // not JSON: written as null
            raw("null", 4);
            break;
        case VJsonValue::Bool:
            if (Access::boolean(v))
                raw("true", 4);
            else
                raw("false", 5);
            break;
        case VJsonValue::Double:
            number(Access::number(v));
            break;
        case VJsonValue::String: {
            const VString &s = Access::string(v);
            string(s.utf16(), size_t(s.size()));
            break;
        }
        case VJsonValue::Array:
            array(Access::arrayData(v), depth);
            break;
        case VJsonValue::Object:
            object(Access::objectData(v), depth);
            break;
        }
    }

    // A null node and a node without elements give the same text, so callers need not tell them
    // apart. The comma goes out before each element but the first, ahead of the line break, which
    // leaves none behind the last one.
    void array(const ArrayData *d, int depth)
    {
        if (!d || d->values.empty()) {
            raw("[]", 2);
            return;
        }
        put('[');
        bool first = true;
        for (const VJsonValue &v : d->values) {
            if (!first)
                put(',');
            first = false;
            newline(depth + 1);
            value(v, depth + 1);
        }
        // Back at the container's own depth, so the closing bracket lines up with the line that
        // opened it.
        newline(depth);
        put(']');
    }

    void object(const ObjectData *d, int depth)
    {
        if (!d || d->members.empty()) {
            raw("{}", 2);
            return;
        }
        put('{');
        bool first = true;
        for (const Member &m : d->members) {
            if (!first)
                put(',');
            first = false;
            newline(depth + 1);
            string(m.key.utf16(), size_t(m.key.size()));
            if (compact) {
                put(':');
            } else {
                // One check covers both bytes, which are then stored directly.
                ensure(2);
                *cur++ = ':';
                *cur++ = ' ';
            }
            value(m.value, depth + 1);
        }
        newline(depth);
        put('}');
    }

    void newline(int depth)
    {
        if (compact)
            return;
        // One line feed plus four spaces per level: depth 2 takes 9 bytes.
        const size_t n = size_t(depth) * 4 + 1;
        ensure(n);
        *cur++ = '\n';
        std::memset(cur, ' ', n - 1);
        cur += n - 1;
    }

    void put(char c)
    {
        ensure(1);
        *cur++ = c;
    }

    void raw(const char *s, size_t n)
    {
        ensure(n);
        std::memcpy(cur, s, n);
        cur += n;
    }

    void number(double d)
    {
        // Enough for the longest result: a whole number below 1e21 takes at most 22 characters
        // with its sign, and the shortest round-trip form at most 24. So to_chars() cannot run out
        // of room.
        ensure(32);
        if (!std::isfinite(d)) { // JSON has no infinities nor NaN
            raw("null", 4);
            return;
        }
        if (d == 0) { // and -0 as 0
            *cur++ = '0';
            return;
        }
        // Whole numbers below 1e21 in plain digits (1e20 gives 21 digits);
        // everything else in the shortest text that reads back the same.
        if (std::fabs(d) < 1e21 && d == std::trunc(d)) {
            // Below 2^53 the cast to an integer loses nothing and prints plain digits. The plain
            // to_chars() at the end would pick the shorter 1e+05 for 100000.
            if (std::fabs(d) < 9007199254740992.0) { // 2^53: exact in 64 bits
                cur = std::to_chars(cur, limit, static_cast<long long>(d)).ptr;
            } else {
                // Asking for the fixed format keeps an exponent out of these larger whole numbers.
                cur = std::to_chars(cur, limit, d, std::chars_format::fixed).ptr;
            }
            return;
        }
        cur = std::to_chars(cur, limit, d).ptr;
    }

    // A JSON string from UTF-16: '"', '\' and control characters escaped,
    // everything else as UTF-8; a lone surrogate becomes U+FFFD.
    void string(const char16_t *s, size_t n)
    {
        // Each unit needs at most 3 bytes, except escaped control characters (6).
        ensure(n * 3 + 2);
        *cur++ = '"';
        for (size_t i = 0; i < n; ++i) {
            const char16_t c = s[i];
            if (c < 0x80) {
                if (V_LIKELY(!needsEscape[c])) {
                    *cur++ = char(c);
                    continue;
                }
                // The space reserved above does not allow for six-byte escapes, so escape() is
                // told how many units are left and reserves anew.
                escape(c, n - i);
            } else if (c < 0x800) {
                *cur++ = char(0xc0 | (c >> 6));
                *cur++ = char(0x80 | (c & 0x3f));
            } else if (c >= 0xd800 && c <= 0xdfff) {
                if (c < 0xdc00 && i + 1 < n && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
                    // Example: the units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
                    // written as F0 9F 98 80. These four bytes fit in the six reserved for the two
                    // units.
                    const char32_t cp =
                        0x10000 + ((char32_t(c) - 0xd800) << 10) + (char32_t(s[i + 1]) - 0xdc00);
                    *cur++ = char(0xf0 | (cp >> 18));
                    *cur++ = char(0x80 | ((cp >> 12) & 0x3f));
                    *cur++ = char(0x80 | ((cp >> 6) & 0x3f));
                    *cur++ = char(0x80 | (cp & 0x3f));
                    // Steps over the low half, which would otherwise be met again as a lone
                    // surrogate.
                    ++i;
                } else {
                    *cur++ = char(0xef);
                    *cur++ = char(0xbf);
                    *cur++ = char(0xbd);
                }
            } else {
                *cur++ = char(0xe0 | (c >> 12));
                *cur++ = char(0x80 | ((c >> 6) & 0x3f));
                *cur++ = char(0x80 | (c & 0x3f));
            }
        }
        *cur++ = '"';
    }

private:
    // `remaining` units (this one included) are still to come, each with its
    // 3 bytes reserved; an escape takes up to 6.
    void escape(char16_t c, size_t remaining)
    {
        // With 10 units left this asks for 36 bytes. The escape uses up to 6, the other nine units
        // up to 27 and the closing quote 1, which makes 34.
        ensure(remaining * 3 + 6);
        *cur++ = '\\';
        switch (c) {
        case '"':
            *cur++ = '"';
            return;
        case '\\':
            *cur++ = '\\';
            return;
        case '\b':
            *cur++ = 'b';
            return;
        case '\f':
            *cur++ = 'f';
            return;
        case '\n':
            *cur++ = 'n';
            return;
        case '\r':
            *cur++ = 'r';
            return;
        case '\t':
            *cur++ = 't';
            return;
        default:
            break;
        }
        // Only control characters without a short form get here. They are below 0x20, so the first
        // two hex digits are fixed zeros and two more are enough: 0x1f ends in 001f.
        static const char hex[] = "0123456789abcdef";
        *cur++ = 'u';
        *cur++ = '0';
        *cur++ = '0';
        *cur++ = hex[c >> 4];
        *cur++ = hex[c & 0xf];
    }

    void ensure(size_t n)
    {
        if (V_LIKELY(size_t(limit - cur) >= n))
            return;
        // The position is kept as an offset, because growing can move the block. Both cur and
        // limit are then set again from the new start.
        const size_t used = size();
        buf.grow(used, used + n);
        cur = buf.begin() + used;
        limit = buf.begin() + buf.capacity();
    }

    // Held by reference: the buffer must outlive the Writer and is not freed by it.
    OutBuffer &buf;
    char *cur = nullptr;
    char *limit = nullptr;
    bool compact;
};

} // namespace

// A null document gives an empty byte array, whereas a document holding JSON null gives the text
// null. The final line feed is added only to an indented object or array, so a lone number is
// written without one.
VByteArray VJsonDocument::toJson(JsonFormat format) const
{
    if (v.isUndefined())
        return VByteArray();
    // One buffer per thread lets several threads write documents at once without a lock.
    thread_local OutBuffer buffer;
    const bool compact = format == Compact;
    Writer w(buffer, compact);
    w.value(v, 0);
    if (!compact && (v.isObject() || v.isArray()))
        w.put('\n');
    VByteArray out(w.data(), vsizetype(w.size()));
    // Must follow the copy into out. trim() may free the block that w still points into, so w is
    // not to be used after this.
    buffer.trim();
    return out;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

constexpr int maximumDepth = VJsonDocument::MaximumDepth;

// ---- Locating an error ----------------------------------------------------
//
// The reader tells that the text is malformed but not where. When it fails,
// this small validator walks the text once more to find the first error and
// its byte offset. It accepts exactly the JSON grammar, as the reader does.

class Validator
{
public:
    Validator(const char *text, size_t size)
        : p(reinterpret_cast<const unsigned char *>(text)), n(size)
    {}

    VJsonParseError run()
    {
        skipSpace();
        if (i == n)
            return fail(VJsonParseError::EmptyDocument);
        // The top-level value counts as depth 1. With a limit of 512, the 513th nested container
        // is refused, while a number inside the 512th is still accepted because only containers
        // test the depth.
        if (!value(1))
            return err;
        skipSpace();
        if (i != n)
            return fail(VJsonParseError::GarbageAtEnd);
        return VJsonParseError{};
    }

private:
    bool value(int depth)
    {
        if (i == n) {
            fail(VJsonParseError::IllegalValue);
            return false;
        }
        switch (p[i]) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            if (p[i] == '-' || (p[i] >= '0' && p[i] <= '9'))
                return number();
            fail(VJsonParseError::IllegalValue);
            return false;
        }
    }

    bool object(int depth)
    {
        if (depth > maximumDepth)
            return fail(VJsonParseError::DeepNesting), false;
        ++i; // {
        skipSpace();
        if (i < n && p[i] == '}') {
            ++i;
            return true;
        }
        // Each round reads one member. The closing brace is accepted only directly after the
        // opening one or after a value, so a comma before the brace leads back here and ends as
        // MissingMemberName.
        for (;;) {
            skipSpace();
            if (i == n)
                return fail(VJsonParseError::UnterminatedObject), false;
            if (p[i] != '"')
                return fail(VJsonParseError::MissingMemberName), false;
            if (!string())
                return false;
            skipSpace();
            if (i == n)
                return fail(VJsonParseError::UnterminatedObject), false;
            if (p[i] != ':')
                return fail(VJsonParseError::MissingNameSeparator), false;
            ++i;
            skipSpace();
            // Tested here so that text ending after the colon counts as an unterminated object;
            // value() would call it an illegal value.
            if (i == n)
                return fail(VJsonParseError::UnterminatedObject), false;
            if (!value(depth + 1))
                return false;
            skipSpace();
            if (i == n)
                return fail(VJsonParseError::UnterminatedObject), false;
            if (p[i] == '}') {
                ++i;
                return true;
            }
            if (p[i] != ',')
                return fail(VJsonParseError::MissingValueSeparator), false;
            ++i;
        }
    }

    bool array(int depth)
    {
        if (depth > maximumDepth)
            return fail(VJsonParseError::DeepNesting), false;
        ++i; // [
        skipSpace();
        if (i < n && p[i] == ']') {
            ++i;
            return true;
        }
        // A closing bracket after a comma is handed to value(), which reports IllegalValue at the
        // bracket.
        for (;;) {
            skipSpace();
            if (i == n)
                return fail(VJsonParseError::UnterminatedArray), false;
            if (!value(depth + 1))
                return false;
            skipSpace();
            if (i == n)
                return fail(VJsonParseError::UnterminatedArray), false;
            if (p[i] == ']') {
                ++i;
                return true;
            }
            if (p[i] != ',')
                return fail(VJsonParseError::MissingValueSeparator), false;
            ++i;
        }
    }

    bool literal(const char *word)
    {
        const size_t len = std::strlen(word);
        // The length is compared first to keep memcmp() inside the text. What follows the word is
        // not looked at here; the caller finds it as a missing comma or as garbage at the end.
        if (n - i < len || std::memcmp(p + i, word, len) != 0)
            return fail(VJsonParseError::IllegalValue), false;
        i += len;
        return true;
    }

    // A syntax error is reported where the scan stopped, so "-x" gives the offset of the x. A
    // number too large for a double is reported at its first character instead, which is why start
    // is kept.
    bool number()
    {
        const size_t start = i;
        if (p[i] == '-')
            ++i;
        if (i == n || !isJsonDigit(p[i]))
            return fail(VJsonParseError::IllegalNumber), false;
        size_t intDigits = 0; // significant digits before the point
        // A leading zero ends the integer part at once and leaves intDigits at 0, as in 0.5.
        if (p[i] == '0') {
            ++i;
        } else {
            while (i < n && isJsonDigit(p[i])) {
                ++i;
                ++intDigits;
            }
        }
        JsonNumberTail tail;
        if (!tail.scan(p, n, i))
            return fail(VJsonParseError::IllegalNumber), false;
        // Too large for a double (small ones just round to 0).
        const long long magnitude = tail.magnitude(intDigits);
        // Clearly too large, so it is refused without converting it.
        if (magnitude > 309) {
            i = start;
            return fail(VJsonParseError::IllegalNumber), false;
        }
        // The largest double is about 1.8e308, so near this size the digits decide and only a real
        // conversion can tell. The minus sign is skipped, as it has no bearing on the range.
        if (magnitude >= 308) {
            double d = 0;
            const auto r = std::from_chars(reinterpret_cast<const char *>(p + start) +
                                               (p[start] == '-' ? 1 : 0),
                                           reinterpret_cast<const char *>(p + i), d);
            if (r.ec == std::errc::result_out_of_range || !std::isfinite(d)) {
                i = start;
                return fail(VJsonParseError::IllegalNumber), false;
            }
        }
        // Reports text stuck to a number as a bad number; otherwise the caller would see it as a
        // missing comma or trailing garbage.
        if (i < n && !endsJsonNumber(p[i]))
            return fail(VJsonParseError::IllegalNumber), false;
        return true;
    }

    bool string()
    {
        ++i; // opening quote
        for (;;) {
            if (i == n)
                return fail(VJsonParseError::UnterminatedString), false;
            const unsigned c = p[i];
            if (c == '"') {
                ++i;
                return true;
            }
            if (c < 0x20)
                return fail(VJsonParseError::UnescapedControlCharacter), false;
            if (c == '\\') {
                if (!escape())
                    return false;
                // escape() has already moved i behind the whole sequence.
                continue;
            }
            if (c < 0x80) {
                ++i;
                continue;
            }
            if (!utf8Sequence())
                return fail(VJsonParseError::IllegalUTF8String), false;
        }
    }

    // Starts with i on the backslash. An invalid sequence resets i to it before fail() is called,
    // so the offset marks the start of the escape. If the text ends right after the backslash, the
    // error is an unterminated string, with the offset at the end.
    bool escape()
    {
        const size_t start = i;
        ++i; // backslash
        if (i == n)
            return fail(VJsonParseError::UnterminatedString), false;
        switch (p[i]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            ++i;
            return true;
        case 'u': {
            unsigned unit = 0;
            if (!hex4(unit)) {
                i = start;
                return fail(VJsonParseError::IllegalEscapeSequence), false;
            }
            // A low surrogate may not come first. A high one must be followed at once by an
            // escaped low one, so D83D then DE00 passes and D83D alone does not.
            if (unit >= 0xdc00 && unit <= 0xdfff) {
                i = start;
                return fail(VJsonParseError::IllegalEscapeSequence), false;
            }
            if (unit >= 0xd800 && unit <= 0xdbff) { // needs its low half
                unsigned low = 0;
                if (n - i < 2 || p[i] != '\\' || p[i + 1] != 'u') {
                    i = start;
                    return fail(VJsonParseError::IllegalEscapeSequence), false;
                }
                // Skips the backslash, since hex4() expects i to be on the u.
                ++i;
                if (!hex4(low) || low < 0xdc00 || low > 0xdfff) {
                    i = start;
                    return fail(VJsonParseError::IllegalEscapeSequence), false;
                }
            }
            return true;
        }
        default:
            i = start;
            return fail(VJsonParseError::IllegalEscapeSequence), false;
        }
    }

    // At 'u': reads "uXXXX".
    bool hex4(unsigned &unit)
    {
        ++i; // u
        if (n - i < 4 || !readHex4(p + i, unit))
            return false;
        i += 4;
        return true;
    }

    bool utf8Sequence()
    {
        char32_t cp;
        // A length of 0 means an invalid sequence. i then stays on its first byte, which becomes
        // the error offset.
        const size_t len = readUtf8Sequence(p + i, n - i, cp);
        i += len;
        return len != 0;
    }

    void skipSpace()
    {
        while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r'))
            ++i;
    }

    // Takes the offset from i as it is now, so callers that want an earlier position must reset i
    // first. Offsets too large for an int are clipped to the largest one.
    VJsonParseError fail(VJsonParseError::ParseError code)
    {
        err.error = code;
        err.offset = int(std::min<size_t>(i, size_t(INT32_MAX)));
        return err;
    }

    const unsigned char *p;
    size_t n;
    size_t i = 0;
    VJsonParseError err;
};

// The text is validated only after read() has failed, so well-formed input is gone through once. A
// failed read always reports an error, even if the Validator finds none.
VJsonDocument parse(const char *text, size_t size, VJsonParseError *error)
{
    VJsonValue value;
    if (read(text, size, value)) {
        if (error)
            *error = VJsonParseError();
        return VJsonDocument(std::move(value));
    }
    VJsonParseError result = Validator(text, size).run();
    if (result.error == VJsonParseError::NoError) // the two never disagree
        result = VJsonParseError{VJsonParseError::IllegalValue, 0};
    if (error)
        *error = result;
    return VJsonDocument();
}

} // namespace

VJsonDocument VJsonDocument::fromJson(const VByteArray &json, VJsonParseError *error)
{
    return parse(json.constData(), size_t(json.size()), error);
}

VJsonDocument VJsonDocument::fromJson(const char *json, vsizetype size, VJsonParseError *error)
{
    // A null pointer counts as zero bytes whatever size says. A negative size means the text runs
    // to its first NUL byte, so "[1]" with -1 is read as 3 bytes.
    if (!json)
        size = 0;
    else if (size < 0)
        size = vsizetype(std::strlen(json));
    return parse(json ? json : "", size_t(size), error);
}

VJsonDocument VJsonDocument::fromVariant(const VVariant &variant)
{
    // A variant that already holds a document returns it unchanged, so a null document stays null.
    if (const VJsonDocument *doc = variant.get_if<VJsonDocument>())
        return *doc;
    return VJsonDocument(VJsonValue::fromVariant(variant));
}

VVariant VJsonDocument::toVariant() const
{
    return v.toVariant();
}

VString VJsonParseError::errorString() const
{
    // There is no default case; a code outside the listed ones falls through to the text after the
    // switch.
    switch (error) {
    case NoError:
        return VString("no error");
    case EmptyDocument:
        return VString("the text holds no JSON value");
    case IllegalValue:
        return VString("a value was expected");
    case IllegalNumber:
        return VString("malformed or out-of-range number");
    case UnterminatedString:
        return VString("string without closing quote");
    case IllegalEscapeSequence:
        return VString("invalid escape sequence in string");
    case IllegalUTF8String:
        return VString("invalid UTF-8 text");
    case UnescapedControlCharacter:
        return VString("control character in string not escaped");
    case UnterminatedArray:
        return VString("array without closing bracket");
    case UnterminatedObject:
        return VString("object without closing brace");
    case MissingMemberName:
        return VString("member name expected");
    case MissingNameSeparator:
        return VString("colon expected after member name");
    case MissingValueSeparator:
        return VString("comma expected between values");
    case GarbageAtEnd:
        return VString("unexpected text after the value");
    case DeepNesting:
        // The number repeats MaximumDepth, so the two have to be changed together.
        return VString("arrays and objects nested more than 512 levels deep");
    case DocumentTooLarge:
        return VString("document too large");
    }
    return VString("unknown error");
}
