#pragma once

// Character classes and small helpers shared by the lexer's files. Not
// installed.

#include "vyr/core/vchar.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsgrammar.h"

#include <string>

namespace VZelJS {
namespace LexerPrivate {

using namespace Grammar;

// Classes of the ASCII characters, for the lexer's fast paths.
enum : vuint8 {
    CC_Space = 0x01,
    CC_IdStart = 0x02,
    CC_IdPart = 0x04,
    CC_Digit = 0x08,
    CC_Hex = 0x10,
    CC_Skip = 0x20,        // may start white space, a line end or a comment
    CC_StringStop = 0x40,  // ends the plain run of a string literal
    CC_TemplateStop = 0x80 // ends the plain run of a template chunk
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
        // The text ends in a zero unit (a zero may stand inside it too).
        for (const char stop : {'"', '\'', '\\', '\n', '\r', '\0'})
            c[int(stop)] |= CC_StringStop;
        for (const char stop : {'`', '$', '\\', '\n', '\r', '\0'})
            c[int(stop)] |= CC_TemplateStop;
    }
};

inline constexpr CharTable charTable;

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

inline constexpr SingleTable singleTable;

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

// The line and paragraph separators end a line for the grammar (automatic
// semicolons, comments) but do not count as lines in locations.
inline bool isLineSeparator(char16_t c)
{
    return c == 0x2028 || c == 0x2029;
}

// ECMAScript white space beyond ASCII: U+00A0, U+FEFF and the space separators.
inline bool isUnicodeSpace(char16_t c)
{
    switch (c) {
    case 0x00A0:
    case 0xFEFF:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Identifier characters beyond ASCII: the Unicode properties ID_Start and
// ID_Continue (which take in Other_ID_Start and Other_ID_Continue).
bool isUnicodeIdStart(char32_t c);
bool isUnicodeIdContinue(char32_t c);

inline bool isIdentifierStartCp(char32_t c)
{
    if (c < 128)
        return asciiIs(char16_t(c), CC_IdStart);
    return isUnicodeIdStart(c);
}

inline bool isIdentifierPartCp(char32_t c)
{
    if (c < 128)
        return asciiIs(char16_t(c), CC_IdPart);
    return c == 0x200C || c == 0x200D || isUnicodeIdContinue(c);
}

inline void appendCodePoint(std::u16string &out, char32_t c)
{
    if (c > 0xFFFF) {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(char16_t(c));
    }
}

inline VString msg(const char *text)
{
    return VString::fromUtf8(text);
}

} // namespace LexerPrivate
} // namespace VZelJS
