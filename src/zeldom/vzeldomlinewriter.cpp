#include "zeldom/vzeldomlinewriter.h"

#include "zeldom/vzeldomindentinfo.h"

#include "vyr/core/vchar.h"

#include <climits>

namespace VZelJS {
namespace Dom {

bool isOnlyWhitespace(VStringView text)
{
    for (VChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

namespace {

// The number of whitespace units at the end of the text.
vsizetype trailingWhitespace(VStringView text)
{
    vsizetype i = text.size();
    while (i > 0 && text.at(i - 1).isSpace())
        --i;
    return text.size() - i;
}

} // namespace

vsizetype leadingWhitespace(VStringView text)
{
    vsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

LineWriter::LineWriter(const SinkF &sink, const VString &fileName, const LineWriterOptions &options,
                       int lineNr, int columnNr, int utf16Offset, const VString &currentLine)
    : m_fileName(fileName), m_lineNumber(lineNr), m_lineStartColumn(columnNr),
      m_currentColumn(columnNr), m_committedOffset(utf16Offset), m_currentLine(currentLine),
      m_options(options)
{
    m_sinks.append(sink);
}

LineWriter::~LineWriter() = default;

int LineWriter::columnAfter(VStringView text, int startColumn, int tabSize)
{
    if (tabSize <= 0)
        tabSize = 1;
    int shift = 0;
    if (startColumn < 0)
        shift = ((-startColumn + tabSize - 1) / tabSize) * tabSize;
    int col = startColumn + shift;
    const vsizetype n = text.size();
    for (vsizetype i = 0; i < n; ++i) {
        const char16_t c = text.utf16()[i];
        switch (c) {
        case u'\t':
            col = (col / tabSize + 1) * tabSize;
            break;
        case u'\n':
            col = 0;
            break;
        case u'\r':
            if (i + 1 < n && text.utf16()[i + 1] == u'\n')
                ++col;
            else
                col = 0;
            break;
        default:
            if (!VChar::isLowSurrogate(c))
                ++col;
            break;
        }
    }
    return col - shift;
}

int LineWriter::column(vsizetype index) const
{
    if (index < 0)
        index = 0;
    if (index > m_currentLine.size())
        index = m_currentLine.size();
    return columnAfter(VStringView(m_currentLine).left(index), m_lineStartColumn,
                       m_options.formatOptions.tabSize);
}

LineWriter &LineWriter::write(VStringView text, TextAddType type)
{
    // Find the first line break: "\n", "\r\n" or a lone "\r".
    vsizetype brk = -1;
    vsizetype brkLen = 0;
    for (vsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.utf16()[i];
        if (c == u'\n') {
            brk = i;
            brkLen = 1;
            break;
        }
        if (c == u'\r') {
            brk = i;
            brkLen = (i + 1 < text.size() && text.utf16()[i + 1] == u'\n') ? 2 : 1;
            break;
        }
    }
    if (brk >= 0 && brk + brkLen < text.size()) {
        // Several lines: one piece per line, each with its line break.
        vsizetype start = 0;
        vsizetype i = 0;
        while (i < text.size()) {
            const char16_t c = text.utf16()[i];
            if (c == u'\n' || c == u'\r') {
                const vsizetype len =
                    (c == u'\r' && i + 1 < text.size() && text.utf16()[i + 1] == u'\n') ? 2 : 1;
                write(text.mid(start, i + len - start), TextAddType::Normal);
                i += len;
                start = i;
            } else {
                ++i;
            }
        }
        if (start < text.size())
            write(text.mid(start), TextAddType::Normal);
        return *this;
    }
    const VStringView toAdd = brk >= 0 ? text.left(brk) : text;
    const VString eol = brk >= 0 ? eolToWrite() : VString();
    if (!isOnlyWhitespace(toAdd) && !m_textAddCallbacks.empty())
        textAddCallback(type);
    // The line break counts too: an operation that only ends a line wrote something.
    m_addedCount += int(text.size());
    m_currentLine += toAdd;
    m_currentColumn = columnAfter(toAdd, m_currentColumn, m_options.formatOptions.tabSize);
    if (!toAdd.isEmpty())
        lineChanged();
    if (!eol.isEmpty())
        reindentAndSplit(eol, false);
    else if (m_options.maxLineLength > 0 && m_currentColumn > m_options.maxLineLength)
        reindentAndSplit(VString(), false);
    return *this;
}

LineWriter &LineWriter::ensureSpace(TextAddType type)
{
    if (!m_currentLine.isEmpty() && !m_currentLine.back().isSpace())
        write(u" ", type);
    return *this;
}

LineWriter &LineWriter::ensureSpace(VStringView space, TextAddType type)
{
    const int tabSize = m_options.formatOptions.tabSize;
    // The line breaks of `space` and the whitespace after the last of them.
    const IndentInfo info(space, tabSize);
    const VStringView tail = info.trailingString;
    if (info.nNewlines > 0) {
        const int before = m_addedCount;
        ensureNewline(info.nNewlines, type);
        if (m_addedCount != before) {
            write(tail, type);
            return *this;
        }
    }
    if (m_currentLine.isEmpty() || !m_currentLine.back().isSpace()) {
        write(tail, type);
        return *this;
    }
    const vsizetype i = m_currentLine.size() - trailingWhitespace(m_currentLine);
    const int startColumn = column(i);
    const int existing = columnAfter(VStringView(m_currentLine).mid(i), startColumn, tabSize);
    const int wanted = columnAfter(space, startColumn, tabSize);
    if (existing >= wanted)
        return *this;
    if (i == 0) {
        m_currentLine = tail.toString();
        m_currentColumn = column(m_currentLine.size());
        lineChanged();
    } else {
        write(VString(wanted - existing, VChar(u' ')), type);
    }
    return *this;
}

LineWriter &LineWriter::ensureNewline(int nNewlines, TextAddType type)
{
    if (nNewlines <= 0)
        return *this;
    int toWrite = nNewlines;
    if (isOnlyWhitespace(m_currentLine)) {
        const int k = m_committedEmptyLines;
        if (k >= nNewlines - 1)
            return *this;
        toWrite = nNewlines - 1 - k;
    }
    for (int i = 0; i < toWrite; ++i)
        write(u"\n", type);
    return *this;
}

LineWriter &LineWriter::ensureSemicolon(TextAddType type)
{
    if (!m_currentLine.isEmpty() && m_currentLine.back() != VChar(u';'))
        write(u";", type);
    return *this;
}

LineWriter &LineWriter::setLineIndent(int indent)
{
    if (indent < 0)
        return *this;
    const vsizetype i = leadingWhitespace(m_currentLine);
    VString indentText;
    const int tabSize = m_options.formatOptions.tabSize > 0 ? m_options.formatOptions.tabSize : 1;
    if (m_options.formatOptions.useTabs) {
        indentText.fill(VChar(u'\t'), indent / tabSize);
        indentText += VString(indent % tabSize, VChar(u' '));
    } else {
        indentText.fill(VChar(u' '), indent);
    }
    if (VStringView(m_currentLine).left(i) == VStringView(indentText))
        return *this;
    m_currentLine = indentText + VStringView(m_currentLine).mid(i);
    m_currentColumn = column(m_currentLine.size());
    lineChanged();
    return *this;
}

LineWriter &LineWriter::commitLine(const VString &eol, TextAddType type, vsizetype untilChar)
{
    const vsizetype len = m_currentLine.size();
    if (untilChar < 0 || untilChar > len)
        untilChar = len;
    const VString committed = VStringView(m_currentLine).left(untilChar).toString();
    const bool onlyWhitespace = isOnlyWhitespace(committed);
    const bool blankLine = onlyWhitespace && !eol.isEmpty();
    for (const SinkF &sink : m_sinks)
        sink(committed);
    m_committedOffset += int(untilChar);
    if (!eol.isEmpty()) {
        m_committedOffset += int(eol.size());
        for (const SinkF &sink : m_sinks)
            sink(eol);
        ++m_lineNumber;
        m_lineStartColumn = 0;
        m_lineOffset = 0;
    } else {
        m_lineStartColumn = column(untilChar);
        m_lineOffset += int(untilChar);
    }
    if (untilChar == len) {
        willCommit();
        m_currentLine.clear();
    } else {
        const VString rest = VStringView(m_currentLine).mid(untilChar).toString();
        m_currentLine = committed;
        lineChanged();
        willCommit();
        m_currentLine = rest;
    }
    lineChanged();
    m_currentColumn = column(m_currentLine.size());
    TextAddType reported = type;
    if (type == TextAddType::Normal)
        reported = eol.isEmpty() ? TextAddType::PartialLine : TextAddType::LineEnd;
    if (blankLine) {
        if (m_committedEmptyLines < INT_MAX)
            ++m_committedEmptyLines;
    } else if (!onlyWhitespace) {
        m_committedEmptyLines = 0;
    }
    textAddCallback(reported);
    return *this;
}

LineWriter &LineWriter::flush()
{
    if (!m_currentLine.isEmpty())
        commitLine(VString(), TextAddType::Normal);
    return *this;
}

LineWriter &LineWriter::eof(bool ensureNewline)
{
    if (ensureNewline)
        this->ensureNewline(1, TextAddType::Spacing);
    reindentAndSplit(VString(), true);
    return *this;
}

void LineWriter::reindentAndSplit(const VString &eol, bool eof)
{
    if (eol.isEmpty() && !eof)
        return;
    handleTrailingSpace(m_options.codeTrailingSpace);
    commitLine(eol, TextAddType::Normal, -1);
}

int LineWriter::addTextAddCallback(TextAddCallback callback)
{
    const int id = ++m_lastCallbackId;
    if (callback)
        m_textAddCallbacks[id] = std::move(callback);
    return id;
}

bool LineWriter::removeTextAddCallback(int id)
{
    return m_textAddCallbacks.erase(id) > 0;
}

int LineWriter::addNewlinesAutospacerCallback(int nLines)
{
    return addTextAddCallback([nLines](LineWriter &self, TextAddType type) {
        if (type != TextAddType::Normal)
            return true;
        const int before = self.addedCount();
        VString saved;
        bool haveSaved = false;
        if (!self.currentLine().isEmpty() && isOnlyWhitespace(self.currentLine())) {
            saved = self.currentLine();
            haveSaved = true;
            if (nLines > 0)
                self.ensureNewline(nLines, TextAddType::Spacing);
        } else {
            if (nLines <= 0)
                return false;
            self.ensureNewline(nLines, TextAddType::Spacing);
        }
        if (haveSaved && self.addedCount() != before)
            self.write(saved, TextAddType::Spacing);
        return false;
    });
}

void LineWriter::textAddCallback(TextAddType type)
{
    if (m_textAddCallbacks.empty())
        return;
    // Newest first; callbacks added meanwhile have higher ids and are not reached.
    int below = m_lastCallbackId.load() + 1;
    while (true) {
        auto it = m_textAddCallbacks.lower_bound(below);
        if (it == m_textAddCallbacks.begin())
            break;
        --it;
        below = it->first;
        // A copy: the callback may add or remove callbacks while it runs.
        const TextAddCallback callback = it->second;
        if (!callback(*this, type))
            m_textAddCallbacks.erase(below);
    }
}

void LineWriter::handleTrailingSpace(LineWriterOptions::TrailingSpace policy)
{
    if (policy != LineWriterOptions::TrailingSpace::Remove)
        return;
    const vsizetype n = trailingWhitespace(m_currentLine);
    if (n == 0)
        return;
    m_currentLine.chop(n);
    m_currentColumn = column(m_currentLine.size());
    lineChanged();
}

VString LineWriter::eolToWrite() const
{
    switch (m_options.lineEndings) {
    case LineWriterOptions::LineEndings::Windows:
        return VString(u"\r\n");
    case LineWriterOptions::LineEndings::OldMacOs:
        return VString(u"\r");
    default:
        return VString(u"\n");
    }
}

} // namespace Dom
} // namespace VZelJS
