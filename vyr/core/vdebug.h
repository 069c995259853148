#pragma once

// VDebug: the debug stream. It writes items into a message of the message
// logger (vlogging.h) or into a string.
//
// - Taken and returned by value: copies share one stream, and a message goes
//   out when the last copy ends.
// - Spacing (on by default): one blank after every item. A stream over a
//   string keeps the blank after the last item; a logged message drops it.
// - Quoting (on by default): VString, VStringView, VLatin1StringView and
//   VByteArray items stand in double quotes, with '"' and '\' escaped by a
//   backslash, "\n", "\r", "\t", "\b", "\f" for those controls and "\uXXXX"
//   for the other controls and lone surrogates of a text; in a byte array the
//   other controls and every byte above 127 are written "\xHH". Other
//   characters are written as they are. C strings (const char *) are written
//   bare, read as UTF-8. VChar items stand in single quotes.
// - nospace()/space(), noquote()/quote() and vhex/vdec change the stream for
//   the rest of its life, for every copy. space() also writes one blank.
//
// Printers for other types take the stream by value and return it:
//
//   VDebug operator<<(VDebug debug, const Path &path)
//   {
//       return debug << path.toString();
//   }
//
// A printer that needs its own spacing uses VDebugStateSaver, which restores
// the settings when it ends and then writes the separating blank the caller
// expects.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vchar.h"
#include "vyr/core/vlatin1stringview.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vmessagelogcontext.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

template<class E> class VFlags;
class VJsonValue;
class VJsonObject;
class VJsonArray;
class VJsonDocument;
class VCborValue;
class VCborMap;
class VCborArray;

class VDebug
{
public:
    enum DiscardingTag { Discarding };

    // Appends every item to *target (which must outlive the stream) as it is
    // written.
    explicit VDebug(VString *target);
    // A message of `type`; the context's category null means "default". The
    // message goes to vMessageOutput() when the last copy ends.
    explicit VDebug(VyrMsgType type, const VMessageLogContext &context = {});
    // A stream that drops everything (a switched-off level).
    explicit VDebug(DiscardingTag) noexcept {}

    VDebug(const VDebug &other) noexcept;
    VDebug(VDebug &&other) noexcept : d(other.d) { other.d = nullptr; }
    VDebug &operator=(const VDebug &other) noexcept;
    VDebug &operator=(VDebug &&other) noexcept
    {
        std::swap(d, other.d);
        return *this;
    }
    ~VDebug();
    void swap(VDebug &other) noexcept { std::swap(d, other.d); }

    // Spacing: space() switches it on and writes one blank; maybeSpace()
    // writes one blank when it is on.
    VDebug &space();
    VDebug &nospace();
    VDebug &maybeSpace();
    bool autoInsertSpaces() const noexcept;
    void setAutoInsertSpaces(bool on);

    VDebug &quote();
    VDebug &noquote();
    bool quotingEnabled() const noexcept;

    // Integers in hexadecimal with the prefix "0x" (vhex) or in decimal (vdec).
    VDebug &hex();
    VDebug &dec();

    // Spacing and quoting on, integers in decimal.
    VDebug &resetFormat();

    VDebug &operator<<(bool value);
    VDebug &operator<<(char c); // the character, bare
    VDebug &operator<<(signed char value);
    VDebug &operator<<(unsigned char value);
    VDebug &operator<<(short value);
    VDebug &operator<<(unsigned short value);
    VDebug &operator<<(int value);
    VDebug &operator<<(unsigned int value);
    VDebug &operator<<(long value);
    VDebug &operator<<(unsigned long value);
    VDebug &operator<<(long long value);
    VDebug &operator<<(unsigned long long value);
    VDebug &operator<<(char16_t c) { return *this << VChar(c); }
    VDebug &operator<<(char32_t c);
    VDebug &operator<<(float value) { return *this << double(value); }
    VDebug &operator<<(double value); // like VString::number(value, 'g', 6)
    VDebug &operator<<(const char *utf8);
    VDebug &operator<<(const char16_t *text) { return *this << VStringView(text); }
    VDebug &operator<<(const void *pointer); // "0x" and lower-case hexadecimal
    VDebug &operator<<(std::nullptr_t);
    VDebug &operator<<(VChar c);
    VDebug &operator<<(const VString &text);
    VDebug &operator<<(VStringView text);
    VDebug &operator<<(VLatin1StringView text);
    VDebug &operator<<(const VByteArray &bytes);
    VDebug &operator<<(VDebug &(*manipulator)(VDebug &)) { return manipulator(*this); }

    // The text `value` gives on a stream over a string with spacing off.
    template<class T> static VString toString(const T &value)
    {
        VString text;
        {
            VDebug stream(&text);
            stream.nospace() << value;
        }
        return text;
    }

