/*
 * Turns source text into tokens, one for each call of lex(), keeping the position, the current
 * token and the resumable state in m_cur. lex() clears the token's fields, then either resumes a
 * construct left open by the previous text or lets scanToken() skip blanks and comments and choose
 * a scanner by the first unit. setCode() has to come first, as it sets the pointers between which
 * scanning runs. In whole-code mode comments and cooked texts go to the engine; line by line,
 * comments are tokens and open constructs travel to the next text in the state. A single snapshot
 * supports lookahead.
 */
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljslexer_p.h"

#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljskeywords_p.h"

#include <cstring>

namespace VZelJS {

using namespace Grammar;
using namespace LexerPrivate;

// A saved cursor with copies of the kept buffers its token views use. Later tokens may overwrite
// those buffers, so each such view is stored as buffer index and offset and rebuilt on restore.
struct Lexer::Snapshot
{
    Cursor cursor;
    // Cooked texts of the current token without an engine live in m_kept:
    // the buffers its views point into are copied with it.
    std::u16string kept[2];
    int keptIndex;
    int spellKept = -1; // which kept buffer tokenSpell views, or -1
    int rawKept = -1;
    vsizetype spellOffset = 0;
    vsizetype rawOffset = 0;
};

// Enumerators are printed as plain numbers. For templates only the depth of the stack is shown,
// not the brace counts in it.
VString Lexer::State::toString() const
{
    VString text = VString::fromUtf8("State{kind ");
    text += VString::number(tokenKind);
    text += VString::fromUtf8(", open ");
    text += VString::number(int(open));
    text += VString::fromUtf8(", templates ");
    text += VString::number(vint64(templateBraces.size()));
    text += VString::fromUtf8(", import ");
    text += VString::number(int(importState));
    text += VString::fromUtf8("}");
    return text;
}

// Registers with the engine, replacing a lexer registered earlier. The engine may be null;
// otherwise it must outlive the lexer, whose destructor still calls it.
Lexer::Lexer(Engine *engine, LexMode mode) : m_engine(engine), m_mode(mode)
{
    if (m_engine)
        m_engine->setLexer(this);
}

Lexer::~Lexer()
{
    delete m_snapshot;
    // Another lexer may have registered since, and its entry must stay.
    if (m_engine && m_engine->lexer() == this)
        m_engine->setLexer(nullptr);
}

// Reads m_begin, m_firstLine and the modes, so setCode() has to assign them before this call.
Lexer::Cursor Lexer::startCursor() const
{
    Cursor c;
    c.pos = c.lineStart = c.tokenStart = c.tokenEnd = m_begin;
    c.line = c.tokenLine = m_firstLine;
    c.tokenColumn = 1;
    // Directives are looked for only in plain script read as a whole, and only with an engine
    // present.
    c.directivesPending = m_engine && m_mode == LexMode::WholeCode && !m_zelMode;
    return c;
}

void Lexer::setCode(const VString &code, int firstLine, bool zelMode, CodeContinuation continuation)
{
    // Line by line, the engine's code is left untouched.
    if (m_engine && m_mode == LexMode::WholeCode)
        m_engine->setCode(code);
    // The lexer holds the text itself, because m_begin and m_end point into it.
    m_code = code;
    m_firstLine = firstLine;
    // The units end in a zero (every VString keeps one): the scanning loops
    // stop at it without comparing with the end on each unit.
    m_begin = reinterpret_cast<const char16_t *>(m_code.utf16());
    if (!m_begin)
        m_begin = u"";
    m_end = m_begin + m_code.size();
    m_zelMode = zelMode;
    // The state must be taken out before m_cur is replaced on the next line. Unless the
    // continuation is Reset, open constructs, template nesting and import state carry over into
    // the new text.
    State state = continuation == CodeContinuation::Reset ? State() : std::move(m_cur.state);
    m_cur = startCursor();
    m_cur.state = std::move(state);
    m_skipDirectives = false;
    // A snapshot's cursor points into the previous text and must not be restored over the new one.
    delete m_snapshot;
    m_snapshot = nullptr;
    // saveSnapshot() switches recording off, and with the snapshot gone restoreSnapshot() would
    // return early without switching it on again.
    m_recordComments = true;
}

// Starts over on the same text with a fresh state. Comments already given to the engine stay there
// and are added a second time unless the caller clears them.
void Lexer::restart()
{
    m_cur = startCursor();
    // Directives were reported on the first pass: read them again silently.
    m_skipDirectives = true;
    delete m_snapshot;
    m_snapshot = nullptr;
    m_recordComments = true;
}

Lexer::State Lexer::state() const
{
    return m_cur.state;
}

// Replaces only the resumable part; the position and the current token stay as they are.
void Lexer::setState(const State &state)
{
    m_cur.state = state;
}

// The slice as written in the source, with escapes not processed.
VStringView Lexer::tokenText() const
{
    return view(m_cur.tokenStart, m_cur.tokenEnd);
}

VStringView Lexer::view(const char16_t *from, const char16_t *to) const
{
    return VStringView(from, vsizetype(to - from));
}

// Copies a cooked text out of the scratch buffer, which may then be reused at once.
VStringView Lexer::keep(const std::u16string &text)
{
    if (m_engine && m_mode == LexMode::WholeCode)
        return m_engine->newStringRef(text.data(), vsizetype(text.size()));
    // Two slots take turns, so a view survives one more call and is overwritten by the second:
    // calls write slots 0, 1, 0 and so on.
    std::u16string &slot = m_kept[m_keptIndex];
    m_keptIndex ^= 1;
    slot = text;
    return VStringView(slot.data(), vsizetype(slot.size()));
}

// Returns Tok_Error so that a scanner can end with this call. Callers set tokenEnd first, since it
// decides where scanning resumes.
int Lexer::error(Error code, const VString &message)
{
    m_cur.errorCode = code;
    m_cur.errorMessage = message;
    // An end left over from an earlier token lies before the start and is pulled up to it.
    if (m_cur.tokenEnd < m_cur.tokenStart)
        m_cur.tokenEnd = m_cur.tokenStart;
    m_cur.pos = m_cur.tokenEnd;
    return Tok_Error;
}

void Lexer::recordComment(const char16_t *textStart, const char16_t *textEnd, int line, int column)
{
    if (!m_engine || !m_recordComments || m_mode != LexMode::WholeCode)
        return;
    m_engine->addComment(SourceLocation(vuint32(textStart - m_begin), vuint32(textEnd - textStart),
                                        vuint32(line), vuint32(column)));
}

// There is one snapshot, owned by the lexer and reused: a second save replaces the first, so
// lookaheads cannot nest.
Lexer::Snapshot *Lexer::saveSnapshot()
{
    if (!m_snapshot)
        m_snapshot = new Snapshot;
    Snapshot &s = *m_snapshot;
    s.cursor = m_cur;
    // Finds the kept buffer a view points into, or -1 for views elsewhere, such as slices of the
    // source. The end is included so that an empty view there is still found.
    auto keptIndexOf = [this](VStringView v) {
        const char16_t *d = v.utf16();
        for (int i = 0; i < 2; ++i) {
            if (d && d >= m_kept[i].data() && d <= m_kept[i].data() + m_kept[i].size())
                return i;
        }
        return -1;
    };
    s.spellKept = keptIndexOf(m_cur.tokenSpell);
    s.rawKept = keptIndexOf(m_cur.rawString);
    for (int i = 0; i < 2; ++i) {
        if (s.spellKept == i || s.rawKept == i)
            s.kept[i] = m_kept[i];
    }
    if (s.spellKept >= 0)
        s.spellOffset = m_cur.tokenSpell.utf16() - m_kept[s.spellKept].data();
    if (s.rawKept >= 0)
        s.rawOffset = m_cur.rawString.utf16() - m_kept[s.rawKept].data();
    s.keptIndex = m_keptIndex;
    // Text read from here on will be lexed again after the restore, and its comments would
    // otherwise be recorded twice.
    m_recordComments = false;
    return m_snapshot;
}

// Does nothing without a snapshot. The snapshot is not used up, so the same point can be restored
// again.
void Lexer::restoreSnapshot()
{
    if (!m_snapshot)
        return;
    const Snapshot &s = *m_snapshot;
    m_cur = s.cursor;
    for (int i = 0; i < 2; ++i) {
        if (s.spellKept == i || s.rawKept == i)
            m_kept[i] = s.kept[i];
    }
    m_keptIndex = s.keptIndex;
    // The restored cursor still holds the old addresses, and a buffer's storage may have moved
    // since. Only the length is taken from the old view; the pointer is rebuilt once the buffers
    // are filled.
    if (s.spellKept >= 0)
        m_cur.tokenSpell =
            VStringView(m_kept[s.spellKept].data() + s.spellOffset, s.cursor.tokenSpell.size());
    if (s.rawKept >= 0)
        m_cur.rawString =
            VStringView(m_kept[s.rawKept].data() + s.rawOffset, s.cursor.rawString.size());
    m_recordComments = true;
}

// Follows an import statement so that its digits are read as version parts. In "import Foo 2.15"
// the name, the numbers and the dot all keep the state on; a semicolon ends it.
void Lexer::updateImportState(int kind)
{
    if (kind == Tok_Import) {
        m_cur.state.importState = ImportStart;
        return;
    }
    if (m_cur.state.importState == ImportNone)
        return;
    switch (kind) {
    case Tok_Identifier:
    case Tok_Dot:
    case Tok_StringLiteral:
    case Tok_VersionNumber:
        return;
    default:
        // Relies on the numbering of the keyword kinds. Other keywords keep the state on, while
        // "as" ends it, so a digit after it starts an ordinary number.
        if (kind >= Tok_Break && kind <= Tok_On && kind != Tok_As)
            return;
        m_cur.state.importState = ImportNone;
    }
}

int Lexer::scanContinuation()
{
    // The text starts inside a construct that the previous line left open.
    const vuint8 open = m_cur.state.open;
    // Cleared before scanning; finishBlockComment() sets it again when this text ends without
    // closing the comment either.
    m_cur.state.open = OpenNone;
    m_cur.tokenStart = m_cur.pos;
    m_cur.tokenLine = m_cur.line;
    m_cur.tokenColumn = int(m_cur.pos - m_cur.lineStart) + 1;
    switch (open) {
    case OpenComment:
        return finishBlockComment(m_cur.pos, true);
    case OpenSingleString:
        return scanString(u'\'', true);
    case OpenDoubleString:
        return scanString(u'"', true);
    default:
        return scanTemplate(true, false);
    }
}

// Returns a token kind, or -1 when the comment was skipped and scanning goes on at m_cur.pos.
int Lexer::finishBlockComment(const char16_t *start, bool continuation)
{
    // `start` is the "/*" (or the start of the text for a continuation).
    const char16_t *p = continuation ? start : start + 2;
    const char16_t *textStart = p;
    // Taken before the loop, because newLine() moves the line count and the line start.
    const int line = m_cur.line;
    const int column = int(textStart - m_cur.lineStart) + 1;
    while (p < m_end) {
        const char16_t c = *p;
        if (c == u'*' && p + 1 < m_end && p[1] == u'/') {
            if (m_mode == LexMode::LineByLine) {
                m_cur.tokenStart = start;
                m_cur.tokenEnd = p + 2;
                m_cur.pos = m_cur.tokenEnd;
                return Tok_Comment;
            }
            recordComment(textStart, p, line, column);
            m_cur.pos = p + 2;
            return -1;
        }
        // A line end inside a comment counts as one before the next token, as JavaScript's
        // automatic semicolons require.
        if (c == u'\n') {
            newLine(p + 1);
            m_cur.newlineBefore = true;
        } else if (isLineSeparator(c)) {
            m_cur.newlineBefore = true;
        } else if (c == u'\r') {
            // CR LF is one line end: p steps onto the LF, and the new line starts after it.
            if (p + 1 < m_end && p[1] == u'\n')
                ++p;
            newLine(p + 1);
            m_cur.newlineBefore = true;
        }
        ++p;
    }
    // The text ran out before the closing marker, so the token reaches to the end. Line by line
    // this is no error: the state notes the open comment and scanContinuation() resumes it in the
    // next text.
    m_cur.tokenStart = start;
    m_cur.tokenEnd = m_end;
    if (m_mode == LexMode::LineByLine) {
        m_cur.state.open = OpenComment;
        m_cur.pos = m_end;
        return Tok_PartialComment;
    }
    return error(Error::UnclosedComment, msg("Unclosed comment at end of file"));
}

// Skips blanks and comments, then chooses a scanner by the first unit. It may return RescanToken,
// on which lex() calls it again.
__attribute__((always_inline)) inline int Lexer::scanToken()
{
    if (V_UNLIKELY(m_cur.directivesPending)) {
        // A result of zero or more is a finished token; a negative one means that scanning goes on
        // below.
        const int k = skipDirectives();
        if (k >= 0)
            return k;
    }
    const char16_t *p = m_cur.pos;
    const char16_t *const end = m_end;
    for (;;) {
        // The end is recognised by its address, so a zero unit inside the text is not taken for
        // it.
        if (V_UNLIKELY(p == end)) {
            m_cur.pos = p;
            m_cur.tokenStart = m_cur.tokenEnd = p;
            m_cur.tokenLine = m_cur.line;
            m_cur.tokenColumn = int(p - m_cur.lineStart) + 1;
            return Tok_EndOfInput;
        }
        const char16_t c = *p;
        if (V_LIKELY(c < 128)) {
            // One table lookup sends a unit that starts a token straight out of the loop; blanks,
            // line ends and the slash need the tests below.
            const vuint8 cls = charTable.c[c];
            if (V_LIKELY(!(cls & CC_Skip)))
                break;
            if (cls & CC_Space) {
                ++p;
                continue;
            }
            if (c == u'\n') {
                ++p;
                newLine(p);
                m_cur.newlineBefore = true;
                // An import statement ends with its line, so digits on the next one are ordinary
                // numbers.
                m_cur.state.importState = ImportNone;
                // Indentation: mostly spaces, four compared at a time while
                // four units are left; then one at a time (the zero at the
                // end stops the loop).
                while (end - p >= 4) {
                    vuint64 w;
                    // memcpy() allows the read at an address not aligned for 64 bits. All four
                    // units of the pattern are equal, so byte order does not matter.
                    std::memcpy(&w, p, sizeof w);
                    if (w != 0x0020002000200020ull)
                        break;
                    p += 4;
                }
                while (*p == u' ' || *p == u'\t')
                    ++p;
                continue;
            }
            if (c == u'\r') {
                ++p;
                if (p < end && *p == u'\n')
                    ++p;
                newLine(p);
                m_cur.newlineBefore = true;
                m_cur.state.importState = ImportNone;
                continue;
            }
            // A slash: a comment, or a token.
            if (p + 1 < end && p[1] == u'/') {
                const char16_t *q = p + 2;
                // Stops before the line end, which the main loop then counts.
                while (q < end && !isLineTerminator(*q) && !isLineSeparator(*q))
                    ++q;
                if (m_mode == LexMode::LineByLine)
                    return commentToken(p, q);
                // The 3 is one for counting columns from 1 and two for the slashes: the text of
                // "//x" at a line start has column 3.
                recordComment(p + 2, q, m_cur.line, int(p - m_cur.lineStart) + 3);
                p = q;
                continue;
            }
            if (p + 1 < end && p[1] == u'*') {
                // Set before the comment is read, since line ends inside it would shift both
                // values.
                m_cur.tokenLine = m_cur.line;
                m_cur.tokenColumn = int(p - m_cur.lineStart) + 1;
                const int k = finishBlockComment(p, false);
                if (k >= 0)
                    return k;
                p = m_cur.pos;
                continue;
            }
            break;
        }
        if (isLineSeparator(c)) {
            ++p;
            m_cur.newlineBefore = true;
            continue;
        }
        if (!isUnicodeSpace(c))
            break;
        ++p;
    }
    // The scanners called below start from m_cur.pos, not from the local pointer.
    m_cur.pos = p;
    m_cur.tokenStart = p;
    m_cur.tokenLine = m_cur.line;
    m_cur.tokenColumn = int(p - m_cur.lineStart) + 1;
    const char16_t c = *p;

    if (c < 128) {
        const vuint8 cls = charTable.c[c];
        if (cls & CC_IdStart) {
            // The zero at the end is no identifier part.
            const char16_t *q = p + 1;
            while (*q < 128 && (charTable.c[*q] & CC_IdPart))
                ++q;
            // An escape or a non-ASCII unit sends the whole name to the slower scanner: "café"
            // stops at the é and is read again from the c, where m_cur.pos still stands.
            if (V_UNLIKELY(*q == u'\\' || *q >= 128))
                return scanIdentifier(false);
            m_cur.tokenEnd = q;
            m_cur.pos = q;
            m_cur.tokenSpell = VStringView(p, vsizetype(q - p));
            return KeywordsPrivate::classifyKeyword(p, int(q - p), m_zelMode);
        }
        if (cls & CC_Digit) {
            if (m_zelMode && m_cur.state.importState != ImportNone)
                return scanVersionNumber();
            return scanNumber(c);
        }
        // Zero means the unit is not a complete token by itself; no token here has that kind, as
        // zero is the end of input.
        if (const int single = singleTable.kind[c]) {
            m_cur.tokenEnd = p + 1;
            m_cur.pos = p + 1;
            return single;
        }
        switch (c) {
        case u'"':
        case u'\'':
            return scanString(c, false);
        case u'`':
            return scanTemplate(false, false);
        case u'\\':
            return scanIdentifier(true);
        default:
            return scanPunctuator(c);
        }
    }
    // A high surrogate is half a character and cannot be judged alone, so the identifier scanner
    // gets it.
    if (c >= 0xD800 && c <= 0xDBFF) {
        return scanIdentifier(false);
    }
    if (isIdentifierStartCp(c))
        return scanIdentifier(false);
    m_cur.tokenEnd = p + 1;
    return error(Error::IllegalCharacter, msg("Illegal character"));
}

// Token fields are cleared once here, and the scanners then fill in what their token needs.
int Lexer::lex()
{
    m_cur.newlineBefore = false;
    m_cur.tokenSpell = VStringView();
    m_cur.rawString = VStringView();
    int kind;
    if (V_UNLIKELY(m_cur.state.open != OpenNone)) {
        // The text continues a construct left open; once the text is used up
        // the construct stays open for the next text.
        if (m_cur.pos == m_end) {
            m_cur.tokenStart = m_cur.tokenEnd = m_cur.pos;
            m_cur.tokenLine = m_cur.line;
            m_cur.tokenColumn = int(m_cur.pos - m_cur.lineStart) + 1;
            kind = Tok_EndOfInput;
        } else {
            kind = scanContinuation();
        }
    } else {
        kind = scanToken();
        // Another round follows a skipped HTML-like comment. newlineBefore is not cleared in
        // between, so a line end before the comment still counts for the next token.
        while (V_UNLIKELY(kind == RescanToken))
            kind = scanToken();
    }
    m_cur.tokenKind = kind;
    // The state keeps the last real token: a line that ends inside a comment
    // or literal stays recognisable after the end of the text is reached.
    if (kind != Tok_EndOfInput)
        m_cur.state.tokenKind = kind;
    // Runs after the scan, so a token is read under the state its predecessors left.
    if (m_zelMode && (kind == Tok_Import || m_cur.state.importState != ImportNone))
        updateImportState(kind);
    return kind;
}

int Lexer::commentToken(const char16_t *start, const char16_t *end)
{
    m_cur.tokenStart = start;
    m_cur.tokenEnd = end;
    m_cur.tokenLine = m_cur.line;
    m_cur.tokenColumn = int(start - m_cur.lineStart) + 1;
    m_cur.pos = end;
    return Tok_Comment;
}

bool Lexer::firstOnLine(const char16_t *p) const
{
    for (const char16_t *q = m_cur.lineStart; q < p; ++q) {
        if (*q == u' ' || *q == u'\t')
            continue;
        // A block comment closed on the line.
        if (*q != u'/' || q + 1 >= p || q[1] != u'*')
            return false;
        const char16_t *close = q + 2;
        while (close + 1 < p && !(close[0] == u'*' && close[1] == u'/'))
            ++close;
        if (close + 1 >= p)
            return false;
        // Lands on the closing slash, and the loop's increment steps past it.
        q = close + 1;
    }
    return true;
}

int Lexer::skipHtmlComment(int markerLength)
{
    // "<!--" anywhere, or "-->" first on a line: a comment to the line end.
    const char16_t *const p = m_cur.pos;
    const char16_t *q = p + markerLength;
    while (q < m_end && !isLineTerminator(*q) && !isLineSeparator(*q))
        ++q;
    // A token of its own, as a line comment is read line by line.
    if (m_mode == LexMode::LineByLine)
        return commentToken(p, q);
    // The column is that of the first unit after the marker: 5 for "<!--" at a line start.
    recordComment(p + markerLength, q, m_cur.line, int(p - m_cur.lineStart) + 1 + markerLength);
    m_cur.pos = q;
    return RescanToken;
}

// Takes the longest operator that fits, so longer spellings are tested before their prefixes. Most
// cases only set kind and len, and the end of the method moves the position.
int Lexer::scanPunctuator(char16_t c)
{
    const char16_t *p = m_cur.pos;
    const char16_t *const end = m_end;
    // Gives zero past the end, which matches no operator, so lookahead needs no bounds checks of
    // its own.
    auto at = [&](int i) -> char16_t { return p + i < end ? p[i] : u'\0'; };
    int kind;
    int len = 1;
    switch (c) {
    case u'{':
        if (!m_cur.state.templateBraces.empty())
            ++m_cur.state.templateBraces.back();
        kind = Tok_LBrace;
        break;
    case u'}':
        if (!m_cur.state.templateBraces.empty()) {
            // The last counter holds the braces opened inside the innermost substitution. In `${
            // {a} }` the inner pair takes it to 1 and back to 0, and the next "}" resumes the
            // template text.
            if (m_cur.state.templateBraces.back() == 0)
                return scanTemplate(false, true);
            --m_cur.state.templateBraces.back();
        }
        kind = Tok_RBrace;
        break;
    case u'(':
        kind = Tok_LParen;
        break;
    case u')':
        kind = Tok_RParen;
        break;
    case u'[':
        kind = Tok_LBracket;
        break;
    case u']':
        kind = Tok_RBracket;
        break;
    case u';':
        kind = Tok_Semicolon;
        break;
    case u',':
        kind = Tok_Comma;
        break;
    case u':':
        kind = Tok_Colon;
        break;
    case u'~':
        kind = Tok_Tilde;
        break;
    case u'@':
        kind = Tok_At;
        break;
    case u'?':
        // "?." before a digit is not optional chaining: "a?.5:1" gives "?" and then the number .5.
        if (at(1) == u'?') {
            if (at(2) == u'=') {
                kind = Tok_CoalesceEq;
                len = 3;
            } else {
                kind = Tok_Coalesce;
                len = 2;
            }
        } else if (at(1) == u'.' && !asciiIs(at(2), CC_Digit)) {
            kind = Tok_OptionalDot;
            len = 2;
        } else {
            kind = Tok_Question;
        }
        break;
    case u'.':
        // Two dots form no token of their own; ".." comes out as Tok_Dot twice.
        if (at(1) == u'.' && at(2) == u'.') {
            kind = Tok_Ellipsis;
            len = 3;
        } else if (asciiIs(at(1), CC_Digit) &&
                   !(m_zelMode && m_cur.state.importState != ImportNone)) {
            // Not reached inside a document's import, where the dot must stay a separate token
            // between version parts.
            return scanNumber(c);
        } else {
            kind = Tok_Dot;
        }
        break;
    case u'=':
        if (at(1) == u'=') {
            if (at(2) == u'=') {
                kind = Tok_EqEqEq;
                len = 3;
            } else {
                kind = Tok_EqEq;
                len = 2;
            }
        } else if (at(1) == u'>') {
            kind = Tok_Arrow;
            len = 2;
        } else {
            kind = Tok_Eq;
        }
        break;
    case u'!':
        if (at(1) == u'=') {
            if (at(2) == u'=') {
                kind = Tok_NotEqEq;
                len = 3;
            } else {
                kind = Tok_NotEq;
                len = 2;
            }
        } else {
            kind = Tok_Not;
        }
        break;
    case u'<':
        // Tested ahead of the operators. With HTML comments off, "a<!--b" reads as "<", "!" and
        // "--".
        if (V_UNLIKELY(m_htmlComments) && at(1) == u'!' && at(2) == u'-' && at(3) == u'-')
            return skipHtmlComment(4);
        if (at(1) == u'<') {
            if (at(2) == u'=') {
                kind = Tok_ShlEq;
                len = 3;
            } else {
                kind = Tok_Shl;
                len = 2;
            }
        } else if (at(1) == u'=') {
            kind = Tok_Le;
            len = 2;
        } else {
            kind = Tok_Lt;
        }
        break;
    case u'>':
        if (at(1) == u'>') {
            if (at(2) == u'>') {
                if (at(3) == u'=') {
                    kind = Tok_UShrEq;
                    len = 4;
                } else {
                    kind = Tok_UShr;
                    len = 3;
                }
            } else if (at(2) == u'=') {
                kind = Tok_ShrEq;
                len = 3;
            } else {
                kind = Tok_Shr;
                len = 2;
            }
        } else if (at(1) == u'=') {
            kind = Tok_Ge;
            len = 2;
        } else {
            kind = Tok_Gt;
        }
        break;
    case u'&':
        if (at(1) == u'&') {
            if (at(2) == u'=') {
                kind = Tok_AndAndEq;
                len = 3;
            } else {
                kind = Tok_AndAnd;
                len = 2;
            }
        } else if (at(1) == u'=') {
            kind = Tok_AndEq;
            len = 2;
        } else {
            kind = Tok_And;
        }
        break;
    case u'|':
        if (at(1) == u'|') {
            if (at(2) == u'=') {
                kind = Tok_OrOrEq;
                len = 3;
            } else {
                kind = Tok_OrOr;
                len = 2;
            }
        } else if (at(1) == u'=') {
            kind = Tok_OrEq;
            len = 2;
        } else {
            kind = Tok_Or;
        }
        break;
    case u'+':
        if (at(1) == u'+') {
            kind = Tok_PlusPlus;
            len = 2;
        } else if (at(1) == u'=') {
            kind = Tok_PlusEq;
            len = 2;
        } else {
            kind = Tok_Plus;
        }
        break;
    case u'-':
        // Elsewhere on a line the same units are operators: "x-->0" is "--" followed by ">".
        if (V_UNLIKELY(m_htmlComments) && at(1) == u'-' && at(2) == u'>' &&
            (m_cur.newlineBefore || (m_mode == LexMode::LineByLine && firstOnLine(p))))
            return skipHtmlComment(3);
        if (at(1) == u'-') {
            kind = Tok_MinusMinus;
            len = 2;
        } else if (at(1) == u'=') {
            kind = Tok_MinusEq;
            len = 2;
        } else {
            kind = Tok_Minus;
        }
        break;
    case u'*':
        if (at(1) == u'*') {
            if (at(2) == u'=') {
                kind = Tok_StarStarEq;
                len = 3;
            } else {
                kind = Tok_StarStar;
                len = 2;
            }
        } else if (at(1) == u'=') {
            kind = Tok_StarEq;
            len = 2;
        } else {
            kind = Tok_Star;
        }
        break;
    case u'/':
        // A slash that opens no comment is read as an operator here, never as the start of a
        // regular expression.
        if (at(1) == u'=') {
            kind = Tok_DivideEq;
            len = 2;
        } else {
            kind = Tok_Divide;
        }
        break;
    case u'%':
        if (at(1) == u'=') {
            kind = Tok_RemainderEq;
            len = 2;
        } else {
            kind = Tok_Remainder;
        }
        break;
    case u'^':
        if (at(1) == u'=') {
            kind = Tok_XorEq;
            len = 2;
        } else {
            kind = Tok_Xor;
        }
        break;
    case u'#': {
        // A private name: "#" directly followed by an identifier.
        const char16_t n = at(1);
        // Units from 128 up are let through, and scanIdentifier() decides about them. A "#" at the
        // end of the text is an error, since at() gives zero.
        if (!((n < 128 && (charTable.c[n] & CC_IdStart)) || n == u'\\' || n >= 128)) {
            m_cur.tokenEnd = p + 1;
            return error(Error::IllegalCharacter, msg("Illegal character"));
        }
        // Only the position moves past the "#"; tokenStart stays on it, so the token covers the
        // whole private name.
        m_cur.pos = p + 1;
        const int k = scanIdentifier(n == u'\\');
        if (k == Tok_Error)
            return k;
        // A spelling that begins at tokenStart already includes the "#".
        if (m_cur.tokenSpell.utf16() != m_cur.tokenStart) {
            // The name had escapes: its cooked text gets the "#" in front.
            m_scratch2.assign(1, u'#');
            m_scratch2.append(m_cur.tokenSpell.utf16(), size_t(m_cur.tokenSpell.size()));
            m_cur.tokenSpell = keep(m_scratch2);
        }
        // The kind found for the bare name is dropped, so "#if" is a private name too.
        return Tok_PrivateName;
    }
    default:
        m_cur.tokenEnd = p + 1;
        return error(Error::IllegalCharacter, msg("Illegal character"));
    }
    // Shared end of the plain operators; cases that call another scanner have returned before
    // this.
    m_cur.tokenEnd = p + len;
    m_cur.pos = m_cur.tokenEnd;
    return kind;
}

} // namespace VZelJS
