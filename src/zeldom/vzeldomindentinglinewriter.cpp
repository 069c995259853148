#include "zeldom/vzeldomindentinglinewriter.h"

#include "vyr/core/vchar.h"

namespace VZelJS {
namespace Dom {

using namespace Grammar;

IndentInfo::IndentInfo(VStringView text, int tabSize, int initialColumn) : string(text)
{
    vsizetype trailingStart = 0;
    const vsizetype n = text.size();
    for (vsizetype i = 0; i < n; ++i) {
        const char16_t c = text.utf16()[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 == n || text.utf16()[i + 1] != u'\n'))) {
            ++nNewlines;
            trailingStart = i + 1;
        }
    }
    trailingString = text.mid(trailingStart);
    column = nNewlines > 0 ? LineWriter::columnAfter(trailingString, 0, tabSize)
                           : LineWriter::columnAfter(text, initialColumn, tabSize);
}

IndentingLineWriter::IndentingLineWriter(const SinkF &sink, const VString &fileName,
                                         const LineWriterOptions &options,
                                         const FormatTextStatus &startStatus)
    : LineWriter(sink, fileName, options), m_preCachedStatus(startStatus)
{}

FormatPartialStatus &IndentingLineWriter::fStatus()
{
    if (!m_fStatusValid) {
        m_fStatus = formatCodeLine(currentLine(), options().formatOptions, m_preCachedStatus);
        m_fStatusValid = true;
    }
    return m_fStatus;
}

void IndentingLineWriter::lineChanged()
{
    m_fStatusValid = false;
}

void IndentingLineWriter::willCommit()
{
    m_preCachedStatus = fStatus().currentStatus;
}

void IndentingLineWriter::reindentAndSplit(const VString &eol, bool eof)
{
    if (m_reindent && lineStartColumn() == 0) {
        int indent = fStatus().indentLine();
        // The rest of a split line continues it: when the context would put
        // it no further in than the line it comes from, it gets one more
        // indentation step.
        if (m_inSplitLine && indent >= 0 && indent <= m_splitLineIndent)
            indent = m_splitLineIndent + options().formatOptions.indentSize;
        setLineIndent(indent);
    }
    const bool ending = !eol.isEmpty() || eof;
    if (ending)
        handleTrailingSpace();
    const int maxLength = options().maxLineLength;
    if (maxLength > 0 && currentLine().size() > maxLength && splitOnMaxLength(eol, eof))
        return;
    if (ending) {
        commitLine(eol, TextAddType::Normal, -1);
        m_inSplitLine = false;
    }
}

bool IndentingLineWriter::splitOnMaxLength(const VString &eol, bool eof)
{
    const VList<Token> &tokens = fStatus().lineTokens;
    if (tokens.size() < 2)
        return false;
    const vsizetype leading = leadingWhitespace(currentLine());
    const int lineIndent = column(leading);
    const int minColumn = lineIndent + options().minContentLength;
    const int p = findSplitLocation(tokens, minColumn);
    // A first part of nothing but the indentation would come back unchanged
    // as the rest, again and again.
    if (p <= leading)
        return false;
    lineChanged();
    commitLine(eolToWrite(), TextAddType::SplitLineEnd, p);
    m_reindent = true;
    // Every part of a line split several times continues the same line.
    if (!m_inSplitLine)
        m_splitLineIndent = lineIndent;
    m_inSplitLine = true;
    reindentAndSplit(eol, eof);
    return true;
}

int IndentingLineWriter::findSplitLocation(const VList<Token> &tokens, int minColumn) const
{
    // The last delimiter far enough along the line. A line break before it
    // must not change the program: none before "=>", none after a keyword
    // that ends its statement at a line break ("return", "throw", "break",
    // "continue", "yield"); such a delimiter gives way to an earlier one.
    const VString &line = currentLine();
    for (vsizetype i = tokens.size(); i-- > 0;) {
        const Token &t = tokens.at(i);
        if (!Token::lexKindIsDelimiter(t.lexKind) || column(t.end()) < minColumn)
            continue;
        if (t.lexKind == Tok_Colon || t.lexKind == Tok_Comma || t.lexKind == Tok_LParen)
            return t.end();
        if (i == 0)
            return t.offset;
        if (t.lexKind == Tok_Arrow)
            continue;
        const Token &before = tokens.at(i - 1);
        switch (before.lexKind) {
        case Tok_Return:
        case Tok_Throw:
        case Tok_Break:
        case Tok_Continue:
            continue;
        default:
            break;
        }
        if (VStringView(line).mid(before.offset, before.length) == VStringView(u"yield"))
            continue;
        return before.end();
    }
    return -1;
}

void IndentingLineWriter::handleTrailingSpace()
{
    const LineWriterOptions &o = options();
    LineWriterOptions::TrailingSpace policy = o.codeTrailingSpace;
    const VString &line = currentLine();
    if (!line.isEmpty() && isOnlyWhitespace(line)) {
        if (m_preCachedStatus.lexerState.isMultilineComment())
            policy = o.commentTrailingSpace;
        else if (m_preCachedStatus.lexerState.isMultilineString())
            policy = o.stringTrailingSpace;
    } else {
        const FormatPartialStatus &status = fStatus();
        const Scanner::State &end = status.currentStatus.lexerState;
        if (end.isMultilineComment())
            policy = o.commentTrailingSpace;
        else if (end.isMultilineString())
            policy = o.stringTrailingSpace;
        else if (!status.lineTokens.isEmpty() &&
                 Token::lexKindIsComment(status.lineTokens.last().lexKind))
            policy = o.commentTrailingSpace;
    }
    LineWriter::handleTrailingSpace(policy);
}

} // namespace Dom
} // namespace VZelJS
