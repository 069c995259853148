#pragma once

// Formatting one document held in memory: a Zel document through the DOM
// (parse, build, write out), a JavaScript script or module through the
// reformatter. Nothing is returned but a complete text that parses again to
// the same program: when the input does not parse, or the formatted text
// fails that check, the result holds only the reason.
//
//   const FormattedDocument doc = formatDocument(path, std::move(code), options);
//   if (!doc.ok) report(doc.error); else write(doc.text);

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"
#include "zeldom/vzeldomlinewriter.h"

#include <functional>
#include <optional>

enum class DocumentKind { Zel, Script, Module };

// ".js" names a script, ".mjs" a module, every other name a Zel document.
DocumentKind documentKindFor(const VString &path);

struct FormattedDocument
{
    bool ok = false;
    VString text;    // the formatted text, with a final line end
    VByteArray utf8; // the text in UTF-8, when asked for
    VString error;   // why there is no text
};

// A text kept while nothing reads it: in one byte a unit when every unit is
// below 256 and no one else holds the text (its own room is narrowed and
// shrinks to half), otherwise as it is. take() gives back exactly the text
// given, once.
//
//   ParkedText parked(std::move(text)); // half of the text's room is free now
//   const VString again = parked.take();
class ParkedText
{
public:
    explicit ParkedText(VString text);
    VString take();
    // Whether the text is kept in one byte a unit.
    bool isNarrow() const { return m_size > 0; }

private:
    VString m_text;       // the text, or its bytes two to a unit
    vsizetype m_size = 0; // the text's size when narrowed
};

// A text written a piece at a time, kept in one byte a unit while every unit
// written is below 256 (half the memory of the text), and widened whole to
// UTF-16 at the first unit that is not, where it goes on in two bytes a
// unit. take() gives the text written in UTF-16.
//
//   CompactText text;
//   text.reserve(expectedUnits);  // room only: untouched room costs nothing
//   text.append(piece);           // ... piece by piece
//   if (text == other) ...        // compared unit by unit, narrow or wide
//   const VString whole = text.take();
class CompactText
{
public:
    CompactText() = default;
    CompactText(const CompactText &) = delete;
    CompactText &operator=(const CompactText &) = delete;
    ~CompactText();

    // Room for `units` units in the current width (and for as many in two
    // bytes, when the text is widened later).
    void reserve(vsizetype units);
    void append(VStringView piece);
    vsizetype size() const { return m_wide ? m_wide->size() : m_size; }
    bool isNarrow() const { return !m_wide; }
    bool operator==(VStringView other) const;
    // The text written, in UTF-16 (a narrow text is widened into a block of
    // its size); the text is empty afterwards.
    VString take();
    // The same, widened into the block of `room` when `room` is its only
    // holder and has room for the text (its own text is written over): for
    // a block that is in memory already.
    VString takeInto(VString room);

private:
    void widen();
    // Frees the narrow text: empty, with no room (none reserved either).
    void clear();

    unsigned char *m_bytes = nullptr; // the narrow text
    vsizetype m_size = 0;
    vsizetype m_room = 0;     // of m_bytes
    vsizetype m_reserved = 0; // asked for, in units
    std::optional<VString> m_wide;
};

// Reads a document's text again from where it came: nothing when it cannot
// be read as it was read the first time.
using TextReader = std::function<std::optional<VString>()>;

// A Zel document of this size (UTF-16 units) or more has parts of its work
// run on a second thread beside the calling thread's.
constexpr vsizetype ZelSideThreadSize = 64 * 1024;

// The text's line ends are read as line feeds; those written follow
// options.lineEndings. With wantUtf8 the result also holds the text in
// UTF-8 (a script's is encoded while its check runs). With lastInProcess
// (the process ends after this document) what the check read back is left
// for the end of the process to drop instead of being freed.
// `sideThreadsFrom`: the size from which a Zel document's work is spread
// over a second thread (tests force it on with 0 and off with the largest
// size; the result is the same). Without mayHoldCarriageReturn (the caller
// knows the text has none) the text is not searched for them. A caller that
// hands its only copy of `text` over lets a large document's text go while
// the text written is checked (it is then kept narrow for the case a check
// fails; see ParkedText). With `readAgain` the text read is not kept at all
// but read again with it when a check fails (when it is not read as it was,
// the document is refused).
FormattedDocument formatDocument(const VString &path, VString text,
                                 const VZelJS::Dom::LineWriterOptions &options,
                                 bool wantUtf8 = false, bool lastInProcess = false,
                                 vsizetype sideThreadsFrom = ZelSideThreadSize,
                                 bool mayHoldCarriageReturn = true,
                                 const TextReader &readAgain = {});
