// The lexer's literals: names with escapes, numbers, versions, strings,
// templates and regular expressions.

#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljslexer_p.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include <unicode/uchar.h>

namespace VZelJS {

using namespace Grammar;
using namespace LexerPrivate;

// Turns the text of names, numbers, strings, templates and regular expressions into tokens with
// their values. The scanners for new tokens start at m_cur.pos, run ahead with a local pointer and
// write the end, the position and the value back to m_cur; scanRegExp instead goes back to the
// start of a token already read. Strings and templates are passed over once to find their end and
// count lines, and again through readEscape if they hold a backslash. Names and strings share
// readUnicodeEscape. A value is a view of the source where the text can stand as written,
// otherwise it is built in a scratch string and handed to keep().
bool LexerPrivate::isUnicodeIdStart(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_ID_START);
}

// ID_CONTINUE adds digits, combining marks and the underscore to the start characters. It does not
// contain "$" or the zero-width joiners, so this function answers false for them.
bool LexerPrivate::isUnicodeIdContinue(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_ID_CONTINUE);
}

// On failure p is left where it was, so callers can still place the error or step on by
// themselves.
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

// Expects m_cur.pos and m_cur.tokenStart at the first character of the name: the decoded name is
// built from the one, the plain spelling is cut from the other. The name is decoded from its
// start, one code point at a time, until a character that cannot belong to it.
int Lexer::scanIdentifier(bool startsWithEscape)
{
    // Slow path: escapes or characters beyond ASCII.
    const char16_t *p = m_cur.pos;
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
                m_cur.tokenEnd = p + 1;
                return error(Error::IllegalUnicodeEscapeSequence,
                             msg("Illegal unicode escape sequence"));
            }
            next = p + 2;
            const int v = readUnicodeEscape(next);
            if (v < 0) {
                m_cur.tokenEnd = next;
                return error(Error::IllegalUnicodeEscapeSequence,
                             msg("Illegal unicode escape sequence"));
            }
            cp = char32_t(v);
            viaEscape = true;
        } else if (c >= 0xD800 && c <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            // Joins a surrogate pair: D835 DC00 gives 0x10000 + (0x35 << 10) + 0 = 0x1D400.
            // Surrogates written as two escapes are not joined; each is tested as a character of
            // its own.
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            next = p + 2;
        } else {
            cp = c;
            next = p + 1;
        }
        const bool ok = first ? isIdentifierStartCp(cp) : isIdentifierPartCp(cp);
        if (!ok) {
            // A plain character that does not fit simply ends the name, like the "+" after a
            // letter. An escape that decodes to such a character is an error, as is a bad first
            // character, because no name would be left to return.
            if (viaEscape || first) {
                m_cur.tokenEnd = next;
                return error(Error::IllegalIdentifier, msg("Illegal character in identifier"));
            }
            break;
        }
        escaped |= viaEscape;
        appendCodePoint(name, cp);
        first = false;
        p = next;
    }
    m_cur.tokenEnd = p;
    m_cur.pos = p;
    if (!escaped) {
        m_cur.tokenSpell = view(m_cur.tokenStart, p);
        return classify(m_cur.tokenStart, int(p - m_cur.tokenStart), m_zelMode);
    }
    const int kind = classify(name.data(), int(name.size()), m_zelMode);
    if (kind != Tok_Identifier)
        return error(Error::EscapedKeyword, msg("Keywords cannot contain escape sequences"));
    m_cur.tokenSpell = keep(name);
    return Tok_Identifier;
}

// Reads a single run of digits and stops at a dot, so in "2.10" the parts are 2 and 10, not a
// decimal fraction. The caller must have seen a digit: without one the token would be empty and
// the position would not move.
int Lexer::scanVersionNumber()
{
    const char16_t *p = m_cur.pos;
    double value = 0;
    while (p < m_end && asciiIs(*p, CC_Digit)) {
        value = value * 10 + (*p - u'0');
        ++p;
    }
    m_cur.tokenEnd = p;
    m_cur.pos = p;
    m_cur.tokenValue = value;
    return Tok_VersionNumber;
}

