#pragma once

// LineWriter: the writer every piece of source text the DOM writes back goes
// through. It keeps the line being built in memory and hands text to its sinks
// only when a line is committed, so that the line can still be re-indented or
// trimmed just before. It tracks the position (line, visual column with tab
// stops, UTF-16 offset), turns every line break it is given into the
// configured line end, and runs text-add callbacks just before text is added
// and just after a line is committed.
//
//   VString out;
//   LineWriter lw([&out](VStringView s) { out += s; }, u"view.zel"_s, LineWriterOptions());
//   lw.write(u"Item {").ensureNewline().write(u"}").eof();   // out == "Item {\n}\n"

#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace VZelJS {
namespace Dom {

struct FormatOptions
{
    int tabSize = 4;
    int indentSize = 4;
    bool useTabs = false;
    // The text is a script, whose lines may hold the old HTML-like comments
    // ("<!--" anywhere, "-->" first on a line): the lines are scanned with
    // them, so they are never split or indented as code.
    bool htmlComments = false;
};

struct LineWriterOptions
{
    enum class LineEndings { Unix = 0, Windows = 1, OldMacOs = 2 };
    enum class TrailingSpace { Preserve = 0, Remove = 1 };
    enum class AttributesSequence { Normalize = 0, Preserve = 1 };
    enum class SemicolonRule { Always = 0, Essential = 1 };

    // Lines longer than this are split; 0 or less: no limit.
    int maxLineLength = -1;
    int minContentLength = 10;
    LineEndings lineEndings = LineEndings::Unix;
    TrailingSpace codeTrailingSpace = TrailingSpace::Remove;
    TrailingSpace commentTrailingSpace = TrailingSpace::Remove;
    TrailingSpace stringTrailingSpace = TrailingSpace::Preserve;
    FormatOptions formatOptions;
    AttributesSequence attributesSequence = AttributesSequence::Normalize;
    bool objectsSpacing = false;
    bool functionsSpacing = false;
    bool sortImports = false;
    SemicolonRule semicolonRule = SemicolonRule::Always;
};

// Whether the text holds nothing but white space (true for empty text).
bool isOnlyWhitespace(VStringView text);
// The number of white-space units at the start of the text.
vsizetype leadingWhitespace(VStringView text);

class LineWriter
{
public:
    enum class TextAddType {
        Normal = 0,
        Spacing = 1,
        LineEnd = 2,
        SplitLineEnd = 3,
        PartialLine = 5,
    };
    using SinkF = std::function<void(VStringView)>;
    // Returns whether it stays registered.
    using TextAddCallback = std::function<bool(LineWriter &, TextAddType)>;

    LineWriter(const SinkF &sink, const VString &fileName, const LineWriterOptions &options,
               int lineNr = 0, int columnNr = 0, int utf16Offset = 0,
               const VString &currentLine = VString());
    virtual ~LineWriter();
    LineWriter(const LineWriter &) = delete;
    LineWriter &operator=(const LineWriter &) = delete;

    LineWriter &write(VStringView text, TextAddType type = TextAddType::Normal);
    LineWriter &ensureSpace(TextAddType type = TextAddType::Spacing);
    // Merges the whitespace `space` into the output: its line breaks are
    // ensured, then the text after its last line break, and trailing
    // whitespace already there is widened to the column `space` reaches.
    LineWriter &ensureSpace(VStringView space, TextAddType type = TextAddType::Spacing);
    LineWriter &ensureNewline(int nNewlines = 1, TextAddType type = TextAddType::Spacing);
    LineWriter &ensureSemicolon(TextAddType type = TextAddType::Spacing);
    // Gives the current line an indentation of `indent` columns (negative: nothing).
    LineWriter &setLineIndent(int indent);
    // The visual column after the first `index` units of the current line.
    int column(vsizetype index) const;
    LineWriter &commitLine(const VString &eol, TextAddType type = TextAddType::Normal,
                           vsizetype untilChar = -1);
    LineWriter &flush();
    LineWriter &eof(bool ensureNewline = true);

