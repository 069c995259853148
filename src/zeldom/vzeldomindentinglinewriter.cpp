#include "zeldom/vzeldomindentinglinewriter.h"

#include "vyr/core/vchar.h"

#include <algorithm>
#include <vector>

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

std::unique_ptr<LineWriter> makeLineWriter(const LineWriter::SinkF &sink, const VString &fileName,
                                           const LineWriterOptions &options)
{
    if (options.maxLineLength > 0)
        return std::make_unique<IndentingLineWriter>(sink, fileName, options);
    return std::make_unique<LineWriter>(sink, fileName, options);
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

namespace {

// Whether the line is inside a template literal after each of its tokens:
// a line break there would either change the template's text or split one
// of its substitutions. A line that starts in a template's text starts
// inside it.
std::vector<bool> insideTemplateAfter(const VList<Token> &tokens, bool startsInTemplate)
{
    std::vector<bool> inside(size_t(tokens.size()));
    int depth = startsInTemplate ? 1 : 0;
    for (vsizetype i = 0; i < tokens.size(); ++i) {
        switch (tokens.at(i).lexKind) {
        case Tok_TemplateHead:
        case Tok_PartialTemplateHead:
            ++depth;
            break;
        case Tok_TemplateTail:
            depth = std::max(depth - 1, 0);
            break;
        default:
            break;
        }
        inside[size_t(i)] = depth > 0;
    }
    return inside;
}

} // namespace

int IndentingLineWriter::findSplitLocation(const VList<Token> &tokens, int minColumn) const
{
    // The last delimiter far enough along the line. A line break before it
    // must not change the program: none before "=>", none after a keyword
    // that ends its statement at a line break ("return", "throw", "break",
    // "continue", "yield") or that must stand on the line of what it marks
    // ("async"), none inside a template literal; such a delimiter gives way
    // to an earlier one. Nor may the rest start with a comment: the comment
    // would then belong to what follows it. Nor may the first part hold
    // nothing but comments: read again, the rest would start its own line
    // instead of continuing one.
    const VString &line = currentLine();
    const int startKind = m_preCachedStatus.lexerState.state.tokenKind;
    const bool startsInTemplate =
        startKind == Tok_PartialTemplateHead || startKind == Tok_PartialTemplateMiddle;
    const std::vector<bool> inTemplate = insideTemplateAfter(tokens, startsInTemplate);
    const auto restStartsWithComment = [&tokens](vsizetype next) {
        return next < tokens.size() && Token::lexKindIsComment(tokens.at(next).lexKind);
    };
    const auto word = [&line](const Token &t) { return VStringView(line).mid(t.offset, t.length); };
    vsizetype firstCode = 0;
    while (firstCode < tokens.size() && Token::lexKindIsComment(tokens.at(firstCode).lexKind))
        ++firstCode;
    for (vsizetype i = tokens.size(); i-- > 0;) {
        const Token &t = tokens.at(i);
        if (!Token::lexKindIsDelimiter(t.lexKind) || column(t.end()) < minColumn)
            continue;
        if (t.lexKind == Tok_Colon || t.lexKind == Tok_Comma || t.lexKind == Tok_LParen) {
            if (inTemplate[size_t(i)] || restStartsWithComment(i + 1))
                continue;
            return t.end();
        }
        if (i == 0) {
            if (startsInTemplate)
                continue;
            return t.offset;
        }
        if (t.lexKind == Tok_Arrow || inTemplate[size_t(i - 1)] || i <= firstCode)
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
        if (word(before) == VStringView(u"yield") || word(before) == VStringView(u"async"))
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
