#pragma once

// IndentingLineWriter: the line writer that re-indents every line with the
// line indentation state machine before it is committed, removes trailing
// white space by whether the line ends in code, in a comment or inside a
// string, and splits lines longer than maxLineLength after a delimiter,
// indenting the rest as a continuation.
//
//   LineWriterOptions o;
//   o.maxLineLength = 80;
//   IndentingLineWriter lw(sink, u"view.zel"_s, o);
//   lw.write(u"Item {\nwidth: 3\n}\n");   // the sink gets "Item {\n    width: 3\n}\n"

#include "zeldom/vzeldomindentinfo.h"
#include "zeldom/vzeldomlineindenter.h"
#include "zeldom/vzeldomlinewriter.h"

#include <memory>

namespace VZelJS {
namespace Dom {

class IndentingLineWriter : public LineWriter
{
public:
    // `startStatus`: the status before the first line written (a text that
    // continues one whose earlier lines were scanned already).
    IndentingLineWriter(const SinkF &sink, const VString &fileName,
                        const LineWriterOptions &options,
                        const FormatTextStatus &startStatus = FormatTextStatus::initialStatus());

    // The state machine's result for the current line, computed on demand.
    FormatPartialStatus &fStatus();
    // The status at the start of the current line.
    const FormatTextStatus &preCachedStatus() const { return m_preCachedStatus; }

    // The offset at which a line with these tokens is split: after the last
    // delimiter that ends at or after minColumn (or before it, for operators);
    // -1 when there is none.
    int findSplitLocation(const VList<Token> &tokens, int minColumn) const;

    using LineWriter::handleTrailingSpace;
    // Trims trailing white space by the policy for code, comments or strings.
    void handleTrailingSpace();

protected:
    void lineChanged() override;
    void reindentAndSplit(const VString &eol, bool eof) override;
    void willCommit() override;

private:
    // Whether the line was split (its rest is then handled completely).
    bool splitOnMaxLength(const VString &eol, bool eof);

    FormatTextStatus m_preCachedStatus;
    // While the parts of a split line are written: the indentation of its
    // first part.
    bool m_inSplitLine = false;
    int m_splitLineIndent = 0;
    bool m_fStatusValid = false;
    FormatPartialStatus m_fStatus;
};

// The writer a document is written with: lines are split (and so re-indented)
// only when a maximum line length is set.
std::unique_ptr<LineWriter> makeLineWriter(const LineWriter::SinkF &sink, const VString &fileName,
                                           const LineWriterOptions &options);

} // namespace Dom
} // namespace VZelJS
