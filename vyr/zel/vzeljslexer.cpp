#include "vyr/zel/vzeljslexer.h"

#include "vyr/core/vchar.h"
#include "vyr/zel/vzeljsdirectives.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljskeywords_p.h"

#include <charconv>
#include <cmath>

namespace VZelJS {

using namespace Grammar;

namespace {

// Classes of the ASCII characters, for the lexer's fast paths.
enum : vuint8 {
    CC_Space = 0x01,
    CC_IdStart = 0x02,
    CC_IdPart = 0x04,
    CC_Digit = 0x08,
    CC_Hex = 0x10,
    CC_Skip = 0x20, // may start white space, a line end or a comment
};

struct CharTable
{
    vuint8 c[128] = {};
    constexpr CharTable()
    {
        c[int('\t')] = c[0x0B] = c[0x0C] = c[int(' ')] = CC_Space | CC_Skip;
        c[int('\n')] = c[int('\r')] = c[int('/')] = CC_Skip;
        for (int i = 'a'; i <= 'z'; ++i)
            c[i] = CC_IdStart | CC_IdPart;
        for (int i = 'A'; i <= 'Z'; ++i)
            c[i] = CC_IdStart | CC_IdPart;
        for (int i = 'a'; i <= 'f'; ++i)
            c[i] |= CC_Hex;
        for (int i = 'A'; i <= 'F'; ++i)
            c[i] |= CC_Hex;
        for (int i = '0'; i <= '9'; ++i)
            c[i] = CC_IdPart | CC_Digit | CC_Hex;
        c[int('$')] = c[int('_')] = CC_IdStart | CC_IdPart;
    }
};

constexpr CharTable charTable;

// Kinds of the punctuators that are always one character long (0: other).
struct SingleTable
{
    vuint8 kind[128] = {};
    constexpr SingleTable()
    {
        kind[int('(')] = Tok_LParen;
        kind[int(')')] = Tok_RParen;
        kind[int('[')] = Tok_LBracket;
        kind[int(']')] = Tok_RBracket;
        kind[int(';')] = Tok_Semicolon;
        kind[int(',')] = Tok_Comma;
        kind[int(':')] = Tok_Colon;
        kind[int('~')] = Tok_Tilde;
        kind[int('@')] = Tok_At;
    }
};

constexpr SingleTable singleTable;

inline bool asciiIs(char16_t c, vuint8 cls)
{
    return c < 128 && (charTable.c[c] & cls);
}

inline int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

inline bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

// ECMAScript white space beyond ASCII: U+00A0, U+FEFF and the space separators.
bool isUnicodeSpace(char16_t c)
{
    switch (c) {
    case 0x00A0:
    case 0xFEFF:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0x2028: // line and paragraph separators: white space that ends no line
    case 0x2029:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Identifier characters beyond ASCII (Unicode ID_Start / ID_Continue by
// general category).
bool isIdentifierStartCp(char32_t c)
{
    if (c < 128)
        return asciiIs(char16_t(c), CC_IdStart);
    switch (VChar::category(c)) {
    case VChar::Letter_Uppercase:
    case VChar::Letter_Lowercase:
    case VChar::Letter_Titlecase:
    case VChar::Letter_Modifier:
    case VChar::Letter_Other:
    case VChar::Number_Letter:
        return true;
    default:
        return false;
    }
}

bool isIdentifierPartCp(char32_t c)
{
    if (c < 128)
        return asciiIs(char16_t(c), CC_IdPart);
    if (c == 0x200C || c == 0x200D)
        return true;
    switch (VChar::category(c)) {
    case VChar::Letter_Uppercase:
    case VChar::Letter_Lowercase:
    case VChar::Letter_Titlecase:
    case VChar::Letter_Modifier:
    case VChar::Letter_Other:
    case VChar::Number_Letter:
    case VChar::Mark_NonSpacing:
    case VChar::Mark_SpacingCombining:
    case VChar::Number_DecimalDigit:
    case VChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

void appendCodePoint(std::u16string &out, char32_t c)
{
    if (c > 0xFFFF) {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(char16_t(c));
    }
}

VString msg(const char *text)
{
    return VString::fromUtf8(text);
}

} // namespace

struct Lexer::Snapshot
{
    const char16_t *pos;
    const char16_t *lineStart;
    int line;
    int tokenKind;
    const char16_t *tokenStart;
    const char16_t *tokenEnd;
    int tokenLine;
    int tokenColumn;
    double tokenValue;
    VStringView tokenSpell;
    VStringView rawString;
    bool newlineBefore;
    bool directivesPending;
    State state;
    Error errorCode;
    VString errorMessage;
    std::u16string kept[2];
    int keptIndex;
    int spellKept = -1; // which kept buffer tokenSpell views, or -1
    int rawKept = -1;
    vsizetype spellOffset = 0;
    vsizetype rawOffset = 0;
};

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

Lexer::Lexer(Engine *engine, LexMode mode) : m_engine(engine), m_mode(mode)
{
    if (m_engine)
        m_engine->setLexer(this);
}

Lexer::~Lexer()
{
    delete m_snapshot;
    if (m_engine && m_engine->lexer() == this)
        m_engine->setLexer(nullptr);
}

void Lexer::setCode(const VString &code, int firstLine, bool zelMode, CodeContinuation continuation)
{
    if (m_engine && m_mode == LexMode::WholeCode)
        m_engine->setCode(code);
    m_code = code;
    m_firstLine = firstLine;
    m_begin = reinterpret_cast<const char16_t *>(m_code.utf16());
    if (!m_begin)
        m_begin = u"";
    m_end = m_begin + m_code.size();
    m_pos = m_begin;
    m_lineStart = m_begin;
    m_line = firstLine;
    m_zelMode = zelMode;
    m_tokenKind = Tok_None;
    m_tokenStart = m_tokenEnd = m_begin;
    m_tokenLine = firstLine;
    m_tokenColumn = 1;
    m_tokenValue = 0;
    m_tokenSpell = VStringView();
    m_rawString = VStringView();
    m_regExpPattern = VStringView();
    m_regExpFlags = 0;
    m_newlineBefore = false;
    m_errorCode = Error::NoError;
    m_errorMessage = VString();
    if (continuation == CodeContinuation::Reset)
        m_state = State();
    m_directivesPending = m_engine && m_mode == LexMode::WholeCode && !zelMode;
    m_skipDirectives = false;
    delete m_snapshot;
    m_snapshot = nullptr;
    m_recordComments = true;
}

void Lexer::restart()
{
    m_pos = m_begin;
    m_lineStart = m_begin;
    m_line = m_firstLine;
    m_tokenKind = Tok_None;
    m_tokenStart = m_tokenEnd = m_begin;
    m_tokenLine = m_firstLine;
    m_tokenColumn = 1;
    m_newlineBefore = false;
    m_errorCode = Error::NoError;
    m_errorMessage = VString();
    m_state = State();
    // Directives were reported on the first pass: read them again silently.
    m_directivesPending = m_engine && m_mode == LexMode::WholeCode && !m_zelMode;
    m_skipDirectives = true;
    delete m_snapshot;
    m_snapshot = nullptr;
    m_recordComments = true;
}

Lexer::State Lexer::state() const
{
    return m_state;
}

void Lexer::setState(const State &state)
{
    m_state = state;
}

VStringView Lexer::tokenText() const
{
    return view(m_tokenStart, m_tokenEnd);
}

VStringView Lexer::view(const char16_t *from, const char16_t *to) const
{
    return VStringView(from, vsizetype(to - from));
}

VStringView Lexer::keep(const std::u16string &text)
{
    if (m_engine && m_mode == LexMode::WholeCode)
        return m_engine->newStringRef(text.data(), vsizetype(text.size()));
    std::u16string &slot = m_kept[m_keptIndex];
    m_keptIndex ^= 1;
    slot = text;
    return VStringView(slot.data(), vsizetype(slot.size()));
}

int Lexer::error(Error code, const VString &message)
{
    m_errorCode = code;
    m_errorMessage = message;
    if (m_tokenEnd < m_tokenStart)
        m_tokenEnd = m_tokenStart;
    m_pos = m_tokenEnd;
    return Tok_Error;
}

void Lexer::recordComment(const char16_t *textStart, const char16_t *textEnd, int line, int column)
{
    if (!m_engine || !m_recordComments || m_mode != LexMode::WholeCode)
        return;
    m_engine->addComment(SourceLocation(vuint32(textStart - m_begin), vuint32(textEnd - textStart),
                                        vuint32(line), vuint32(column)));
}

Lexer::Snapshot *Lexer::saveSnapshot()
{
    if (!m_snapshot)
        m_snapshot = new Snapshot;
    Snapshot &s = *m_snapshot;
    s.pos = m_pos;
    s.lineStart = m_lineStart;
    s.line = m_line;
    s.tokenKind = m_tokenKind;
    s.tokenStart = m_tokenStart;
    s.tokenEnd = m_tokenEnd;
    s.tokenLine = m_tokenLine;
    s.tokenColumn = m_tokenColumn;
    s.tokenValue = m_tokenValue;
    s.tokenSpell = m_tokenSpell;
    s.rawString = m_rawString;
    s.newlineBefore = m_newlineBefore;
    s.directivesPending = m_directivesPending;
    s.state = m_state;
    s.errorCode = m_errorCode;
    if (m_errorCode != Error::NoError)
        s.errorMessage = m_errorMessage;
    // Cooked texts of the current token without an engine live in m_kept:
    // keep a copy of the buffers its views point into.
    auto keptIndexOf = [this](VStringView v) {
        const char16_t *d = v.utf16();
        for (int i = 0; i < 2; ++i) {
            if (d && d >= m_kept[i].data() && d <= m_kept[i].data() + m_kept[i].size())
                return i;
        }
        return -1;
    };
    s.spellKept = keptIndexOf(m_tokenSpell);
    s.rawKept = keptIndexOf(m_rawString);
    for (int i = 0; i < 2; ++i) {
        if (s.spellKept == i || s.rawKept == i)
            s.kept[i] = m_kept[i];
    }
    if (s.spellKept >= 0)
        s.spellOffset = m_tokenSpell.utf16() - m_kept[s.spellKept].data();
    if (s.rawKept >= 0)
        s.rawOffset = m_rawString.utf16() - m_kept[s.rawKept].data();
    s.keptIndex = m_keptIndex;
    m_recordComments = false;
    return m_snapshot;
}

void Lexer::restoreSnapshot()
{
    if (!m_snapshot)
        return;
    const Snapshot &s = *m_snapshot;
    m_pos = s.pos;
    m_lineStart = s.lineStart;
    m_line = s.line;
    m_tokenKind = s.tokenKind;
    m_tokenStart = s.tokenStart;
    m_tokenEnd = s.tokenEnd;
    m_tokenLine = s.tokenLine;
    m_tokenColumn = s.tokenColumn;
    m_tokenValue = s.tokenValue;
    m_newlineBefore = s.newlineBefore;
    m_directivesPending = s.directivesPending;
    m_state = s.state;
    m_errorCode = s.errorCode;
    if (m_errorCode != Error::NoError)
        m_errorMessage = s.errorMessage;
    for (int i = 0; i < 2; ++i) {
        if (s.spellKept == i || s.rawKept == i)
            m_kept[i] = s.kept[i];
    }
    m_keptIndex = s.keptIndex;
    m_tokenSpell = s.spellKept >= 0
            ? VStringView(m_kept[s.spellKept].data() + s.spellOffset, s.tokenSpell.size())
            : s.tokenSpell;
    m_rawString = s.rawKept >= 0
            ? VStringView(m_kept[s.rawKept].data() + s.rawOffset, s.rawString.size())
            : s.rawString;
    m_recordComments = true;
}

void Lexer::updateImportState(int kind)
{
    if (kind == Tok_Import) {
        m_state.importState = ImportStart;
        return;
    }
    if (m_state.importState == ImportNone)
        return;
    switch (kind) {
    case Tok_Identifier:
    case Tok_Dot:
    case Tok_StringLiteral:
    case Tok_VersionNumber:
        return;
    default:
        if (kind >= Tok_Break && kind <= Tok_On && kind != Tok_As)
            return;
        m_state.importState = ImportNone;
    }
}

int Lexer::scanContinuation()
{
    // The text starts inside a construct that the previous line left open.
    const vuint8 open = m_state.open;
    m_state.open = OpenNone;
    m_tokenStart = m_pos;
    m_tokenLine = m_line;
    m_tokenColumn = int(m_pos - m_lineStart) + 1;
    switch (open) {
    case OpenComment:
        return finishBlockComment(m_pos, true);
    case OpenSingleString:
        return scanString(u'\'', true);
    case OpenDoubleString:
        return scanString(u'"', true);
    default:
        return scanTemplate(true, false);
    }
}

int Lexer::finishBlockComment(const char16_t *start, bool continuation)
{
    // `start` is the "/*" (or the start of the text for a continuation).
    const char16_t *p = continuation ? start : start + 2;
    const char16_t *textStart = p;
    const int line = m_line;
    const int column = int(textStart - m_lineStart) + 1;
    while (p < m_end) {
        const char16_t c = *p;
        if (c == u'*' && p + 1 < m_end && p[1] == u'/') {
            if (m_mode == LexMode::LineByLine) {
                m_tokenStart = start;
                m_tokenEnd = p + 2;
                m_pos = m_tokenEnd;
                return Tok_Comment;
            }
            recordComment(textStart, p, line, column);
            m_pos = p + 2;
            return -1;
        }
        if (c == u'\n') {
            newLine(p + 1);
            m_newlineBefore = true;
        } else if (c == u'\r') {
            if (p + 1 < m_end && p[1] == u'\n')
                ++p;
            newLine(p + 1);
            m_newlineBefore = true;
        }
        ++p;
    }
    m_tokenStart = start;
    m_tokenEnd = m_end;
    if (m_mode == LexMode::LineByLine) {
        m_state.open = OpenComment;
        m_pos = m_end;
        return Tok_PartialComment;
    }
    return error(Error::UnclosedComment, msg("Unclosed comment at end of file"));
}

int Lexer::skipDirectives()
{
    // Before the first token of a JavaScript file: white space, comments,
    // an interpreter line and legacy directives. Returns -1 when it stopped
    // at the first token, else the kind of an error token.
    m_directivesPending = false;
    const char16_t *p = m_pos;
    const char16_t *const end = m_end;
    while (p < end) {
        const char16_t c = *p;
        if (c == u' ' || c == u'\t' || c == 0x0B || c == 0x0C || (c >= 0x80 && isUnicodeSpace(c))) {
            ++p;
        } else if (c == u'\n' || c == u'\r') {
            ++p;
            if (c == u'\r' && p < end && *p == u'\n')
                ++p;
            newLine(p);
            m_newlineBefore = true;
        } else if (c == u'/' && p + 1 < end && p[1] == u'/') {
            const char16_t *q = p + 2;
            while (q < end && !isLineTerminator(*q))
                ++q;
            recordComment(p + 2, q, m_line, int(p - m_lineStart) + 3);
            p = q;
        } else if (c == u'/' && p + 1 < end && p[1] == u'*') {
            m_tokenLine = m_line;
            m_tokenColumn = int(p - m_lineStart) + 1;
            const int k = finishBlockComment(p, false);
            if (k >= 0)
                return k;
            p = m_pos;
        } else if (c == u'#' && p == m_begin && p + 1 < end && p[1] == u'!') {
            // An interpreter line: a comment with a one-character marker.
            const char16_t *q = p + 1;
            while (q < end && !isLineTerminator(*q))
                ++q;
            recordComment(p + 1, q, m_line, 2);
            p = q;
        } else if (c == u'.') {
            m_pos = p;
            const int r = scanOneDirective();
            if (r < 0)
                return Tok_Error;
            if (r > 0)
                break;
            p = m_pos;
        } else {
            break;
        }
    }
    m_pos = p;
    return -1;
}

__attribute__((always_inline)) inline int Lexer::scanToken()
{
    if (V_UNLIKELY(m_directivesPending)) {
        const int k = skipDirectives();
        if (k >= 0)
            return k;
    }
    const char16_t *p = m_pos;
    const char16_t *const end = m_end;
    for (;;) {
        if (V_UNLIKELY(p == end)) {
            m_pos = p;
            m_tokenStart = m_tokenEnd = p;
            m_tokenLine = m_line;
            m_tokenColumn = int(p - m_lineStart) + 1;
            return Tok_EndOfInput;
        }
        const char16_t c = *p;
        if (V_LIKELY(c < 128)) {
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
                m_newlineBefore = true;
                m_state.importState = ImportNone;
                // Indentation.
                while (p < end && (*p == u' ' || *p == u'\t'))
                    ++p;
                continue;
            }
            if (c == u'\r') {
                ++p;
                if (p < end && *p == u'\n')
                    ++p;
                newLine(p);
                m_newlineBefore = true;
                m_state.importState = ImportNone;
                continue;
            }
            // A slash: a comment, or a token.
            if (p + 1 < end && p[1] == u'/') {
                const char16_t *q = p + 2;
                while (q < end && !isLineTerminator(*q))
                    ++q;
                if (m_mode == LexMode::LineByLine) {
                    m_tokenStart = p;
                    m_tokenEnd = q;
                    m_tokenLine = m_line;
                    m_tokenColumn = int(p - m_lineStart) + 1;
                    m_pos = q;
                    return Tok_Comment;
                }
                recordComment(p + 2, q, m_line, int(p - m_lineStart) + 3);
                p = q;
                continue;
            }
            if (p + 1 < end && p[1] == u'*') {
                m_tokenLine = m_line;
                m_tokenColumn = int(p - m_lineStart) + 1;
                const int k = finishBlockComment(p, false);
                if (k >= 0)
                    return k;
                p = m_pos;
                continue;
            }
            break;
        }
        if (!isUnicodeSpace(c))
            break;
        ++p;
    }

    m_pos = p;
    m_tokenStart = p;
    m_tokenLine = m_line;
    m_tokenColumn = int(p - m_lineStart) + 1;
    const char16_t c = *p;

    if (c < 128) {
        const vuint8 cls = charTable.c[c];
        if (cls & CC_IdStart) {
            const char16_t *q = p + 1;
            while (q < end && *q < 128 && (charTable.c[*q] & CC_IdPart))
                ++q;
            if (V_UNLIKELY(q < end && (*q == u'\\' || *q >= 128)))
                return scanIdentifier(false);
            m_tokenEnd = q;
            m_pos = q;
            m_tokenSpell = VStringView(p, vsizetype(q - p));
            return KeywordsPrivate::classifyKeyword(p, int(q - p), m_zelMode);
        }
        if (cls & CC_Digit) {
            if (m_zelMode && m_state.importState != ImportNone)
                return scanVersionNumber();
            return scanNumber(c);
        }
        if (const int single = singleTable.kind[c]) {
            m_tokenEnd = p + 1;
            m_pos = p + 1;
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
    if (c >= 0xD800 && c <= 0xDBFF) {
        return scanIdentifier(false);
    }
    if (isIdentifierStartCp(c))
        return scanIdentifier(false);
    m_tokenEnd = p + 1;
    return error(Error::IllegalCharacter, msg("Illegal character"));
}

int Lexer::lex()
{
    m_newlineBefore = false;
    m_tokenSpell = VStringView();
    m_rawString = VStringView();
    int kind;
    if (V_UNLIKELY(m_state.open != OpenNone)) {
        // The text continues a construct left open; once the text is used up
        // the construct stays open for the next text.
        if (m_pos == m_end) {
            m_tokenStart = m_tokenEnd = m_pos;
            m_tokenLine = m_line;
            m_tokenColumn = int(m_pos - m_lineStart) + 1;
            kind = Tok_EndOfInput;
        } else {
            kind = scanContinuation();
        }
    } else {
        kind = scanToken();
    }
    m_tokenKind = kind;
    // The state keeps the last real token: a line that ends inside a comment
    // or literal stays recognisable after the end of the text is reached.
    if (kind != Tok_EndOfInput)
        m_state.tokenKind = kind;
    if (m_zelMode)
        updateImportState(kind);
    return kind;
}

int Lexer::scanPunctuator(char16_t c)
{
    const char16_t *p = m_pos;
    const char16_t *const end = m_end;
    auto at = [&](int i) -> char16_t { return p + i < end ? p[i] : u'\0'; };
    int kind;
    int len = 1;
    switch (c) {
    case u'{':
        if (!m_state.templateBraces.empty())
            ++m_state.templateBraces.back();
        kind = Tok_LBrace;
        break;
    case u'}':
        if (!m_state.templateBraces.empty()) {
            if (m_state.templateBraces.back() == 0)
                return scanTemplate(false, true);
            --m_state.templateBraces.back();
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
        if (at(1) == u'.' && at(2) == u'.') {
            kind = Tok_Ellipsis;
            len = 3;
        } else if (asciiIs(at(1), CC_Digit) && !(m_zelMode && m_state.importState != ImportNone)) {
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
    case u'#':
        m_tokenEnd = p + 1;
        return error(Error::IllegalCharacter, msg("Private names are not supported"));
    default:
        m_tokenEnd = p + 1;
        return error(Error::IllegalCharacter, msg("Illegal character"));
    }
    m_tokenEnd = p + len;
    m_pos = m_tokenEnd;
    return kind;
}

int Lexer::readUnicodeEscape(const char16_t *&p) const
{
    // `p` is just after "\u". Returns the code point or -1.
    if (p < m_end && *p == u'{') {
        const char16_t *q = p + 1;
        vuint32 value = 0;
        int digits = 0;
        while (q < m_end && *q != u'}') {
            const int h = hexValue(*q);
            if (h < 0)
                return -1;
            value = value * 16 + vuint32(h);
            if (value > 0x10FFFF)
                return -1;
            ++digits;
            ++q;
        }
        if (q == m_end || digits == 0)
            return -1;
        p = q + 1;
        return int(value);
    }
    if (m_end - p < 4)
        return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(p[i]);
        if (h < 0)
            return -1;
        value = value * 16 + h;
    }
    p += 4;
    return value;
}

int Lexer::scanIdentifier(bool startsWithEscape)
{
    // Slow path: escapes or characters beyond ASCII.
    const char16_t *p = m_pos;
    const char16_t *const end = m_end;
    std::u16string &name = m_scratch;
    name.clear();
    bool escaped = false;
    bool first = true;
    V_UNUSED(startsWithEscape);
    while (p < end) {
        char32_t cp;
        const char16_t *next = p;
        bool viaEscape = false;
        const char16_t c = *p;
        if (c == u'\\') {
            if (p + 1 >= end || p[1] != u'u') {
                m_tokenEnd = p + 1;
                return error(Error::IllegalUnicodeEscapeSequence,
                             msg("Illegal unicode escape sequence"));
            }
            next = p + 2;
            const int v = readUnicodeEscape(next);
            if (v < 0) {
                m_tokenEnd = next;
                return error(Error::IllegalUnicodeEscapeSequence,
                             msg("Illegal unicode escape sequence"));
            }
            cp = char32_t(v);
            viaEscape = true;
        } else if (c >= 0xD800 && c <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            next = p + 2;
        } else {
            cp = c;
            next = p + 1;
        }
        const bool ok = first ? isIdentifierStartCp(cp) : isIdentifierPartCp(cp);
        if (!ok) {
            if (viaEscape || first) {
                m_tokenEnd = next;
                return error(Error::IllegalIdentifier, msg("Illegal character in identifier"));
            }
            break;
        }
        escaped |= viaEscape;
        appendCodePoint(name, cp);
        first = false;
        p = next;
    }
    m_tokenEnd = p;
    m_pos = p;
    if (!escaped) {
        m_tokenSpell = view(m_tokenStart, p);
        return classify(m_tokenStart, int(p - m_tokenStart), m_zelMode);
    }
    const int kind = classify(name.data(), int(name.size()), m_zelMode);
    if (kind != Tok_Identifier)
        return error(Error::EscapedKeyword, msg("Keywords cannot contain escape sequences"));
    m_tokenSpell = keep(name);
    return Tok_Identifier;
}

int Lexer::scanVersionNumber()
{
    const char16_t *p = m_pos;
    double value = 0;
    while (p < m_end && asciiIs(*p, CC_Digit)) {
        value = value * 10 + (*p - u'0');
        ++p;
    }
    m_tokenEnd = p;
    m_pos = p;
    m_tokenValue = value;
    return Tok_VersionNumber;
}

int Lexer::scanNumber(char16_t first)
{
    const char16_t *p = m_pos;
    const char16_t *const end = m_end;
    auto finish = [&](const char16_t *q, double value) -> int {
        m_tokenEnd = q;
        if (q < end) {
            const char16_t n = *q;
            if (n == u'n' || n == u'_') {
                m_tokenEnd = q + 1;
                return error(Error::UnsupportedNumber,
                             msg(n == u'n' ? "BigInt literals are not supported"
                                           : "Numeric separators are not supported"));
            }
            if (asciiIs(n, CC_IdPart) || n == u'\\' || (n >= 128 && isIdentifierStartCp(n))) {
                m_tokenEnd = q + 1;
                return error(Error::IllegalNumber,
                             msg("Identifier cannot start immediately after a numeric literal"));
            }
        }
        m_pos = q;
        m_tokenValue = value;
        return Tok_NumericLiteral;
    };

    if (first == u'0' && p + 1 < end) {
        const char16_t x = p[1] | 0x20;
        int base = 0;
        Error err = Error::IllegalHexNumber;
        const char *text = "Illegal hexadecimal number";
        if (x == u'x') {
            base = 16;
        } else if (x == u'o') {
            base = 8;
            err = Error::IllegalOctalNumber;
            text = "Illegal octal number";
        } else if (x == u'b') {
            base = 2;
            err = Error::IllegalBinaryNumber;
            text = "Illegal binary number";
        }
        if (base) {
            const char16_t *q = p + 2;
            double value = 0;
            while (q < end) {
                const int h = hexValue(*q);
                if (h < 0 || h >= base)
                    break;
                value = value * base + h;
                ++q;
            }
            if (q == p + 2) {
                m_tokenEnd = q;
                return error(err, msg(text));
            }
            return finish(q, value);
        }
        if (asciiIs(p[1], CC_Digit)) {
            // Legacy octal (all digits below 8), otherwise a decimal with a leading zero.
            const char16_t *q = p + 1;
            bool octal = true;
            while (q < end && asciiIs(*q, CC_Digit)) {
                if (*q >= u'8')
                    octal = false;
                ++q;
            }
            if (octal) {
                double value = 0;
                for (const char16_t *d = p + 1; d < q; ++d)
                    value = value * 8 + (*d - u'0');
                return finish(q, value);
            }
        }
    }

    // Decimal literal: digits [. digits] [e [+-] digits], or . digits ...
    const char16_t *q = p;
    vuint64 intValue = 0;
    int digits = 0;
    while (q < end && asciiIs(*q, CC_Digit)) {
        intValue = intValue * 10 + vuint64(*q - u'0');
        ++digits;
        ++q;
    }
    bool simple = true;
    if (q < end && *q == u'.') {
        simple = false;
        ++q;
        while (q < end && asciiIs(*q, CC_Digit))
            ++q;
    }
    if (q < end && (*q | 0x20) == u'e') {
        const char16_t *e = q + 1;
        if (e < end && (*e == u'+' || *e == u'-'))
            ++e;
        if (e >= end || !asciiIs(*e, CC_Digit)) {
            m_tokenEnd = e < end ? e + 1 : e;
            return error(Error::IllegalExponentIndicator,
                         msg("Illegal syntax for exponential number"));
        }
        while (e < end && asciiIs(*e, CC_Digit))
            ++e;
        q = e;
        simple = false;
    }
    if (simple && digits <= 15)
        return finish(q, double(intValue));

    // from_chars takes no leading '.': such a literal gets a "0" before it.
    const size_t len = size_t(q - p);
    const size_t zero = *p == u'.' ? 1 : 0;
    char buffer[64];
    std::string big;
    char *text = buffer;
    if (len + zero > sizeof(buffer)) {
        big.assign(len + zero, '0');
        text = big.data();
    }
    text[0] = '0';
    for (size_t i = 0; i < len; ++i)
        text[zero + i] = char(p[i]);
    double value = 0;
    const auto r = std::from_chars(text, text + zero + len, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero.
        const std::string copy(text, zero + len);
        value = std::strtod(copy.c_str(), nullptr);
    }
    return finish(q, value);
}

bool Lexer::readEscape(const char16_t *&p, std::u16string &out, bool inTemplate, bool &bad)
{
    // `p` points after the backslash. Appends the cooked character(s) and
    // advances `p`. Returns true when the escape was a line continuation.
    if (p >= m_end)
        return false;
    const char16_t c = *p;
    switch (c) {
    case u'n':
        out.push_back(u'\n');
        ++p;
        return false;
    case u't':
        out.push_back(u'\t');
        ++p;
        return false;
    case u'r':
        out.push_back(u'\r');
        ++p;
        return false;
    case u'b':
        out.push_back(u'\b');
        ++p;
        return false;
    case u'f':
        out.push_back(u'\f');
        ++p;
        return false;
    case u'v':
        out.push_back(u'\v');
        ++p;
        return false;
    case u'\r':
        ++p;
        if (p < m_end && *p == u'\n')
            ++p;
        return true;
    case u'\n':
    case 0x2028:
    case 0x2029:
        ++p;
        return true;
    case u'x': {
        if (m_end - p >= 3 && hexValue(p[1]) >= 0 && hexValue(p[2]) >= 0) {
            out.push_back(char16_t(hexValue(p[1]) * 16 + hexValue(p[2])));
            p += 3;
        } else {
            bad = true;
            ++p;
        }
        return false;
    }
    case u'u': {
        const char16_t *q = p + 1;
        const int v = readUnicodeEscape(q);
        if (v < 0) {
            bad = true;
            ++p;
        } else {
            appendCodePoint(out, char32_t(v));
            p = q;
        }
        return false;
    }
    default:
        break;
    }
    if (c >= u'0' && c <= u'7') {
        if (c == u'0' && !(p + 1 < m_end && asciiIs(p[1], CC_Digit))) {
            out.push_back(u'\0');
            ++p;
            return false;
        }
        if (inTemplate) {
            bad = true;
            ++p;
            return false;
        }
        // Legacy octal escape: up to three digits, at most 255.
        int value = 0;
        int n = 0;
        while (p < m_end && n < 3 && *p >= u'0' && *p <= u'7' && value * 8 + (*p - u'0') <= 255) {
            value = value * 8 + (*p - u'0');
            ++p;
            ++n;
        }
        out.push_back(char16_t(value));
        return false;
    }
    if (inTemplate && (c == u'8' || c == u'9')) {
        bad = true;
        ++p;
        return false;
    }
    out.push_back(c);
    ++p;
    return false;
}

int Lexer::scanString(char16_t quote, bool continuation)
{
    const char16_t *p = continuation ? m_pos : m_pos + 1;
    const char16_t *const end = m_end;
    const char16_t *const contentStart = p;
    bool escaped = false;
    bool rawLineEnd = false;
    while (p < end) {
        const char16_t c = *p;
        if (c == quote)
            break;
        if (c == u'\\') {
            escaped = true;
            ++p;
            if (p == end)
                break;
            if (*p == u'\r') {
                if (p + 1 < end && p[1] == u'\n')
                    ++p;
                newLine(p + 1);
            } else if (*p == u'\n') {
                newLine(p + 1);
            }
            ++p;
            continue;
        }
        if (c == u'\n') {
            rawLineEnd = true;
            newLine(p + 1);
        } else if (c == u'\r') {
            rawLineEnd = true;
            if (p + 1 < end && p[1] == u'\n')
                ++p;
            newLine(p + 1);
        }
        ++p;
    }
    if (p >= end) {
        m_tokenEnd = end;
        if (m_mode == LexMode::LineByLine) {
            m_pos = end;
            m_state.open = quote == u'\'' ? OpenSingleString : OpenDoubleString;
            return quote == u'\'' ? Tok_PartialSingleQuoteString : Tok_PartialDoubleQuoteString;
        }
        return error(Error::UnclosedStringLiteral, msg("Unclosed string at end of file"));
    }
    m_tokenEnd = p + 1;
    m_pos = m_tokenEnd;
    if (!escaped) {
        m_tokenSpell = view(contentStart, p);
    } else {
        std::u16string &out = m_scratch;
        out.clear();
        bool bad = false;
        const char16_t *q = contentStart;
        while (q < p) {
            if (*q == u'\\') {
                ++q;
                readEscape(q, out, false, bad);
            } else {
                out.push_back(*q++);
            }
        }
        if (bad)
            return error(Error::IllegalEscapeSequence, msg("Illegal escape sequence"));
        m_tokenSpell = keep(out);
    }
    return rawLineEnd ? Tok_MultiLineStringLiteral : Tok_StringLiteral;
}

int Lexer::scanTemplate(bool continuation, bool startsWithBrace)
{
    // A chunk starts at a backtick, at the "}" that closes a substitution,
    // or (line continuation) at the start of the text.
    const char16_t *p = continuation ? m_pos : m_pos + 1;
    const char16_t *const end = m_end;
    const char16_t *const contentStart = p;
    if (!continuation && !startsWithBrace)
        m_state.templateBraces.push_back(0);
    bool escaped = false;
    bool crSeen = false;
    int kind = -1;
    const char16_t *contentEnd = nullptr;
    while (p < end) {
        const char16_t c = *p;
        if (c == u'`') {
            contentEnd = p;
            ++p;
            if (!m_state.templateBraces.empty())
                m_state.templateBraces.pop_back();
            kind = startsWithBrace ? Tok_TemplateTail : Tok_NoSubstitutionTemplate;
            break;
        }
        if (c == u'$' && p + 1 < end && p[1] == u'{') {
            contentEnd = p;
            p += 2;
            kind = startsWithBrace ? Tok_TemplateMiddle : Tok_TemplateHead;
            break;
        }
        if (c == u'\\') {
            escaped = true;
            ++p;
            if (p == end)
                break;
            if (*p == u'\r') {
                crSeen = true;
                if (p + 1 < end && p[1] == u'\n')
                    ++p;
                newLine(p + 1);
            } else if (*p == u'\n') {
                newLine(p + 1);
            }
            ++p;
            continue;
        }
        if (c == u'\n') {
            newLine(p + 1);
        } else if (c == u'\r') {
            crSeen = true;
            if (p + 1 < end && p[1] == u'\n')
                ++p;
            newLine(p + 1);
        }
        ++p;
    }
    if (kind < 0) {
        m_tokenEnd = end;
        m_pos = end;
        if (m_mode == LexMode::LineByLine) {
            m_state.open = OpenTemplate;
            return startsWithBrace ? Tok_PartialTemplateMiddle : Tok_PartialTemplateHead;
        }
        return error(Error::UnclosedTemplateLiteral,
                     msg("Unclosed template literal at end of file"));
    }
    m_tokenEnd = p;
    m_pos = p;

    // Raw value: as written, with CR LF and CR read as LF.
    if (!crSeen) {
        m_rawString = view(contentStart, contentEnd);
    } else {
        std::u16string &raw = m_scratch2;
        raw.clear();
        for (const char16_t *q = contentStart; q < contentEnd; ++q) {
            if (*q == u'\r') {
                raw.push_back(u'\n');
                if (q + 1 < contentEnd && q[1] == u'\n')
                    ++q;
            } else {
                raw.push_back(*q);
            }
        }
        m_rawString = keep(raw);
    }
    // Cooked value: escapes processed (an invalid escape gives an empty value).
    if (!escaped) {
        m_tokenSpell = m_rawString;
    } else {
        std::u16string &out = m_scratch;
        out.clear();
        bool bad = false;
        for (const char16_t *q = contentStart; q < contentEnd;) {
            if (*q == u'\\') {
                ++q;
                readEscape(q, out, true, bad);
            } else if (*q == u'\r') {
                out.push_back(u'\n');
                ++q;
                if (q < contentEnd && *q == u'\n')
                    ++q;
            } else {
                out.push_back(*q++);
            }
        }
        if (bad)
            out.clear();
        m_tokenSpell = keep(out);
    }
    return kind;
}

void Lexer::skipLineSpaces(const char16_t *&p) const
{
    while (p < m_end && (*p == u' ' || *p == u'\t' || *p == 0x0B || *p == 0x0C))
        ++p;
}

// Legacy directives at the top of a JavaScript file:
//   .pragma library
//   .import "file.js" as Qualifier
//   .import Dotted.Uri [major[.minor]] as Qualifier
// Returns 0 when a directive was read (m_pos after it), 1 when the text at
// m_pos is no directive, -1 on a malformed directive (an error token).
int Lexer::scanOneDirective()
{
    const char16_t *p = m_pos;
    const char16_t *const end = m_end;
    auto word = [&](const char16_t *&q, const char *w) {
        const char16_t *r = q;
        for (; *w; ++w, ++r) {
            if (r >= end || *r != char16_t(*w))
                return false;
        }
        if (r < end && asciiIs(*r, CC_IdPart))
            return false;
        q = r;
        return true;
    };
    auto identifier = [&](const char16_t *&q) -> VString {
        const char16_t *s = q;
        if (q >= end || !asciiIs(*q, CC_IdStart))
            return VString();
        while (q < end && asciiIs(*q, CC_IdPart))
            ++q;
        return VString::fromUtf16(s, vsizetype(q - s));
    };
    const int line = m_line;
    const int column = int(p - m_lineStart) + 1;
    const char16_t *q = p + 1;
    const bool isPragma = word(q, "pragma");
    if (!isPragma && !word(q, "import"))
        return 1;

    auto fail = [&](const char16_t *at) {
        m_tokenStart = p;
        m_tokenLine = line;
        m_tokenColumn = column;
        const char16_t *e = at;
        while (e < end && !isLineTerminator(*e))
            ++e;
        m_tokenEnd = e;
        error(Error::IllegalDirective, msg("Syntax error in directive"));
        m_directivesPending = false;
        return -1;
    };
    auto finishLine = [&](const char16_t *&r) {
        skipLineSpaces(r);
        if (r < end && *r == u';') {
            ++r;
            skipLineSpaces(r);
        }
        if (r + 1 < end && r[0] == u'/' && r[1] == u'/') {
            const char16_t *c = r + 2;
            while (c < end && !isLineTerminator(*c))
                ++c;
            recordComment(r + 2, c, m_line, int(r - m_lineStart) + 3);
            r = c;
        }
        return r >= end || isLineTerminator(*r);
    };

    Directives *receiver = m_engine && !m_skipDirectives ? m_engine->directives() : nullptr;
    if (isPragma) {
        skipLineSpaces(q);
        const VString name = identifier(q);
        if (name != VString::fromUtf8("library") || !finishLine(q))
            return fail(q);
        if (receiver)
            receiver->pragmaLibrary();
        m_pos = q;
        return 0;
    }

    skipLineSpaces(q);
    if (q < end && (*q == u'"' || *q == u'\'')) {
        const char16_t quote = *q;
        const char16_t *s = ++q;
        while (q < end && *q != quote && !isLineTerminator(*q))
            ++q;
        if (q >= end || *q != quote)
            return fail(q);
        const VString file = VString::fromUtf16(s, vsizetype(q - s));
        ++q;
        skipLineSpaces(q);
        if (!word(q, "as"))
            return fail(q);
        skipLineSpaces(q);
        const VString qualifier = identifier(q);
        if (qualifier.isEmpty() || !finishLine(q))
            return fail(q);
        if (receiver)
            receiver->importFile(file, qualifier, line, column);
        m_pos = q;
        return 0;
    }
    const char16_t *uriStart = q;
    if (identifier(q).isEmpty())
        return fail(q);
    while (q + 1 < end && *q == u'.' && asciiIs(q[1], CC_IdStart)) {
        ++q;
        identifier(q);
    }
    const VString uri = VString::fromUtf16(uriStart, vsizetype(q - uriStart));
    skipLineSpaces(q);
    VString version;
    if (q < end && asciiIs(*q, CC_Digit)) {
        const char16_t *v = q;
        while (q < end && asciiIs(*q, CC_Digit))
            ++q;
        if (q + 1 < end && *q == u'.' && asciiIs(q[1], CC_Digit)) {
            ++q;
            while (q < end && asciiIs(*q, CC_Digit))
                ++q;
        }
        version = VString::fromUtf16(v, vsizetype(q - v));
        skipLineSpaces(q);
    }
    if (!word(q, "as"))
        return fail(q);
    skipLineSpaces(q);
    const VString qualifier = identifier(q);
    if (qualifier.isEmpty() || !finishLine(q))
        return fail(q);
    if (receiver)
        receiver->importModule(uri, version, qualifier, line, column);
    m_pos = q;
    return 0;
}

bool Lexer::scanRegExp(RegExpBodyPrefix prefix)
{
    V_UNUSED(prefix);
    // Rescan from the slash of the current token.
    const char16_t *const start = m_tokenStart;
    const char16_t *const end = m_end;
    if (start >= end || *start != u'/')
        return false;
    const char16_t *p = start + 1;
    bool inClass = false;
    for (;;) {
        if (p >= end || isLineTerminator(*p)) {
            m_errorCode = Error::UnclosedRegExp;
            m_errorMessage = msg("Unterminated regular expression literal");
            return false;
        }
        const char16_t c = *p;
        if (c == u'\\') {
            ++p;
            if (p < end && !isLineTerminator(*p))
                ++p;
            continue;
        }
        if (c == u'[')
            inClass = true;
        else if (c == u']')
            inClass = false;
        else if (c == u'/' && !inClass)
            break;
        ++p;
    }
    const char16_t *bodyEnd = p;
    ++p;
    unsigned flags = 0;
    while (p < end &&
           (asciiIs(*p, CC_IdPart) || *p == u'\\' || (*p >= 128 && isIdentifierPartCp(*p)))) {
        unsigned bit = 0;
        switch (*p) {
        case u'g':
            bit = RegExp_Global;
            break;
        case u'i':
            bit = RegExp_IgnoreCase;
            break;
        case u'm':
            bit = RegExp_Multiline;
            break;
        case u'u':
            bit = RegExp_Unicode;
            break;
        case u'y':
            bit = RegExp_Sticky;
            break;
        case u's':
            bit = RegExp_DotAll;
            break;
        case u'd':
            bit = RegExp_HasIndices;
            break;
        case u'v':
            bit = RegExp_UnicodeSets;
            break;
        default:
            break;
        }
        if (bit == 0 || (flags & bit)) {
            m_errorCode = Error::IllegalRegExpFlag;
            m_errorMessage = bit == 0 ? msg("Invalid regular expression flag")
                                      : msg("Repeated regular expression flag");
            return false;
        }
        flags |= bit;
        ++p;
    }
    m_regExpPattern = view(start + 1, bodyEnd);
    m_regExpFlags = flags;
    m_tokenEnd = p;
    m_pos = p;
    return true;
}

} // namespace VZelJS
