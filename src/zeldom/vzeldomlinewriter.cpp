#include "zeldom/vzeldomlinewriter.h"

#include "zeldom/vzeldomindentinfo.h"

#include "vyr/core/vchar.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace VZelJS {
namespace Dom {

namespace {

// The index of the first unit from `i` on that is not a space (U+0020);
// indentation is mostly spaces, four are compared at a time.
vsizetype skipSpaces(const char16_t *d, vsizetype i, vsizetype n)
{
    constexpr vuint64 fourSpaces = 0x0020002000200020ull;
    while (n - i >= 4) {
        vuint64 w;
        std::memcpy(&w, d + i, sizeof w);
        if (w != fourSpaces)
            break;
        i += 4;
    }
    while (i < n && d[i] == u' ')
        ++i;
    return i;
}

constexpr vuint64 laneHighBits = 0x8000800080008000ull;
constexpr vuint64 laneFourteens = 0x000e000e000e000eull;

inline vuint64 loadFourUnits(const char16_t *d) noexcept
{
    vuint64 w;
    std::memcpy(&w, d, sizeof w);
    return w;
}

// Bits set when one of the four units of `w` is below U+000E (a tab, a line
// break or another control character).
inline vuint64 controlUnits(vuint64 w) noexcept
{
    return (w - laneFourteens) & ~w & laneHighBits;
}

// The index of the first unit from `i` on that may be a line break, after
// runs of four that hold none.
inline vsizetype skipWithoutControls(const char16_t *d, vsizetype i, vsizetype n) noexcept
{
    while (n - i >= 4 && !controlUnits(loadFourUnits(d + i)))
        i += 4;
    return i;
}

// The index of the first unit from `i` on that may not take one column of
// its own, after runs of four units of U+000E..U+7FFF (no tab, line break or
// surrogate).
inline vsizetype skipSingleColumnUnits(const char16_t *d, vsizetype i, vsizetype n) noexcept
{
    while (n - i >= 4) {
        const vuint64 w = loadFourUnits(d + i);
        if (controlUnits(w) | (w & laneHighBits))
            break;
        i += 4;
    }
    return i;
}

template<char16_t C> struct UnitRun
{
    static constexpr vsizetype length = 64;
    char16_t units[length];
    constexpr UnitRun()
    {
        for (char16_t &u : units)
            u = C;
    }
};

constexpr UnitRun<u' '> spaceRun;
constexpr UnitRun<u'\t'> tabRun;

// Appends `count` spaces or tabs (`c` is one of them).
void appendRun(VString &s, char16_t c, vsizetype count)
{
    const char16_t *run = c == u'\t' ? tabRun.units : spaceRun.units;
    while (count > 0) {
        const vsizetype k = std::min(count, spaceRun.length);
        s.append(VStringView(run, k));
        count -= k;
    }
}

} // namespace

bool isOnlyWhitespace(VStringView text)
{
    const char16_t *d = text.utf16();
    const vsizetype n = text.size();
    // Most text handed on starts with code, and most lines end in it (after
    // their indentation): one character that is not white space answers.
    if (n > 0 && ((d[0] > u' ' && d[0] < 0x80) || (d[n - 1] > u' ' && d[n - 1] < 0x80)))
        return false;
    for (vsizetype i = skipSpaces(d, 0, n); i < n; ++i) {
        if (!VChar::isSpace(char32_t(d[i])))
            return false;
    }
    return true;
}

namespace {

// isOnlyWhitespace, answered at once for a text that starts or ends in code
// (most text written, and most lines after their indentation).
inline bool isBlank(VStringView text)
{
    const vsizetype n = text.size();
    if (n > 0) {
        const char16_t first = text.utf16()[0];
        const char16_t last = text.utf16()[n - 1];
        if ((first > u' ' && first < 0x80) || (last > u' ' && last < 0x80))
            return false;
    }
    return isOnlyWhitespace(text);
}

// The number of whitespace units at the end of the text.
vsizetype trailingWhitespace(VStringView text)
{
    const char16_t *d = text.utf16();
    vsizetype i = text.size();
    while (i > 0 && VChar::isSpace(char32_t(d[i - 1])))
        --i;
    return text.size() - i;
}

} // namespace

vsizetype leadingWhitespace(VStringView text)
{
    const char16_t *d = text.utf16();
    const vsizetype n = text.size();
    vsizetype i = skipSpaces(d, 0, n);
    while (i < n && VChar::isSpace(char32_t(d[i])))
        ++i;
    return i;
}

LineWriter::LineWriter(const SinkF &sink, const VString &fileName, const LineWriterOptions &options,
                       int lineNr, int columnNr, int utf16Offset, const VString &currentLine)
    : m_fileName(fileName), m_lineNumber(lineNr), m_lineStartColumn(columnNr),
      m_columnAtKnown(columnNr), m_columnKnownUpTo(currentLine.size()),
      m_committedOffset(utf16Offset), m_currentLine(currentLine), m_options(options)
{
    m_sinks.append(sink);
    switch (m_options.lineEndings) {
    case LineWriterOptions::LineEndings::Windows:
        m_eol = VString(u"\r\n");
        break;
    case LineWriterOptions::LineEndings::OldMacOs:
        m_eol = VString(u"\r");
        break;
    default:
        m_eol = VString(u"\n");
        break;
    }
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
    const char16_t *d = text.utf16();
    const vsizetype n = text.size();
    vsizetype i = 0;
    while (i < n) {
        const vsizetype plain = skipSingleColumnUnits(d, i, n);
        col += int(plain - i);
        i = plain;
        if (i == n)
            break;
        const char16_t c = d[i];
        switch (c) {
        case u'\t':
            col = (col / tabSize + 1) * tabSize;
            break;
        case u'\n':
            col = 0;
            break;
        case u'\r':
            if (i + 1 < n && d[i + 1] == u'\n')
                ++col;
            else
                col = 0;
            break;
        default:
            if (!VChar::isLowSurrogate(c))
                ++col;
            break;
        }
        ++i;
    }
    return col - shift;
}

int LineWriter::currentColumn() const
{
    if (m_columnKnownUpTo < m_currentLine.size()) {
        m_columnAtKnown = columnAfter(VStringView(m_currentLine).mid(m_columnKnownUpTo),
                                      m_columnAtKnown, m_options.formatOptions.tabSize);
        m_columnKnownUpTo = m_currentLine.size();
    }
    return m_columnAtKnown;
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
    const char16_t *units = text.utf16();
    const vsizetype size = text.size();
    vsizetype i = skipWithoutControls(units, 0, size);
    while (i < size && units[i] != u'\n' && units[i] != u'\r')
        ++i;
    if (i < size)
        return writeWithBreak(text, i, type);
    // Most text holds no line break.
    addToLine(text, size, type);
    splitIfTooLong();
    return *this;
}

inline void LineWriter::addToLine(VStringView toAdd, vsizetype counted, TextAddType type)
{
    if (!m_textAddCallbacks.empty() && anyCallbackWanted(type) && !isBlank(toAdd))
        textAddCallback(type);
    m_addedCount += int(counted);
    m_currentLine += toAdd;
    if (!toAdd.isEmpty())
        lineChanged();
}

inline void LineWriter::splitIfTooLong()
{
    if (m_options.maxLineLength > 0 && currentColumn() > m_options.maxLineLength)
        reindentAndSplit(VString(), false);
}

LineWriter &LineWriter::writeWithBreak(VStringView text, vsizetype brk, TextAddType type)
{
    // The first line break is at `brk`: "\n", "\r\n" or a lone "\r".
    const vsizetype brkLen =
        (text.utf16()[brk] == u'\r' && brk + 1 < text.size() && text.utf16()[brk + 1] == u'\n') ? 2
                                                                                                : 1;
    if (brk + brkLen < text.size()) {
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
    // The line break counts too: an operation that only ends a line wrote something.
    addToLine(text.left(brk), text.size(), type);
    reindentAndSplit(m_eol, false);
    return *this;
}

LineWriter &LineWriter::ensureSpace(TextAddType)
{
    if (!m_currentLine.isEmpty() && !m_currentLine.back().isSpace()) {
        // What write(" ") does: white space runs no callback.
        ++m_addedCount;
        m_currentLine += VStringView(u" ", 1);
        lineChanged();
        splitIfTooLong();
    }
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
        columnFromLineStart();
        lineChanged();
    } else {
        write(VString(wanted - existing, VChar(u' ')), type);
    }
    return *this;
}

LineWriter &LineWriter::ensureNewline(int nNewlines, TextAddType)
{
    if (nNewlines <= 0)
        return *this;
    int toWrite = nNewlines;
    if (isBlank(m_currentLine)) {
        const int k = m_committedEmptyLines;
        if (k >= nNewlines - 1)
            return *this;
        toWrite = nNewlines - 1 - k;
    }
    // What write("\n") does: nothing is added to the line (no callback runs),
    // the line break counts and the line is committed.
    for (int i = 0; i < toWrite; ++i) {
        ++m_addedCount;
        reindentAndSplit(m_eol, false);
    }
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
    const int tabSize = m_options.formatOptions.tabSize > 0 ? m_options.formatOptions.tabSize : 1;
    const bool useTabs = m_options.formatOptions.useTabs;
    const vsizetype tabs = useTabs ? indent / tabSize : 0;
    const vsizetype spaces = useTabs ? indent % tabSize : indent;
    if (m_currentLine.isEmpty()) {
        // Most lines get their indentation before anything else.
        if (tabs + spaces == 0)
            return *this;
        appendRun(m_currentLine, u'\t', tabs);
        appendRun(m_currentLine, u' ', spaces);
        columnFromLineStart();
        lineChanged();
        return *this;
    }
    const vsizetype i = leadingWhitespace(m_currentLine);
    // Nothing to do when the line already starts with exactly that indentation.
    if (i == tabs + spaces) {
        const char16_t *d = m_currentLine.utf16();
        vsizetype k = 0;
        while (k < tabs && d[k] == u'\t')
            ++k;
        if (k == tabs) {
            while (k < i && d[k] == u' ')
                ++k;
            if (k == i)
                return *this;
        }
    }
    if (i == m_currentLine.size()) {
        // Nothing but white space: the line becomes the indentation.
        m_currentLine.truncate(0);
        appendRun(m_currentLine, u'\t', tabs);
        appendRun(m_currentLine, u' ', spaces);
    } else {
        m_indentText.truncate(0);
        appendRun(m_indentText, u'\t', tabs);
        appendRun(m_indentText, u' ', spaces);
        m_currentLine.replace(0, i, m_indentText);
    }
    columnFromLineStart();
    lineChanged();
    return *this;
}

LineWriter &LineWriter::commitLine(const VString &eol, TextAddType type, vsizetype untilChar)
{
    const vsizetype len = m_currentLine.size();
    if (untilChar < 0 || untilChar > len)
        untilChar = len;
    // The sinks see the committed part in place; nothing changes the line
    // while they run.
    const VStringView committed = VStringView(m_currentLine).left(untilChar);
    const bool onlyWhitespace = isBlank(committed);
    const bool blankLine = onlyWhitespace && !eol.isEmpty();
    for (const SinkF &sink : std::as_const(m_sinks))
        sink(committed);
    m_committedOffset += int(untilChar);
    if (!eol.isEmpty()) {
        m_committedOffset += int(eol.size());
        for (const SinkF &sink : std::as_const(m_sinks))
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
        // Emptied in place: the next line reuses the storage.
        m_currentLine.truncate(0);
        columnFromLineStart();
    } else {
        VString rest = VStringView(m_currentLine).mid(untilChar).toString();
        m_currentLine.truncate(untilChar);
        lineChanged();
        willCommit();
        m_currentLine.swap(rest);
        columnFromLineStart();
    }
    lineChanged();
    TextAddType reported = type;
    if (type == TextAddType::Normal)
        reported = eol.isEmpty() ? TextAddType::PartialLine : TextAddType::LineEnd;
    if (blankLine) {
        if (m_committedEmptyLines < INT_MAX)
            ++m_committedEmptyLines;
    } else if (!onlyWhitespace) {
        m_committedEmptyLines = 0;
    }
    if (!m_textAddCallbacks.empty() && anyCallbackWanted(reported))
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

int LineWriter::addTextAddCallback(TextAddCallback callback, CallbackFilter filter)
{
    const int id = ++m_lastCallbackId;
    if (callback) {
        m_textAddCallbacks.push_back(
            CallbackEntry{id, std::make_unique<TextAddCallback>(std::move(callback)), filter});
        if (filter == CallbackFilter::All)
            ++m_unfilteredCallbacks;
    }
    return id;
}

bool LineWriter::callbackWanted(const CallbackEntry &entry, TextAddType type) const
{
    return entry.filter == CallbackFilter::All ||
           (type == TextAddType::Normal && isBlank(m_currentLine));
}

bool LineWriter::anyCallbackWanted(TextAddType type) const
{
    return m_unfilteredCallbacks > 0 || (type == TextAddType::Normal && isBlank(m_currentLine));
}

bool LineWriter::removeTextAddCallback(int id)
{
    // Ids only grow, so the entries stay sorted by id.
    const auto it =
        std::lower_bound(m_textAddCallbacks.begin(), m_textAddCallbacks.end(), id,
                         [](const CallbackEntry &entry, int value) { return entry.id < value; });
    if (it == m_textAddCallbacks.end() || it->id != id)
        return false;
    // A callback that is running (it may be the one removed) must outlive
    // its call: it is destroyed when the outermost run of callbacks ends.
    if (it->filter == CallbackFilter::All)
        --m_unfilteredCallbacks;
    if (m_callbackRuns > 0)
        m_retiredCallbacks.push_back(std::move(it->callback));
    m_textAddCallbacks.erase(it);
    return true;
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
    if (m_textAddCallbacks.size() == 1 && !callbackWanted(m_textAddCallbacks.front(), type))
        return;
    ++m_callbackRuns;
    if (m_textAddCallbacks.size() == 1) {
        // The common case, one callback (the out writer's indentation):
        // callbacks it adds have higher ids and are not reached.
        const int id = m_textAddCallbacks.front().id;
        TextAddCallback &callback = *m_textAddCallbacks.front().callback;
        if (!callback(*this, type))
            removeTextAddCallback(id);
        if (--m_callbackRuns == 0)
            m_retiredCallbacks.clear();
        return;
    }
    // Newest first; callbacks added meanwhile have higher ids and are not reached.
    int below = m_lastCallbackId.load() + 1;
    while (true) {
        vsizetype k = vsizetype(m_textAddCallbacks.size());
        while (k > 0 && m_textAddCallbacks[size_t(k - 1)].id >= below)
            --k;
        if (k == 0)
            break;
        const CallbackEntry &entry = m_textAddCallbacks[size_t(k - 1)];
        below = entry.id;
        if (!callbackWanted(entry, type))
            continue;
        // The callback may add or remove callbacks while it runs; removed
        // ones stay alive until the outermost run ends.
        TextAddCallback &callback = *entry.callback;
        if (!callback(*this, type))
            removeTextAddCallback(below);
    }
    if (--m_callbackRuns == 0)
        m_retiredCallbacks.clear();
}

void LineWriter::handleTrailingSpace(LineWriterOptions::TrailingSpace policy)
{
    if (policy != LineWriterOptions::TrailingSpace::Remove)
        return;
    const vsizetype n = trailingWhitespace(m_currentLine);
    if (n == 0)
        return;
    m_currentLine.chop(n);
    columnFromLineStart();
    lineChanged();
}

const VString &LineWriter::eolToWrite() const
{
    return m_eol;
}

} // namespace Dom
} // namespace VZelJS
