/*
 * Formats streamed values as text and adds them to a reference-counted Stream, which either writes
 * through to a caller's string or gathers a message. The operators turn a value into text, append
 * it through Stream::out() and then let maybeSpace() add the separating blank. The settings live
 * in the Stream, so a change made through one copy holds for the others. When the last copy ends,
 * the destructor passes a gathered message to vMessageOutput() and frees the Stream. A null d
 * marks a discarding stream, so members test it before they touch the Stream.
 */
#include "vyr/core/vdebug.h"

#include <atomic>
#include <cstdint>
#include <string>

// The state that the copies of one VDebug share. Only ref is atomic: copies may end on different
// threads, but writes through them at the same time need ordering by the caller.
struct VDebug::Stream
{
    std::atomic<int> ref{1};
    VString *target = nullptr; // a stream over a string
    VString buffer;            // the text of a message
    VyrMsgType type = VtDebugMsg;
    VMessageLogContext context;
    // True for a stream made for a message. Otherwise type and context are unused and the
    // destructor sends nothing.
    bool message = false;
    bool space = true;
    bool quote = true;
    bool hex = false;
    // The text ends with a blank written by the spacing (a message drops it).
    bool trailingBlank = false;

    VString &out() { return target ? *target : buffer; }
};

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(std::u16string &out, char16_t c)
{
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += char16_t(hexDigits[(c >> shift) & 0xf]);
}

// Appends `c` escaped for a quoted text; `quote` is the quote character.
void appendEscaped(std::u16string &out, char16_t c, char16_t quote)
{
    switch (c) {
    case u'\\':
        out += u"\\\\";
        return;
    case u'\n':
        out += u"\\n";
        return;
    case u'\r':
        out += u"\\r";
        return;
    case u'\t':
        out += u"\\t";
        return;
    case u'\b':
        out += u"\\b";
        return;
    case u'\f':
        out += u"\\f";
        return;
    default:
        break;
    }
    // Only the surrounding quote character is escaped, so an apostrophe inside double quotes stays
    // bare.
    if (c == quote) {
        out += u'\\';
        out += c;
    } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
        appendUnicodeEscape(out, c);
    } else {
        out += c;
    }
}

// The text in `quote` characters with escapes; lone surrogates as "\uXXXX".
std::u16string quotedText(const char16_t *text, vsizetype length, char16_t quote)
{
    std::u16string out;
    out.reserve(size_t(length) + 2);
    out += quote;
    for (vsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i];
        // A valid surrogate pair is copied whole, and ++i skips its second half. The length test
        // stands before the look at the next unit, so a high surrogate at the very end reads
        // nothing beyond the text and is escaped below.
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < length && text[i + 1] >= 0xdc00 &&
            text[i + 1] <= 0xdfff) {
            out += c;
            out += text[++i];
        } else if (c >= 0xd800 && c <= 0xdfff) {
            appendUnicodeEscape(out, c);
        } else {
            appendEscaped(out, c, quote);
        }
    }
    out += quote;
    return out;
}

std::u16string quotedBytes(const char *bytes, vsizetype length)
{
    std::u16string out;
    out.reserve(size_t(length) + 2);
    out += u'"';
    for (vsizetype i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80 ||
            (b < 0x20 && b != '\n' && b != '\r' && b != '\t' && b != '\b' && b != '\f') ||
            b == 0x7f) {
            out += u"\\x";
            out += char16_t(hexDigits[b >> 4]);
            out += char16_t(hexDigits[b & 0xf]);
        } else {
            appendEscaped(out, char16_t(b), u'"');
        }
    }
    out += u'"';
    return out;
}

