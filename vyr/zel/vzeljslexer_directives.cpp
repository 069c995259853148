// Legacy directives at the top of JavaScript files (.pragma, .import).

#include "vyr/zel/vzeljsdirectives.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljslexer_p.h"

namespace VZelJS {

using namespace Grammar;
using namespace LexerPrivate;

// Reads the head of a JavaScript file up to its first real token and passes the legacy directives
// found there to the engine's receiver. skipDirectives walks over white space, comments and an
// interpreter line, and hands the cursor to scanOneDirective at each dot. The two share m_cur.pos:
// it is stored before the call and read back after a directive was accepted. A directive is
// checked to the end of its line before the receiver hears of it, so a malformed one yields an
// error token and no call. Text that is no directive stays unread for the ordinary scanner.
int Lexer::skipDirectives()
{
    // Before the first token of a JavaScript file: white space, comments,
    // an interpreter line and legacy directives. Returns -1 when it stopped
    // at the first token, else the kind of an error token.
    m_cur.directivesPending = false;
    const char16_t *p = m_cur.pos;
    const char16_t *const end = m_end;
    while (p < end) {
        const char16_t c = *p;
        if (c == u' ' || c == u'\t' || c == 0x0B || c == 0x0C ||
            (c >= 0x80 && (isUnicodeSpace(c) || isLineSeparator(c)))) {
            ++p;
        } else if (c == u'\n' || c == u'\r') {
            ++p;
            if (c == u'\r' && p < end && *p == u'\n')
                ++p;
            // CR LF was taken as one terminator above, so the line count goes up once for the
            // pair.
            newLine(p);
            m_cur.newlineBefore = true;
        } else if (c == u'/' && p + 1 < end && p[1] == u'/') {
            const char16_t *q = p + 2;
            while (q < end && !isLineTerminator(*q))
                ++q;
            // The column is that of the comment's text: the offset of the slash, plus one because
            // columns start at 1, plus two for the marker. A comment at the start of a line is
            // recorded at column 3.
            recordComment(p + 2, q, m_cur.line, int(p - m_cur.lineStart) + 3);
            p = q;
        } else if (c == u'/' && p + 1 < end && p[1] == u'*') {
            // finishBlockComment may end in an error token, so the token's position is set to the
            // opening slash first. It moves m_cur.pos itself, which is why p is reloaded
            // afterwards.
            m_cur.tokenLine = m_cur.line;
            m_cur.tokenColumn = int(p - m_cur.lineStart) + 1;
            const int k = finishBlockComment(p, false);
            if (k >= 0)
                return k;
            p = m_cur.pos;
        } else if (c == u'#' && p == m_begin && p + 1 < end && p[1] == u'!') {
            // An interpreter line: a comment with a one-character marker.
            const char16_t *q = p + 1;
            while (q < end && !isLineTerminator(*q))
                ++q;
            recordComment(p + 1, q, m_cur.line, 2);
            p = q;
        } else if (c == u'.') {
            m_cur.pos = p;
            const int r = scanOneDirective();
            if (r < 0)
                return Tok_Error;
            // A dot that starts no directive, as in ".5", ends the head. p still points at the
            // dot, so the number is scanned whole later.
            if (r > 0)
                break;
            p = m_cur.pos;
        } else {
            break;
        }
    }
    m_cur.pos = p;
    return -1;
}

void Lexer::skipLineSpaces(const char16_t *&p) const
{
    // Line terminators are not skipped, which keeps a directive on one line. Neither are spaces
    // beyond ASCII, so one of those inside a directive makes it malformed.
    while (p < m_end && (*p == u' ' || *p == u'\t' || *p == 0x0B || *p == 0x0C))
        ++p;
}

// Legacy directives at the top of a JavaScript file:
//   .pragma library
//   .import "file.js" as Qualifier
//   .import Dotted.Uri [major[.minor]] as Qualifier
// Returns 0 when a directive was read (m_cur.pos after it), 1 when the text at
// m_cur.pos is no directive, -1 on a malformed directive (an error token).
int Lexer::scanOneDirective()
{
    const char16_t *p = m_cur.pos;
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
    const int line = m_cur.line;
    const int column = int(p - m_cur.lineStart) + 1;
    const char16_t *q = p + 1;
    const bool isPragma = word(q, "pragma");
    if (!isPragma && !word(q, "import"))
        return 1;

    // The error token runs from the dot to the end of the line, wherever in the line the mistake
    // was found.
    auto fail = [&](const char16_t *at) {
        m_cur.tokenStart = p;
        m_cur.tokenLine = line;
        m_cur.tokenColumn = column;
        const char16_t *e = at;
        while (e < end && !isLineTerminator(*e))
            ++e;
        m_cur.tokenEnd = e;
        error(Error::IllegalDirective, msg("Syntax error in directive"));
        m_cur.directivesPending = false;
        return -1;
    };
    // After the directive come at most one semicolon and a line comment; anything else, even a
    // block comment, makes it malformed. The terminator is left for skipDirectives, which counts
    // the line.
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
            recordComment(r + 2, c, m_cur.line, int(r - m_cur.lineStart) + 3);
            r = c;
        }
        return r >= end || isLineTerminator(*r);
    };

    // Without a receiver the directives are still parsed in full, so a restarted pass stops at the
    // same places and finds the same errors.
    Directives *receiver = m_engine && !m_skipDirectives ? m_engine->directives() : nullptr;
    if (isPragma) {
        skipLineSpaces(q);
        const VString name = identifier(q);
        if (name != VString::fromUtf8("library") || !finishLine(q))
            return fail(q);
        if (receiver)
            receiver->pragmaLibrary();
        m_cur.pos = q;
        return 0;
    }

    skipLineSpaces(q);
    if (q < end && (*q == u'"' || *q == u'\'')) {
        const char16_t quote = *q;
        const char16_t *s = ++q;
        // The file name is taken literally: a backslash is an ordinary character here and cannot
        // hide the closing quote.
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
        m_cur.pos = q;
        return 0;
    }
    const char16_t *uriStart = q;
    if (identifier(q).isEmpty())
        return fail(q);
    // A dot belongs to the URI only when a name follows. In "A. as B" it is left over, and the
    // test for "as" then fails.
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
        // The version stays text, so "1.10" and "1.1" remain different. It is empty when the
        // directive names none: ".import A.B 2.1 as C" reports "A.B", "2.1" and "C", ".import A.B
        // as C" an empty version.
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
    m_cur.pos = q;
    return 0;
}

} // namespace VZelJS
