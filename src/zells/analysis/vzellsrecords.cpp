#include "zells/analysis/vzellsrecords.h"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomexternalitems.h"

#include "lsp/vlspbasic.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"
#include "vyr/zel/vzeljsgrammar.h"
#include "vyr/zel/vzeljslexer.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

using namespace Vyr::Literals;

namespace VZelLSUtils {

V_LOGGING_CATEGORY(utilsLog, "vyr.languageserver.utils", VtWarningMsg)

namespace {

bool isLineFeed(char16_t c)
{
    return c == u'\n';
}

// A carriage return immediately followed by a line feed counts as a
// character of its line.
bool isCrBeforeLf(const VString &text, vsizetype i)
{
    return text.at(i) == u'\r' && i + 1 < text.size() && isLineFeed(text.at(i + 1).unicode());
}

// Row and column of `offset` before the end-of-text rule: the position just
// after the characters before it.
RowAndColumn exactRowAndColumn(const VString &text, vsizetype offset)
{
    vint64 line = 1;
    vint64 column = 1;
    const vsizetype n = text.size();
    for (vsizetype i = 0; i < n && i != offset;) {
        const char16_t c = text.at(i).unicode();
        const bool crlf = isCrBeforeLf(text, i);
        ++i;
        if (crlf) {
            ++column;
        } else if (c == u'\n' || c == u'\r') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    const vint64 limit = std::numeric_limits<int>::max();
    return {int(std::min(line - 1, limit)), int(std::min(column - 1, limit))};
}

// The line starts of one text: the position of `offset` by a binary search
// instead of a count from the start, for the many locations of one text.
class LineTable
{
public:
    explicit LineTable(const VString &text) : m_text(text)
    {
        const vsizetype n = text.size();
        m_starts.push_back(0);
        for (vsizetype i = 0; i < n; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c == u'\n' || (c == u'\r' && !isCrBeforeLf(text, i)))
                m_starts.push_back(i + 1);
        }
    }

    // Whether the table is the one of `text`: the same characters, shared
    // (the table keeps them, so a write to `text` detaches it first).
    bool isOf(const VString &text) const
    {
        return m_text.isSharedWith(text) && m_text.size() == text.size();
    }

    // exactRowAndColumn() of the text.
    RowAndColumn at(vint64 offset) const
    {
        const vsizetype n = m_text.size();
        const vsizetype end = offset < 0 || offset > n ? n : vsizetype(offset);
        const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), end);
        const vint64 row = vint64(after - m_starts.begin()) - 1;
        const vint64 column = vint64(end) - vint64(m_starts[std::size_t(row)]);
        const vint64 limit = std::numeric_limits<int>::max();
        return {int(std::min(row, limit)), int(std::min(column, limit))};
    }

private:
    VString m_text;
    std::vector<vsizetype> m_starts;
};

// The table of the text asked for last on this thread: the locations of a
// search (every usage of a name) all come from the same few texts.
const LineTable &lineTableOf(const VString &text)
{
    thread_local std::optional<LineTable> last;
    if (!last || !last->isOf(text))
        last.emplace(text);
    return *last;
}

vuint32 low32(vsizetype value)
{
    return vuint32(vuint64(value) & 0xffffffffu);
}

vint64 endOffset(const VZelJS::SourceLocation &l)
{
    return vint64(l.offset) + vint64(l.length);
}

} // namespace

vsizetype textOffsetFrom(const VString &text, int row, int column)
{
    const vsizetype n = text.size();
    if (n == 0)
        return 0;
    // Counted in 64 bits: a client may send any 32-bit value.
    const vint64 targetLine = vint64(std::max(row, 0)) + 1;
    const vint64 targetChar = vint64(std::max(column, 0)) + 1;
    vint64 line = 1;
    vint64 character = 1;
    vsizetype i = 0;
    while (line < targetLine || character < targetChar) {
        const char16_t c = text.at(i).unicode();
        if (isCrBeforeLf(text, i)) {
            ++character;
            ++i;
            continue;
        }
        if (c == u'\n' || c == u'\r') {
            if (line >= targetLine || i == n - 1)
                return i;
            ++line;
            ++i;
            character = 1;
        } else {
            ++character;
            ++i;
        }
        if (i == n)
            return n;
    }
    return i;
}

