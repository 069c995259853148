#pragma once

// Text output of the DOM. Everything the DOM prints is written piece by piece
// into a Sink; deferred text is carried as a Dumper.
//
// - Sink: a non-owning callable taking one VStringView. A piece is valid only
//   during the call (writers pass views into their own buffers), so a sink
//   that keeps text copies it.
// - Dumper: owns a callable that writes into a sink. Made from a text (written
//   as one piece; a view is stored, not copied, so the viewed characters must
//   outlive the dumper; a VString is kept by the dumper) or from any callable
//   taking a Sink.

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfwd.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"

#include <concepts>
#include <functional>
#include <type_traits>

namespace VZelJS {
class SourceLocation;
}

namespace VZelJS {
namespace Dom {

using Sink = FunctionRef<void(VStringView)>;

class Dumper
{
public:
    using DumperFunction = std::function<void(const Sink &)>;

    // Writes the viewed text as one piece; the text must outlive the dumper.
    Dumper(VStringView text) : m_dumper([text](const Sink &s) { s(text); }) {}
    // Keeps the string (shared, not copied) and writes it as one piece.
    Dumper(const VString &text) : m_dumper([text](const Sink &s) { s(text); }) {}
    // Anything else that converts to a view (a UTF-16 literal).
    template<class S>
    requires(std::is_convertible_v<const S &, VStringView> &&
             !std::is_same_v<std::remove_cvref_t<S>, VString> &&
             !std::is_same_v<std::remove_cvref_t<S>, VStringView>) Dumper(const S &text)
        : Dumper(VStringView(text))
    {}
    // A callable that writes into a sink.
    template<class F>
    requires(!std::is_convertible_v<const F &, VStringView> &&
             !std::is_same_v<std::remove_cvref_t<F>, Dumper> &&
             std::is_invocable_v<const F &, const Sink &>) Dumper(F f)
        : m_dumper(std::move(f))
    {}

    void operator()(const Sink &s) const { m_dumper(s); }

private:
    DumperFunction m_dumper;
};

// The decimal text of the value as one piece: no grouping, no plus sign, a
// leading "-" for negative values (the most negative value included).
void sinkInt(const Sink &s, int value);
void sinkInt(const Sink &s, unsigned int value);
void sinkInt(const Sink &s, long value);
void sinkInt(const Sink &s, unsigned long value);
void sinkInt(const Sink &s, long long value);
void sinkInt(const Sink &s, unsigned long long value);

// The text with backslash, double quote, line feed and carriage return
// escaped, inside double quotes unless NoOuterQuotes. The unescaped runs are
// written as views into `text`.
void sinkEscaped(const Sink &sink, VStringView text,
                 EscapeOptions options = EscapeOptions::OuterQuotes);
// n spaces (nothing for n <= 0), in pieces of at most 21.
void sinkIndent(const Sink &s, int indent);
// A line feed, then sinkIndent(indent) when indent > 0.
void sinkNewline(const Sink &s, int indent = 0);
// "Debug", "Warning", "Error", "Fatal" or "Info"; nothing for other values.
void dumpErrorLevel(const Sink &s, ErrorLevel level);

// A sink target that discards every piece.
void devNull(VStringView);

// The concatenation of every piece the dumper writes.
VString dumperToString(const Dumper &writer);

// Switches the stream to no spaces and no quoting, writes each piece as plain
// text and returns the stream (which stays in that mode).
VDebug dumperToVDebug(const Dumper &dumper, VDebug debug);
VDebug operator<<(VDebug d, const Dumper &dumper);
// One message of the default logger (category "default", no file, line or
// function) on the channel of the level: debug, info, warning, or critical for
// Error and Fatal (other values: debug). A Fatal level does not end the
// process here.
void dumperToVDebug(const Dumper &dumper, ErrorLevel level);

// The default source-text callback of syntax-tree dumps: a null view.
VStringView noStr(SourceLocation);

} // namespace Dom
} // namespace VZelJS