    // Which text additions a callback is called for.
    enum class CallbackFilter {
        All,
        // Only Normal text added while the current line holds nothing but
        // white space: for a callback that does nothing otherwise.
        NormalOnBlankLine,
    };
    int addTextAddCallback(TextAddCallback callback, CallbackFilter filter = CallbackFilter::All);
    bool removeTextAddCallback(int id);
    // A one-shot callback that writes nLines line breaks before the next
    // ordinary text, keeping the indentation of a whitespace-only line.
    int addNewlinesAutospacerCallback(int nLines);
    void textAddCallback(TextAddType type);
    void handleTrailingSpace(LineWriterOptions::TrailingSpace policy);
    // The configured line end.
    const VString &eolToWrite() const;

    const VString &currentLine() const { return m_currentLine; }
    int addedCount() const { return m_addedCount; }
    const LineWriterOptions &options() const { return m_options; }
    const VString &fileName() const { return m_fileName; }
    int lineNumber() const { return m_lineNumber; }
    int lineStartColumn() const { return m_lineStartColumn; }
    int currentColumn() const;
    int committedEmptyLines() const { return m_committedEmptyLines; }
    int committedOffset() const { return m_committedOffset; }
    // Further sinks receive the committed text after the ones already there.
    VList<SinkF> &sinks() { return m_sinks; }

    // The visual column reached from `startColumn` after `text` (tab stops
    // every tabSize columns, line breaks reset, a surrogate pair counts once).
    static int columnAfter(VStringView text, int startColumn, int tabSize);

protected:
    virtual void lineChanged() {}
    // The column is counted again from the line's start when next asked for.
    void columnFromLineStart()
    {
        m_columnAtKnown = m_lineStartColumn;
        m_columnKnownUpTo = 0;
    }
    virtual void reindentAndSplit(const VString &eol, bool eof);
    virtual void willCommit() {}

    bool m_reindent = true;

private:
    VList<SinkF> m_sinks;
    VString m_fileName;
    int m_lineNumber;
    int m_lineStartColumn;
    int m_lineOffset = 0;
    // The visual column is counted when it is asked for: known at the
    // first m_columnKnownUpTo units of the current line, the rest is counted
    // from there.
    mutable int m_columnAtKnown;
    mutable vsizetype m_columnKnownUpTo;
    int m_committedOffset;
    VString m_currentLine;
    LineWriterOptions m_options;
    VString m_eol;
    // Room for the indentation setLineIndent puts before a line's text.
    VString m_indentText;
    std::atomic<int> m_lastCallbackId{0};
    struct CallbackEntry
    {
        int id;
        std::unique_ptr<TextAddCallback> callback;
        CallbackFilter filter = CallbackFilter::All;
    };
    // write() for text with a line break, the first at `brk`.
    LineWriter &writeWithBreak(VStringView text, vsizetype brk, TextAddType type);
    // Adds `toAdd`, which holds no line break, to the current line (running
    // the callbacks first when it is not blank); `counted` is what the
    // operation wrote, its line break included.
    void addToLine(VStringView toAdd, vsizetype counted, TextAddType type);
    // Splits the current line when it is past the maximal line length.
    void splitIfTooLong();
    // Whether the entry's filter lets it be called for text of that type now.
    bool callbackWanted(const CallbackEntry &entry, TextAddType type) const;
    // Whether any callback may be called for text of that type now.
    bool anyCallbackWanted(TextAddType type) const;
    // The entries filtered with CallbackFilter::All.
    int m_unfilteredCallbacks = 0;
    // In order of id.
    std::vector<CallbackEntry> m_textAddCallbacks;
    std::vector<std::unique_ptr<TextAddCallback>> m_retiredCallbacks;
    int m_callbackRuns = 0;
    int m_addedCount = 0;
    int m_committedEmptyLines = 0x7fffffff;
};

} // namespace Dom
} // namespace VZelJS
