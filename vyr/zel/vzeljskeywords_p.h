/*
 * Sorts a run of UTF-16 code units into a keyword kind, or Tok_Identifier when it spells no
 * keyword. classifyKeyword() first tests the length and first letter, then the keywordStarts bit
 * table, and only names that pass both reach the switch, where whole words are compared with is().
 * The table is a filter and the switch decides, so a new keyword has to be entered in both. The
 * words of the declarative language count as keywords only when zelMode is set. Nothing is
 * allocated or remembered between calls.
 */
#pragma once

// Keyword recognition of the lexer: identifier text to token kind. Inline,
// for the lexer's identifier fast path.

#include "vyr/zel/vzeljsgrammar.h"

#include "vyr/core/vglobal.h"

namespace VZelJS {
namespace KeywordsPrivate {

using namespace Grammar;

// Compares `n` code units of `text` with the ASCII word `word`.
inline bool is(const char16_t *text, const char *word, int n)
{
    // The caller has already matched the length, so neither string is checked for a terminator;
    // both must hold at least n units.
    for (int i = 0; i < n; ++i) {
        // Going through uchar keeps the widening free of sign extension where char is signed.
        if (text[i] != char16_t(uchar(word[i])))
            return false;
    }
    return true;
}

// Bit (first letter - 'a') is set in keywordStarts[length] when some keyword
// of that length starts with that letter: most names are rejected by one test.
struct KeywordStarts
{
    // Indexed by word length: 11 entries cover 0 to 10, and "instanceof" is the longest word with
    // 10 letters. A longer keyword needs a larger array and a higher limit in classifyKeyword().
    vuint32 bits[11] = {};
    constexpr KeywordStarts()
    {
        // Words of both modes are listed. The filter knows no mode, so "signal" passes it in plain
        // script too and is turned down in the switch.
        const char *const words[] = {
            "as",        "do",       "if",       "in",       "on",       "for",      "new",
            "try",       "var",      "case",     "else",     "enum",     "null",     "this",
            "true",      "void",     "with",     "break",    "catch",    "class",    "const",
            "false",     "super",    "throw",    "while",    "delete",   "export",   "import",
            "return",    "signal",   "switch",   "typeof",   "default",  "extends",  "finally",
            "continue",  "debugger", "function", "property", "readonly", "required", "component",
            "instanceof"};
        for (const char *w : words) {
            int n = 0;
            while (w[n])
                ++n;
            // "do" sets bit 3 of bits[2]; together with "as", "if", "in" and "on" that entry ends
            // with bits 0, 3, 8 and 14 set, which is 0x4109.
            bits[n] |= vuint32(1) << (w[0] - 'a');
        }
    }
};

// Built at compile time, and one object is shared by all translation units that include this
// header.
inline constexpr KeywordStarts keywordStarts;

inline int classifyKeyword(const char16_t *s, int n, bool zelMode)
{
    // These limits also protect the table lookup: n stays inside bits, and 'a' to 'w' gives a
    // shift of 0 to 22. The length is tested first, so s[0] is not read for an empty name.
    if (n < 2 || n > 10 || s[0] < u'a' || s[0] > u'w')
        return Tok_Identifier;
    // "bar" stops here, as no three-letter keyword starts with b. "foo" passes because of "for"
    // and is rejected by the full comparison below.
    if (!(keywordStarts.bits[n] & (vuint32(1) << (s[0] - u'a'))))
        return Tok_Identifier;
    switch (n) {
    case 2:
        // The first letter is settled by the switch, so only the second one is left to compare.
        switch (s[0]) {
        case u'a':
            return zelMode && s[1] == u's' ? Tok_As : Tok_Identifier;
        case u'd':
            return s[1] == u'o' ? Tok_Do : Tok_Identifier;
        case u'i':
            if (s[1] == u'f')
                return Tok_If;
            return s[1] == u'n' ? Tok_In : Tok_Identifier;
        case u'o':
            return zelMode && s[1] == u'n' ? Tok_On : Tok_Identifier;
        }
        break;
    case 3:
        switch (s[0]) {
        case u'f':
            return is(s, "for", 3) ? Tok_For : Tok_Identifier;
        case u'n':
            return is(s, "new", 3) ? Tok_New : Tok_Identifier;
        case u't':
            return is(s, "try", 3) ? Tok_Try : Tok_Identifier;
        case u'v':
            return is(s, "var", 3) ? Tok_Var : Tok_Identifier;
        }
        break;
    case 4:
        switch (s[0]) {
        case u'c':
            return is(s, "case", 4) ? Tok_Case : Tok_Identifier;
        case u'e':
            if (is(s, "else", 4))
                return Tok_Else;
            return is(s, "enum", 4) ? Tok_Enum : Tok_Identifier;
        case u'n':
            return is(s, "null", 4) ? Tok_Null : Tok_Identifier;
        case u't':
            if (is(s, "this", 4))
                return Tok_This;
            return is(s, "true", 4) ? Tok_True : Tok_Identifier;
        case u'v':
            return is(s, "void", 4) ? Tok_Void : Tok_Identifier;
        case u'w':
            return is(s, "with", 4) ? Tok_With : Tok_Identifier;
        }
        break;
    case 5:
        switch (s[0]) {
        case u'b':
            return is(s, "break", 5) ? Tok_Break : Tok_Identifier;
        case u'c':
            if (is(s, "catch", 5))
                return Tok_Catch;
            if (is(s, "class", 5))
                return Tok_Class;
            return is(s, "const", 5) ? Tok_Const : Tok_Identifier;
        case u'f':
            return is(s, "false", 5) ? Tok_False : Tok_Identifier;
        case u's':
            return is(s, "super", 5) ? Tok_Super : Tok_Identifier;
        case u't':
            return is(s, "throw", 5) ? Tok_Throw : Tok_Identifier;
        case u'w':
            return is(s, "while", 5) ? Tok_While : Tok_Identifier;
        }
        break;
    case 6:
        switch (s[0]) {
        case u'd':
            return is(s, "delete", 6) ? Tok_Delete : Tok_Identifier;
        case u'e':
            return is(s, "export", 6) ? Tok_Export : Tok_Identifier;
        case u'i':
            return is(s, "import", 6) ? Tok_Import : Tok_Identifier;
        case u'r':
            return is(s, "return", 6) ? Tok_Return : Tok_Identifier;
        case u's':
            if (is(s, "switch", 6))
                return Tok_Switch;
            return zelMode && is(s, "signal", 6) ? Tok_Signal : Tok_Identifier;
        case u't':
            return is(s, "typeof", 6) ? Tok_Typeof : Tok_Identifier;
        }
        break;
    case 7:
        switch (s[0]) {
        case u'd':
            return is(s, "default", 7) ? Tok_Default : Tok_Identifier;
        case u'e':
            return is(s, "extends", 7) ? Tok_Extends : Tok_Identifier;
        case u'f':
            return is(s, "finally", 7) ? Tok_Finally : Tok_Identifier;
        }
        break;
    case 8:
        switch (s[0]) {
        case u'c':
            return is(s, "continue", 8) ? Tok_Continue : Tok_Identifier;
        case u'd':
            return is(s, "debugger", 8) ? Tok_Debugger : Tok_Identifier;
        case u'f':
            return is(s, "function", 8) ? Tok_Function : Tok_Identifier;
        case u'p':
            return zelMode && is(s, "property", 8) ? Tok_Property : Tok_Identifier;
        case u'r':
            // Both eight-letter words with r belong to the declarative language, so one mode test
            // covers them.
            if (!zelMode)
                return Tok_Identifier;
            if (is(s, "readonly", 8))
                return Tok_Readonly;
            return is(s, "required", 8) ? Tok_Required : Tok_Identifier;
        }
        break;
    case 9:
        // Only one word has this length, and the filter has already fixed its first letter.
        return zelMode && is(s, "component", 9) ? Tok_Component : Tok_Identifier;
    case 10:
        return is(s, "instanceof", 10) ? Tok_Instanceof : Tok_Identifier;
    }
    return Tok_Identifier;
}

} // namespace KeywordsPrivate
} // namespace VZelJS