RowAndColumn textRowAndColumnFrom(const VString &text, vsizetype offset)
{
    RowAndColumn result = exactRowAndColumn(text, offset);
    // An offset at or past the end reports the column of the last character;
    // the empty text and a text ending in a break have none, so they stay at 0.
    if (offset >= text.size())
        result.column = std::max(result.column - 1, 0);
    return result;
}

Location Location::from(const VString &fileName, const VZelJS::SourceLocation &sourceLocation,
                        const VString &code)
{
    return Location(fileName, sourceLocation, lineTableOf(code).at(endOffset(sourceLocation)));
}

Location Location::from(const VString &fileName, const VString &code, vsizetype startLine,
                        vsizetype startCharacter, vsizetype length)
{
    const auto clampInt = [](vsizetype v) {
        return int(std::clamp<vsizetype>(v, 0, std::numeric_limits<int>::max()));
    };
    const vsizetype offset =
        textOffsetFrom(code, clampInt(startLine - 1), clampInt(startCharacter - 1));
    const VZelJS::SourceLocation location(low32(offset), low32(length), low32(startLine),
                                          low32(startCharacter));
    return Location(fileName, location, exactRowAndColumn(code, offset + length));
}

std::optional<Location> Location::tryFrom(const VString &fileName,
                                          const VZelJS::SourceLocation &sourceLocation,
                                          const VZelJS::Dom::DomItem &someItem)
{
    const VZelJS::Dom::DomItem file = someItem.goToFile(fileName);
    if (const auto zelFile = file.ownerAs<VZelJS::Dom::ZelFile>())
        return Location::from(fileName, sourceLocation, zelFile->code());
    vDebug() << "Could not find file" << fileName << "in the dom!";
    return std::nullopt;
}

bool operator<(const Location &a, const Location &b)
{
    if (a.m_filename != b.m_filename)
        return a.m_filename < b.m_filename;
    if (a.m_sourceLocation.offset != b.m_sourceLocation.offset)
        return a.m_sourceLocation.offset < b.m_sourceLocation.offset;
    return endOffset(a.m_sourceLocation) < endOffset(b.m_sourceLocation);
}

bool operator==(const Location &a, const Location &b)
{
    return a.m_filename == b.m_filename && a.m_sourceLocation.offset == b.m_sourceLocation.offset &&
           endOffset(a.m_sourceLocation) == endOffset(b.m_sourceLocation);
}

Edit Edit::from(const VString &fileName, const VString &code, vsizetype startLine,
                vsizetype startCharacter, vsizetype length, const VString &newName)
{
    return Edit{Location::from(fileName, code, startLine, startCharacter, length), newName};
}

bool operator<(const Edit &a, const Edit &b)
{
    if (a.location < b.location)
        return true;
    if (b.location < a.location)
        return false;
    return a.replacement < b.replacement;
}

bool operator==(const Edit &a, const Edit &b)
{
    return a.location == b.location && a.replacement == b.replacement;
}

std::strong_ordering compareThreeWay(const FileRename &a, const FileRename &b)
{
    const auto order = [](const VString &x, const VString &y) {
        if (x < y)
            return std::strong_ordering::less;
        if (y < x)
            return std::strong_ordering::greater;
        return std::strong_ordering::equal;
    };
    const std::strong_ordering first = order(a.oldFilename, b.oldFilename);
    return first != std::strong_ordering::equal ? first : order(a.newFilename, b.newFilename);
}

