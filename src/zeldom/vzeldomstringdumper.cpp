/*
 * Turns values into text that is handed to a Sink piece by piece. The integer overloads share one
 * template that builds the digits in a stack buffer, so a sink that keeps the text has to copy it
 * before returning. The dumper functions work from the other end: they supply the sink, which
 * gathers the pieces in a VString or a debug stream.
 */
#include "zeldom/vzeldomstringdumper.h"

#include "vyr/core/vlogging.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <type_traits>

namespace VZelJS {
namespace Dom {

namespace {

template<class T> void sinkIntImpl(const Sink &s, T value)
{
    // Filled from the end; the digit is the absolute value of the remainder,
    // so the most negative value of each width needs no negation.
    char16_t buffer[42];
    int pos = 42;
    T v = value;
    // The test comes after the body so that 0 still yields one digit. For -305 the remainders are
    // -5, 0 and -3, stored from the end as 5, 0, 3 before the sign goes in front.
    do {
        T digit = v % 10;
        if constexpr (std::is_signed_v<T>) {
            if (digit < 0)
                digit = -digit;
        }
        buffer[--pos] = char16_t(u'0' + int(digit));
        v /= 10;
    } while (v != 0);
    if constexpr (std::is_signed_v<T>) {
        if (value < 0)
            buffer[--pos] = u'-';
    }
    s(VStringView(buffer + pos, 42 - pos));
}

constexpr char16_t spaces[] = u"                     "; // 21 spaces
constexpr int spacesSize = 21;

} // namespace

void sinkInt(const Sink &s, int value)
{
    sinkIntImpl(s, value);
}
void sinkInt(const Sink &s, unsigned int value)
{
    sinkIntImpl(s, value);
}
void sinkInt(const Sink &s, long value)
{
    sinkIntImpl(s, value);
}
void sinkInt(const Sink &s, unsigned long value)
{
    sinkIntImpl(s, value);
}
void sinkInt(const Sink &s, long long value)
{
    sinkIntImpl(s, value);
}
void sinkInt(const Sink &s, unsigned long long value)
{
    sinkIntImpl(s, value);
}

void sinkEscaped(const Sink &sink, VStringView text, EscapeOptions options)
{
    if (options == EscapeOptions::OuterQuotes)
        sink(u"\"");
    const char16_t *data = text.utf16();
    const vsizetype size = text.size();
    // Start of the stretch not yet handed on. Unescaped characters, tabs included, only lengthen
    // it; an escape first sends the stretch and then itself. For a"b the sink gets a, then \",
    // then b, and two escapes in a row put an empty piece between them.
    vsizetype runStart = 0;
    for (vsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        VStringView escape;
        switch (c) {
        case u'\\':
            escape = u"\\\\";
            break;
        case u'"':
            escape = u"\\\"";
            break;
        case u'\n':
            escape = u"\\n";
            break;
        case u'\r':
            escape = u"\\r";
            break;
        default:
            continue;
        }
        sink(VStringView(data + runStart, i - runStart));
        sink(escape);
        runStart = i + 1;
    }
    sink(VStringView(data + runStart, size - runStart));
    if (options == EscapeOptions::OuterQuotes)
        sink(u"\"");
}

void sinkIndent(const Sink &s, int indent)
{
    if (indent <= 0)
        return;
    // Strictly greater, so the last piece is never empty: 50 goes out as 21, 21 and 8, and 42 as
    // 21 and 21.
    while (indent > spacesSize) {
        s(VStringView(spaces, spacesSize));
        indent -= spacesSize;
    }
    s(VStringView(spaces, indent));
}

void sinkNewline(const Sink &s, int indent)
{
    s(u"\n");
    if (indent > 0)
        sinkIndent(s, indent);
}

void dumpErrorLevel(const Sink &s, ErrorLevel level)
{
    switch (level) {
    case ErrorLevel::Debug:
        s(u"Debug");
        break;
    case ErrorLevel::Warning:
        s(u"Warning");
        break;
    case ErrorLevel::Error:
        s(u"Error");
        break;
    case ErrorLevel::Fatal:
        s(u"Fatal");
        break;
    case ErrorLevel::Info:
        s(u"Info");
        break;
    }
}

void devNull(VStringView) {}

VString dumperToString(const Dumper &writer)
{
    VString result;
    // The sink refers to a local, so the dumper must make its calls before it returns.
    writer([&result](VStringView piece) { result.append(piece); });
    return result;
}

VDebug dumperToVDebug(const Dumper &dumper, VDebug debug)
{
    // Keeps the stream from putting spaces or quotes around the pieces, which may break anywhere
    // in the text.
    debug.nospace().noquote();
    dumper([&debug](VStringView piece) { debug.writeRaw(piece); });
    return debug;
}

VDebug operator<<(VDebug d, const Dumper &dumper)
{
    return dumperToVDebug(dumper, std::move(d));
}

void dumperToVDebug(const Dumper &dumper, ErrorLevel level)
{
    const VMessageLogger logger(nullptr, 0, nullptr);
    VDebug stream = [&logger, level] {
        switch (level) {
        case ErrorLevel::Info:
            return logger.info();
        case ErrorLevel::Warning:
            return logger.warning();
        case ErrorLevel::Error:
        // Fatal shares the critical stream with Error.
        case ErrorLevel::Fatal:
            return logger.critical();
        case ErrorLevel::Debug:
        default:
            return logger.debug();
        }
    }();
    // One message: the text is collected first and handed over when the
    // stream ends.
    dumperToVDebug(dumper, stream);
}

VStringView noStr(SourceLocation)
{
    return VStringView();
}

} // namespace Dom
} // namespace VZelJS