    // For printers: writes text as it is, with neither quotes nor a blank.
    VDebug &writeRaw(VStringView text);
    VDebug &writeRaw(const char *utf8);

private:
    friend class VDebugStateSaver;
    struct Stream;
    void putText(const char16_t *text, vsizetype length);
    void putItem(const char16_t *text, vsizetype length); // text, then maybeSpace()
    void putAscii(const char *text, vsizetype length);    // as an item

    Stream *d = nullptr;
};

// Keeps the settings of a stream and restores them when it ends; if spacing was
// on, it then writes one blank. It holds a copy of the stream, so it still
// reaches it after the printer has returned (moved) its own copy.
class VDebugStateSaver
{
public:
    explicit VDebugStateSaver(const VDebug &debug);
    ~VDebugStateSaver();
    VYR_DISABLE_COPY_MOVE(VDebugStateSaver)

private:
    VDebug m_debug;
    bool m_space;
    bool m_quote;
    bool m_hex;
};

// Manipulators: `debug << vhex << 255` writes 0xff.
inline VDebug &vhex(VDebug &debug)
{
    return debug.hex();
}
inline VDebug &vdec(VDebug &debug)
{
    return debug.dec();
}

namespace VyrPrivate {

// Writes "prefix(item, item, ...)" with the stream's quoting.
template<class It> VDebug printSequence(VDebug debug, const char *prefix, It first, It last)
{
    VDebugStateSaver saver(debug);
    debug.nospace().writeRaw(prefix).writeRaw("(");
    for (It it = first; it != last; ++it) {
        if (it != first)
            debug.writeRaw(", ");
        debug << *it;
    }
    debug.writeRaw(")");
    return debug;
}

// Writes "prefix((key, value), (key, value), ...)" from iterators with key()
// and value().
template<class It> VDebug printAssociative(VDebug debug, const char *prefix, It first, It last)
{
    VDebugStateSaver saver(debug);
    debug.nospace().writeRaw(prefix).writeRaw("(");
    for (It it = first; it != last; ++it) {
        if (it != first)
            debug.writeRaw(", ");
        debug.writeRaw("(");
        debug << it.key();
        debug.writeRaw(", ");
        debug << it.value();
        debug.writeRaw(")");
    }
    debug.writeRaw(")");
    return debug;
}

// A registered enumerator is written by its key, anything else as a number.
VDebug printEnum(VDebug debug, const VMetaEnum *meta, long long value);
VDebug printFlags(VDebug debug, const VMetaEnum *meta, long long value);

} // namespace VyrPrivate

template<class T> VDebug operator<<(VDebug debug, const VList<T> &list)
{
    return VyrPrivate::printSequence(debug, "VList", list.begin(), list.end());
}

template<class T, class A> VDebug operator<<(VDebug debug, const std::vector<T, A> &list)
{
    return VyrPrivate::printSequence(debug, "std::vector", list.begin(), list.end());
}

template<class K, class V> VDebug operator<<(VDebug debug, const VMap<K, V> &map)
{
    return VyrPrivate::printAssociative(debug, "VMap", map.begin(), map.end());
}

template<class A, class B> VDebug operator<<(VDebug debug, const std::pair<A, B> &pair)
{
    VDebugStateSaver saver(debug);
    debug.nospace().writeRaw("std::pair(");
    debug << pair.first;
    debug.writeRaw(", ");
    debug << pair.second;
    debug.writeRaw(")");
    return debug;
}

template<class T> VDebug operator<<(VDebug debug, const std::optional<T> &value)
{
    if (!value) {
        VDebugStateSaver saver(debug);
        debug.nospace().writeRaw("std::nullopt");
        return debug;
    }
    return debug << *value;
}

template<class E>
requires std::is_enum_v<E> VDebug operator<<(VDebug debug, E value)
{
    return VyrPrivate::printEnum(debug, vMetaEnumOf<E>(), static_cast<long long>(value));
}

// "VFlags(A|B)" with the keys of a registered enumeration, else "VFlags(0x3)".
template<class E> VDebug operator<<(VDebug debug, VFlags<E> flags)
{
    return VyrPrivate::printFlags(debug, vMetaEnumOf<E>(), static_cast<long long>(flags.toInt()));
}

// Values of the JSON and CBOR types (vdebug_values.cpp).
VDebug operator<<(VDebug debug, const VJsonValue &value);
VDebug operator<<(VDebug debug, const VJsonObject &object);
VDebug operator<<(VDebug debug, const VJsonArray &array);
VDebug operator<<(VDebug debug, const VJsonDocument &document);
VDebug operator<<(VDebug debug, const VCborValue &value);
VDebug operator<<(VDebug debug, const VCborMap &map);
VDebug operator<<(VDebug debug, const VCborArray &array);