namespace {

// What tells two locations of one file apart for operator==: the start and
// the length (the same start and end).
vuint64 placeKey(const Location &location)
{
    return (vuint64(location.sourceLocation().offset) << 32) | location.sourceLocation().length;
}

} // namespace

Usages::Usages(const VList<Location> &usagesInFile, const VList<VString> &usagesInFilename)
    : m_usagesInFile(usagesInFile), m_usagesInFilename(usagesInFilename)
{
    sort();
    for (const Location &location : std::as_const(m_usagesInFile))
        addPlace(location);
}

void Usages::appendUsage(const Location &location)
{
    if (addPlace(location))
        m_usagesInFile.append(location);
}

bool Usages::addPlace(const Location &location)
{
    // Usages come file by file: the file met last is looked at first.
    const VString &file = location.filename();
    auto known = std::find_if(m_places.rbegin(), m_places.rend(),
                              [&file](const auto &entry) { return entry.first == file; });
    VSet<vuint64> &places = known != m_places.rend()
                                ? known->second
                                : m_places.emplace_back(file, VSet<vuint64>()).second;
    const vsizetype before = places.size();
    places.insert(placeKey(location));
    return places.size() != before;
}

void Usages::appendFilenameUsage(const VString &filename)
{
    if (!m_usagesInFilename.contains(filename))
        m_usagesInFilename.append(filename);
}

void Usages::sort()
{
    std::sort(m_usagesInFile.begin(), m_usagesInFile.end());
    std::sort(m_usagesInFilename.begin(), m_usagesInFilename.end());
}

bool comparesEqual(const Usages &a, const Usages &b)
{
    return a.m_usagesInFile == b.m_usagesInFile && a.m_usagesInFilename == b.m_usagesInFilename;
}

RenameUsages::RenameUsages(const VList<Edit> &renameInFile,
                           const VList<FileRename> &renameInFilename)
    : m_renameInFile(renameInFile), m_renameInFilename(renameInFilename)
{
    std::sort(m_renameInFile.begin(), m_renameInFile.end());
    std::sort(m_renameInFilename.begin(), m_renameInFilename.end());
}

bool comparesEqual(const RenameUsages &a, const RenameUsages &b)
{
    return a.m_renameInFile == b.m_renameInFile && a.m_renameInFilename == b.m_renameInFilename;
}

VByteArray lspUriToZelUrl(const VByteArray &uri)
{
    return uri;
}

VByteArray zelUrlToLspUri(const VByteArray &url)
{
    return url;
}

VLspSpecification::Range zelLocationToLspLocation(const Location &location)
{
    const VZelJS::SourceLocation &start = location.sourceLocation();
    const auto coordinate = [](vint64 v) {
        return int(std::clamp<vint64>(v, 0, std::numeric_limits<int>::max()));
    };
    VLspSpecification::Range range;
    range.start.line = coordinate(vint64(start.startLine) - 1);
    range.start.character = coordinate(vint64(start.startColumn) - 1);
    range.end.line = std::max(location.end().row, 0);
    range.end.character = std::max(location.end().column, 0);
    return range;
}

std::pair<VString, VStringList> cmakeBuildCommand(const VString &path)
{
    VStringList arguments;
    arguments << u"--build"_s << path << u"-t"_s << u"all_zeltyperegistrations"_s;
    return {u"cmake"_s, arguments};
}

bool isValidEcmaScriptIdentifier(VStringView text)
{
    VZelJS::Lexer lexer(nullptr);
    lexer.setCode(text.toString(), 0, true, VZelJS::Lexer::CodeContinuation::Reset);
    if (lexer.lex() != VZelJS::Grammar::Tok_Identifier)
        return false;
    // The token is the whole text: blanks or line breaks around a name are
    // no part of it.
    if (lexer.tokenOffset() != 0 || vsizetype(lexer.tokenLength()) != text.size())
        return false;
    return lexer.lex() == VZelJS::Grammar::Tok_EndOfInput;
}

} // namespace VZelLSUtils