std::string integerText(unsigned long long magnitude, bool negative, bool hex)
{
    // The largest 64-bit value has 20 decimal digits, so 24 places are enough.
    char digits[24];
    int n = 0;
    const unsigned base = hex ? 16 : 10;
    // Digits come out lowest first and are reversed when the text is built. The test at the end of
    // the loop lets zero still give one digit.
    do {
        digits[n++] = hexDigits[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    std::string text;
    if (negative)
        text += '-';
    if (hex)
        text += "0x";
    while (n)
        text += digits[--n];
    return text;
}

} // namespace

VDebug::VDebug(VString *target) : d(new Stream)
{
    d->target = target;
}

VDebug::VDebug(VyrMsgType type, const VMessageLogContext &context) : d(new Stream)
{
    d->message = true;
    d->type = type;
    d->context = context;
    if (!d->context.category)
        d->context.category = "default";
}

VDebug::VDebug(const VDebug &other) noexcept : d(other.d)
{
    // Relaxed order is enough to take a reference, since `other` keeps the Stream alive meanwhile.
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
}

VDebug &VDebug::operator=(const VDebug &other) noexcept
{
    // The new reference is taken before the old one is dropped, so self-assignment works. The old
    // stream ends with `copy`, and if that was its last reference, its message goes out here.
    VDebug copy(other);
    swap(copy);
    return *this;
}

VDebug::~VDebug()
{
    // fetch_sub() returns the count before the decrement, so 1 means this was the last copy. The
    // acquire-release order makes text written through copies on other threads visible before it
    // is sent and deleted. A moved-from object has a null d and does nothing.
    if (!d || d->ref.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (d->message) {
        // Drops only the blank that spacing wrote. A blank that ends the caller's own text clears
        // the flag in putText() and stays.
        if (d->trailingBlank)
            d->buffer.chop(1);
        vMessageOutput(d->type, d->context, d->buffer);
    }
    delete d;
}

void VDebug::putText(const char16_t *text, vsizetype length)
{
    // Empty text returns before trailingBlank is cleared, because the end of the output has not
    // changed.
    if (!d || length <= 0)
        return;
    d->out().append(VStringView(text, length));
    d->trailingBlank = false;
}

void VDebug::putItem(const char16_t *text, vsizetype length)
{
    // The blank follows even an empty text, for which putText() writes nothing.
    putText(text, length);
    maybeSpace();
}

void VDebug::putAscii(const char *text, vsizetype length)
{
    if (!d)
        return;
    d->out().append(VLatin1StringView(text, length));
    d->trailingBlank = false;
    maybeSpace();
}

VDebug &VDebug::space()
{
    if (d) {
        d->space = true;
        d->out().append(VChar(u' '));
        d->trailingBlank = true;
    }
    return *this;
}

VDebug &VDebug::nospace()
{
    if (d)
        d->space = false;
    return *this;
}

VDebug &VDebug::maybeSpace()
{
    if (d && d->space) {
        d->out().append(VChar(u' '));
        d->trailingBlank = true;
    }
    return *this;
}

bool VDebug::autoInsertSpaces() const noexcept
{
    return d && d->space;
}

void VDebug::setAutoInsertSpaces(bool on)
{
    if (d)
        d->space = on;
}

VDebug &VDebug::quote()
{
    if (d)
        d->quote = true;
    return *this;
}

VDebug &VDebug::noquote()
{
    if (d)
        d->quote = false;
    return *this;
}

bool VDebug::quotingEnabled() const noexcept
{
    return d && d->quote;
}

VDebug &VDebug::hex()
{
    if (d)
        d->hex = true;
    return *this;
}

VDebug &VDebug::dec()
{
    if (d)
        d->hex = false;
    return *this;
}

VDebug &VDebug::resetFormat()
{
    if (d) {
        d->space = true;
        d->quote = true;
        d->hex = false;
    }
    return *this;
}

VDebug &VDebug::writeRaw(VStringView text)
{
    putText(text.utf16(), text.size());
    return *this;
}

VDebug &VDebug::writeRaw(const char *utf8)
{
    if (d && utf8 && *utf8) {
        d->out().append(utf8);
        d->trailingBlank = false;
    }
    return *this;
}

VDebug &VDebug::operator<<(bool value)
{
    return value ? (putAscii("true", 4), *this) : (putAscii("false", 5), *this);
}

VDebug &VDebug::operator<<(char c)
{
    // The cast maps byte 0xe9 to U+00E9; where char is signed, a direct conversion would give
    // 0xffe9.
    const char16_t unit = static_cast<unsigned char>(c);
    putItem(&unit, 1);
    return *this;
}

// The magnitude is computed in unsigned arithmetic, because negating the lowest long long would
// overflow. The sign stands before the prefix, so -255 in hexadecimal gives -0xff.
#define VYR_DEBUG_SIGNED_(Type)                                                                    \
    VDebug &VDebug::operator<<(Type value)                                                         \
    {                                                                                              \
        if (d) {                                                                                   \
            const long long v = value;                                                             \
            const unsigned long long magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v) \
                                                       : static_cast<unsigned long long>(v);       \
            const std::string text = integerText(magnitude, v < 0, d->hex);                        \
            putAscii(text.data(), vsizetype(text.size()));                                         \
        }                                                                                          \
        return *this;                                                                              \
    }
#define VYR_DEBUG_UNSIGNED_(Type)                                                                  \
    VDebug &VDebug::operator<<(Type value)                                                         \
    {                                                                                              \
        if (d) {                                                                                   \
            const std::string text = integerText(value, false, d->hex);                            \
            putAscii(text.data(), vsizetype(text.size()));                                         \
        }                                                                                          \
        return *this;                                                                              \
    }

// signed char and unsigned char are written as numbers here, whereas plain char has its own
// overload and is written as a character.
VYR_DEBUG_SIGNED_(signed char)
VYR_DEBUG_SIGNED_(short)
VYR_DEBUG_SIGNED_(int)
VYR_DEBUG_SIGNED_(long)
VYR_DEBUG_SIGNED_(long long)
VYR_DEBUG_UNSIGNED_(unsigned char)
VYR_DEBUG_UNSIGNED_(unsigned short)
VYR_DEBUG_UNSIGNED_(unsigned int)
VYR_DEBUG_UNSIGNED_(unsigned long)
VYR_DEBUG_UNSIGNED_(unsigned long long)

#undef VYR_DEBUG_SIGNED_
#undef VYR_DEBUG_UNSIGNED_

VDebug &VDebug::operator<<(char32_t c)
{
    if (c < 0x10000)
        return *this << VChar(char16_t(c));
    if (d) {
        // Splits the code point into a surrogate pair. For U+1F600 the offset is 0xf600: its upper
        // bits 0x3d give 0xd83d and its lower ten bits 0x200 give 0xde00.
        const char16_t pair[2] = {char16_t(0xd800 + ((c - 0x10000) >> 10)),
                                  char16_t(0xdc00 + ((c - 0x10000) & 0x3ff))};
        if (d->quote) {
            const std::u16string text = quotedText(pair, 2, u'\'');
            putItem(text.data(), vsizetype(text.size()));
        } else {
            putItem(pair, 2);
        }
    }
    return *this;
}

VDebug &VDebug::operator<<(double value)
{
    if (d) {
        const VString text = VString::number(value, 'g', 6);
        putItem(text.utf16(), text.size());
    }
    return *this;
}

VDebug &VDebug::operator<<(const char *utf8)
{
    if (!d)
        return *this;
    // Null must be caught before *utf8 is read. An empty string writes no text but still gets its
    // blank.
    if (!utf8) {
        putAscii("(null)", 6);
        return *this;
    }
    if (*utf8) {
        d->out().append(utf8);
        d->trailingBlank = false;
    }
    return maybeSpace();
}

VDebug &VDebug::operator<<(const void *pointer)
{
    // A null pointer variable gives 0x0; the literal nullptr picks the next overload and gives
    // (nullptr).
    if (d) {
        const std::string text =
            integerText(reinterpret_cast<std::uintptr_t>(pointer), false, true);
        putAscii(text.data(), vsizetype(text.size()));
    }
    return *this;
}

VDebug &VDebug::operator<<(std::nullptr_t)
{
    putAscii("(nullptr)", 9);
    return *this;
}

VDebug &VDebug::operator<<(VChar c)
{
    if (!d)
        return *this;
    const char16_t unit = c.unicode();
    if (d->quote) {
        const std::u16string text = quotedText(&unit, 1, u'\'');
        putItem(text.data(), vsizetype(text.size()));
    } else {
        putItem(&unit, 1);
    }
    return *this;
}

VDebug &VDebug::operator<<(VStringView text)
{
    if (!d)
        return *this;
    if (d->quote) {
        const std::u16string quoted = quotedText(text.utf16(), text.size(), u'"');
        putItem(quoted.data(), vsizetype(quoted.size()));
    } else {
        putItem(text.utf16(), text.size());
    }
    return *this;
}

VDebug &VDebug::operator<<(const VString &text)
{
    return *this << VStringView(text.utf16(), text.size());
}

VDebug &VDebug::operator<<(VLatin1StringView text)
{
    if (!d)
        return *this;
    // Widened to UTF-16 so that the VStringView overload does the quoting.
    const VString wide(text);
    return *this << VStringView(wide.utf16(), wide.size());
}

VDebug &VDebug::operator<<(const VByteArray &bytes)
{
    if (!d)
        return *this;
    // With quoting on, the bytes are shown one by one; with it off, they are decoded as UTF-8
    // text.
    if (d->quote) {
        const std::u16string quoted = quotedBytes(bytes.constData(), bytes.size());
        putItem(quoted.data(), vsizetype(quoted.size()));
    } else {
        const VString text = VString::fromUtf8(bytes.constData(), bytes.size());
        putItem(text.utf16(), text.size());
    }
    return *this;
}

VDebugStateSaver::VDebugStateSaver(const VDebug &debug)
    : m_debug(debug), m_space(debug.autoInsertSpaces()), m_quote(debug.quotingEnabled()),
      m_hex(debug.d && debug.d->hex)
{}

VDebugStateSaver::~VDebugStateSaver()
{
    if (!m_debug.d)
        return;
    // The settings must be back before maybeSpace() runs, since it reads the restored spacing. The
    // blank that a printer held back with nospace() is thus written once, after its whole output.
    m_debug.d->space = m_space;
    m_debug.d->quote = m_quote;
    m_debug.d->hex = m_hex;
    m_debug.maybeSpace();
}

namespace VyrPrivate {

VDebug printEnum(VDebug debug, const VMetaEnum *meta, long long value)
{
    // The range test comes before the cast, so that a wide value cannot be cut down to an int that
    // matches an unrelated key.
    const char *key = meta && value >= INT32_MIN && value <= INT32_MAX
                          ? meta->valueToKey(static_cast<int>(value))
                          : nullptr;
    if (key)
        return debug << key;
    return debug << value;
}

VDebug printFlags(VDebug debug, const VMetaEnum *meta, long long value)
{
    // The keys whose bits are set, when they account for every set bit.
    std::string keys;
    if (meta && value > 0 && value <= UINT32_MAX) {
        unsigned rest = unsigned(value);
        for (int i = 0; i < meta->keyCount(); ++i) {
            const auto bits = unsigned(meta->value(i));
            // A key is taken when all its bits are set in value and at least one is not yet
            // covered. With A=1, B=2, AB=3 in that order, value 3 gives A|B: A leaves rest at 2, B
            // leaves 0, and AB adds nothing new.
            if (bits != 0 && (unsigned(value) & bits) == bits && (rest & bits) != 0) {
                if (!keys.empty())
                    keys += '|';
                keys += meta->key(i);
                rest &= ~bits;
            }
        }
        // A bit without a key makes the list incomplete, so the number is written instead: with
        // only A=1 known, 9 leaves 8 over and gives VFlags(0x9). Zero has no keys and gives
        // VFlags(0x0).
        if (rest != 0)
            keys.clear();
    }
    // Also undoes the vhex below, which would otherwise stay on for the caller's later integers.
    VDebugStateSaver saver(debug);
    debug.nospace().writeRaw("VFlags(");
    if (!keys.empty())
        debug.writeRaw(keys.c_str());
    else
        debug << vhex << value;
    debug.writeRaw(")");
    return debug;
}

} // namespace VyrPrivate