// m_cur.pos stands on the first character, which is also passed as first. Prefixed numbers and
// legacy octals are settled first; whatever remains, including ".5", is read as decimal.
int Lexer::scanNumber(char16_t first)
{
    // Numeric literals with separators ("1_000": one "_" between two digits)
    // and BigInt literals ("10n", "0xffn": integers with an "n" suffix; the
    // value is the nearest double, the exact digits are the token's text).
    const char16_t *p = m_cur.pos;
    const char16_t *const end = m_end;
    // Common end of the number forms, which also checks what follows. The scanning loops just stop
    // at a character they cannot use, so a misplaced "_" in "1__0", the suffix in "1.5n" and the
    // letter in "3px" are all reported here.
    auto finish = [&](const char16_t *q, double value, bool allowBigInt) -> int {
        if (allowBigInt && q < end && *q == u'n')
            ++q;
        m_cur.tokenEnd = q;
        if (q < end) {
            const char16_t n = *q;
            if (n == u'_') {
                m_cur.tokenEnd = q + 1;
                return error(Error::IllegalNumber, msg("Invalid numeric separator"));
            }
            if (n == u'n') {
                m_cur.tokenEnd = q + 1;
                return error(Error::IllegalNumber, msg("Invalid BigInt literal"));
            }
            if (asciiIs(n, CC_IdPart) || n == u'\\' || (n >= 128 && isIdentifierStartCp(n))) {
                m_cur.tokenEnd = q + 1;
                return error(Error::IllegalNumber,
                             msg("Identifier cannot start immediately after a numeric literal"));
            }
        }
        m_cur.pos = q;
        m_cur.tokenValue = value;
        return Tok_NumericLiteral;
    };
    // A separator stands between two digits of the same literal part.
    auto separatorAt = [end](const char16_t *q, int base) {
        // Looks back at q[-1], so callers first make sure that q is past the start of the digits.
        // With two underscores in a row neither has a digit on both sides, and the scan stops at
        // the first.
        return *q == u'_' && q + 1 < end && hexValue(q[-1]) >= 0 && hexValue(q[-1]) < base &&
               hexValue(q[1]) >= 0 && hexValue(q[1]) < base;
    };
    bool separators = false;

    if (first == u'0' && p + 1 < end) {
        // Setting bit 0x20 folds ASCII capitals to small letters, so "0X", "0O" and "0B" work too.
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
                if (h < 0 || h >= base) {
                    if (q > p + 2 && separatorAt(q, base)) {
                        ++q;
                        continue;
                    }
                    break;
                }
                // The sum is kept as a double, so long literals lose precision instead of
                // wrapping. "0xff" gives 15 * 16 + 15 = 255.
                value = value * base + h;
                ++q;
            }
            // A bare prefix such as "0x" has no digits and gets the error of its own base.
            if (q == p + 2) {
                m_cur.tokenEnd = q;
                return error(err, msg(text));
            }
            return finish(q, value, true);
        }
        if (asciiIs(p[1], CC_Digit)) {
            // Legacy octal (all digits below 8), otherwise a decimal with a
            // leading zero; neither takes separators or a BigInt suffix.
            const char16_t *q = p + 1;
            bool octal = true;
            while (q < end && asciiIs(*q, CC_Digit)) {
                if (*q >= u'8')
                    octal = false;
                ++q;
            }
            // "017" gives 1 * 8 + 7 = 15. A digit 8 or 9 makes the literal decimal: "089" falls
            // through to the code below and gives 89.
            if (octal) {
                double value = 0;
                for (const char16_t *d = p + 1; d < q; ++d)
                    value = value * 8 + (*d - u'0');
                return finish(q, value, false);
            }
        }
    }

    // Decimal literal: digits [. digits] [e [+-] digits], or . digits ...
    // An integer part starting with "0" takes no separators; a leading zero
    // (other than "0" alone) rules out the BigInt suffix.
    const bool leadingZero = first == u'0' && p + 1 < end && asciiIs(p[1], CC_Digit);
    const char16_t *q = p;
    vuint64 intValue = 0;
    int digits = 0;
    for (; q < end; ++q) {
        if (asciiIs(*q, CC_Digit)) {
            // May wrap around for long literals. That does no harm, because the result is used
            // only for up to 15 digits.
            intValue = intValue * 10 + vuint64(*q - u'0');
            ++digits;
        } else if (*p != u'0' && q > p && separatorAt(q, 10)) {
            separators = true;
        } else {
            break;
        }
    }
    bool simple = true;
    if (q < end && *q == u'.') {
        simple = false;
        const char16_t *digitsStart = ++q;
        for (; q < end; ++q) {
            if (asciiIs(*q, CC_Digit))
                continue;
            // The first character after the dot cannot be a separator, so "1._5" stops there and
            // finish reports it. No digits at all are fine: "1." is a complete literal.
            if (q > digitsStart && separatorAt(q, 10))
                separators = true;
            else
                break;
        }
    }
    if (q < end && (*q | 0x20) == u'e') {
        const char16_t *e = q + 1;
        if (e < end && (*e == u'+' || *e == u'-'))
            ++e;
        // An exponent needs a digit after its optional sign. The error token takes in the
        // character that stands in its place, unless the text ends there.
        if (e >= end || !asciiIs(*e, CC_Digit)) {
            m_cur.tokenEnd = e < end ? e + 1 : e;
            return error(Error::IllegalExponentIndicator,
                         msg("Illegal syntax for exponential number"));
        }
        const char16_t *digitsStart = e;
        for (; e < end; ++e) {
            if (asciiIs(*e, CC_Digit))
                continue;
            if (e > digitsStart && separatorAt(e, 10))
                separators = true;
            else
                break;
        }
        q = e;
        simple = false;
    }
    const bool allowBigInt = simple && !leadingZero;
    // Up to 15 digits an integer is below 2^53 and converts to double exactly, so the slower text
    // conversion is needed only for longer ones, fractions and exponents.
    if (simple && digits <= 15)
        return finish(q, double(intValue), allowBigInt);

    // from_chars takes no leading '.' (such a literal gets a "0" before it)
    // and no separators (they are left out).
    const size_t len = size_t(q - p);
    const size_t zero = *p == u'.' ? 1 : 0;
    char buffer[64];
    std::string big;
    char *text = buffer;
    // The buffer must hold the literal and the possible extra zero. Leaving out separators only
    // makes the text shorter.
    if (len + zero > sizeof(buffer)) {
        big.assign(len + zero, '0');
        text = big.data();
    }
    text[0] = '0';
    size_t n = zero;
    // For ".5" writing starts after the "0" already placed, giving "0.5"; otherwise n is 0 and
    // that character is overwritten. The cast to char loses nothing, since the scan let only ASCII
    // characters through.
    for (size_t i = 0; i < len; ++i) {
        if (!separators || p[i] != u'_')
            text[n++] = char(p[i]);
    }
    double value = 0;
    const auto r = std::from_chars(text, text + n, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero.
        const std::string copy(text, n);
        value = std::strtod(copy.c_str(), nullptr);
    }
    return finish(q, value, allowBigInt);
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
        // "\x41" gives 4 * 16 + 1 = 65. The bound is the end of the code and not of the string,
        // but a closing quote is no hex digit, so the escape cannot reach past it.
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
        // "\0" is the null character only when no digit follows. "\08" goes on to the octal
        // branch, which yields a null and leaves the 8 as text, or is invalid in a template.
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
        // The limit is tested before a digit is taken. "\101" gives 65, while "\400" would be 256,
        // so it stops after "\40" with 32 and the last 0 stays an ordinary character.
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
    // Other characters stand for themselves, which covers escaped quotes, backticks and the
    // backslash.
    out.push_back(c);
    ++p;
    return false;
}

// When continuing, m_cur.pos is already inside the string and there is no opening quote to step
// over. The first loop finds the closing quote and counts lines; decoding waits until the string
// is known to be complete.
int Lexer::scanString(char16_t quote, bool continuation)
{
    const char16_t *p = continuation ? m_cur.pos : m_cur.pos + 1;
    const char16_t *const end = m_end;
    const char16_t *const contentStart = p;
    bool escaped = false;
    bool rawLineEnd = false;
    while (p < end) {
        const char16_t c = *p;
        if (c == quote)
            break;
        if (c == u'\\') {
            // The character after a backslash is stepped over unseen, so an escaped quote does not
            // end the string. An escaped line end counts as a line but does not set rawLineEnd, so
            // the token stays an ordinary string literal.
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
        m_cur.tokenEnd = end;
        if (m_mode == LexMode::LineByLine) {
            m_cur.pos = end;
            // Records which quote is still open, so that the next line can be scanned for the same
            // one.
            m_cur.state.open = quote == u'\'' ? OpenSingleString : OpenDoubleString;
            return quote == u'\'' ? Tok_PartialSingleQuoteString : Tok_PartialDoubleQuoteString;
        }
        return error(Error::UnclosedStringLiteral, msg("Unclosed string at end of file"));
    }
    m_cur.tokenEnd = p + 1;
    m_cur.pos = m_cur.tokenEnd;
    if (!escaped) {
        // Without a backslash the value is the source text itself. Raw line ends stay as written,
        // CR LF included, unlike in templates.
        m_cur.tokenSpell = view(contentStart, p);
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
        m_cur.tokenSpell = keep(out);
    }
    return rawLineEnd ? Tok_MultiLineStringLiteral : Tok_StringLiteral;
}

int Lexer::scanTemplate(bool continuation, bool startsWithBrace)
{
    // A chunk starts at a backtick, at the "}" that closes a substitution,
    // or (line continuation) at the start of the text.
    const char16_t *p = continuation ? m_cur.pos : m_cur.pos + 1;
    const char16_t *const end = m_end;
    const char16_t *const contentStart = p;
    // A new template gets its own entry on the stack. A chunk after "}" or on a continued line
    // belongs to a template that already has one, and a second push would leave the stack too deep
    // once the template closes.
    if (!continuation && !startsWithBrace)
        m_cur.state.templateBraces.push_back(0);
    bool escaped = false;
    bool crSeen = false;
    int kind = -1;
    const char16_t *contentEnd = nullptr;
    while (p < end) {
        const char16_t c = *p;
        if (c == u'`') {
            contentEnd = p;
            ++p;
            // The closing backtick ends the template, so its entry goes. At "${" the entry stays,
            // because the template resumes after the substitution.
            if (!m_cur.state.templateBraces.empty())
                m_cur.state.templateBraces.pop_back();
            kind = startsWithBrace ? Tok_TemplateTail : Tok_NoSubstitutionTemplate;
            break;
        }
        // A dollar sign without a brace is plain text: in "$${x}" the first one belongs to the
        // chunk and the second opens the substitution.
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
    // kind is still negative when the text ended first. In line-by-line mode the stack entry is
    // kept, so the template can go on in the next line.
    if (kind < 0) {
        m_cur.tokenEnd = end;
        m_cur.pos = end;
        if (m_mode == LexMode::LineByLine) {
            m_cur.state.open = OpenTemplate;
            return startsWithBrace ? Tok_PartialTemplateMiddle : Tok_PartialTemplateHead;
        }
        return error(Error::UnclosedTemplateLiteral,
                     msg("Unclosed template literal at end of file"));
    }
    m_cur.tokenEnd = p;
    m_cur.pos = p;

    // Raw value: as written, with CR LF and CR read as LF.
    if (!crSeen) {
        m_cur.rawString = view(contentStart, contentEnd);
    } else {
        std::u16string &raw = m_scratch2;
        raw.clear();
        for (const char16_t *q = contentStart; q < contentEnd; ++q) {
            if (*q == u'\r') {
                // Each CR gives one LF, and the LF of a CR LF pair is skipped. The backslash of an
                // escape is copied like any other character.
                raw.push_back(u'\n');
                if (q + 1 < contentEnd && q[1] == u'\n')
                    ++q;
            } else {
                raw.push_back(*q);
            }
        }
        m_cur.rawString = keep(raw);
    }
    // Cooked value: escapes processed (an invalid escape gives an empty value).
    m_cur.badEscape = nullptr;
    if (!escaped) {
        // Relies on rawString being set first: without escapes both values are equal, line ends
        // included.
        m_cur.tokenSpell = m_cur.rawString;
    } else {
        std::u16string &out = m_scratch;
        out.clear();
        bool bad = false;
        for (const char16_t *q = contentStart; q < contentEnd;) {
            if (*q == u'\\') {
                const char16_t *const backslash = q++;
                readEscape(q, out, true, bad);
                // bad stays true after the first invalid escape, so the second test keeps
                // badEscape at the first one. No error is raised here; the user of the token asks
                // templateBadEscape() and decides.
                if (bad && !m_cur.badEscape)
                    m_cur.badEscape = backslash;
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
        m_cur.tokenSpell = keep(out);
    }
    return kind;
}

bool Lexer::scanRegExp(RegExpBodyPrefix prefix)
{
    V_UNUSED(prefix);
    // Rescan from the slash of the current token.
    const char16_t *const start = m_cur.tokenStart;
    const char16_t *const end = m_end;
    if (start >= end || *start != u'/')
        return false;
    const char16_t *p = start + 1;
    bool inClass = false;
    for (;;) {
        if (p >= end || isLineTerminator(*p)) {
            // Failing sets just the error code and message. The token's range and the position
            // stay as they were, so the current token is still "/" or "/=".
            m_cur.errorCode = Error::UnclosedRegExp;
            m_cur.errorMessage = msg("Unterminated regular expression literal");
            return false;
        }
        const char16_t c = *p;
        if (c == u'\\') {
            ++p;
            // A backslash does not hide a line end: p stays on it and the next turn reports the
            // unclosed literal.
            if (p < end && !isLineTerminator(*p))
                ++p;
            continue;
        }
        // A slash inside a class does not end the body, so "/[/]/" is one literal with the pattern
        // "[/]". The class is a yes or no and not a depth: the first unescaped "]" closes it.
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
    // Takes in everything that could continue a name, so "/a/x" fails on the unknown flag instead
    // of ending before the x. A backslash is let in to be rejected, since flags cannot be written
    // as escapes.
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
        // No bit means an unknown letter, a bit already in flags a repeated one, as the second g
        // in "/a/gig".
        if (bit == 0 || (flags & bit)) {
            m_cur.errorCode = Error::IllegalRegExpFlag;
            m_cur.errorMessage = bit == 0 ? msg("Invalid regular expression flag")
                                          : msg("Repeated regular expression flag");
            return false;
        }
        flags |= bit;
        ++p;
    }
    if ((flags & RegExp_Unicode) && (flags & RegExp_UnicodeSets)) {
        m_cur.errorCode = Error::IllegalRegExpFlag;
        m_cur.errorMessage = msg("The regular expression flags u and v exclude each other");
        return false;
    }
    // Reached only when body and flags are valid. The pattern is a view without the slashes, its
    // escapes left as written, and moving m_cur.pos makes the next token start after the flags.
    m_cur.regExpPattern = view(start + 1, bodyEnd);
    m_cur.regExpFlags = flags;
    m_cur.tokenEnd = p;
    m_cur.pos = p;
    return true;
}

} // namespace VZelJS
