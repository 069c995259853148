/*
 * Wraps a single char16_t and gives it the value semantics of a character: construction,
 * comparison, hashing, classification and case conversion. The member tests widen the stored unit
 * to char32_t and forward to static forms, which also accept code points beyond U+FFFF. Inline
 * static tests settle values below 0x80 themselves and pass the others to a private Slow function
 * or to category(). The surrogate helpers split a supplementary code point into two units and join
 * them again; callers that need whole characters must do this pairing themselves.
 */
#pragma once

// VChar: one UTF-16 code unit. Each unit is classified by itself, so the two
// halves of a surrogate pair (category Cs) belong to no class. ASCII is
// answered inline; the rest asks the Unicode character database.

#include "vyr/core/vglobal.h"
#include "vyr/core/vhashfunctions.h"

#include <compare>

class VChar
{
public:
    enum SpecialCharacter : char16_t {
        Null = 0x0000,
        Tabulation = 0x0009,
        LineFeed = 0x000a,
        FormFeed = 0x000c,
        CarriageReturn = 0x000d,
        Space = 0x0020,
        Nbsp = 0x00a0,
        SoftHyphen = 0x00ad,
        ReplacementCharacter = 0xfffd,
        ObjectReplacementCharacter = 0xfffc,
        ByteOrderMark = 0xfeff,
        // What ByteOrderMark reads as when the two bytes of the unit are swapped.
        ByteOrderSwapped = 0xfffe,
        ParagraphSeparator = 0x2029,
        LineSeparator = 0x2028,
        // The largest value one unit can hold; the code point forms go on to U+10FFFF.
        LastValidCodePoint = 0xffff
    };

    // General categories of the Unicode character database.
    enum Category {
        // The order matters: range tests in vchar.cpp name the first and last member of a group,
        // such as Mark_NonSpacing and Mark_Enclosing. A new value must not be put inside a group
        // it doesn't belong to, nor a group reordered so that its ends move.
        Mark_NonSpacing,          //   Mn
        Mark_SpacingCombining,    //   Mc
        Mark_Enclosing,           //   Me
        Number_DecimalDigit,      //   Nd
        Number_Letter,            //   Nl
        Number_Other,             //   No
        Separator_Space,          //   Zs
        Separator_Line,           //   Zl
        Separator_Paragraph,      //   Zp
        Other_Control,            //   Cc
        Other_Format,             //   Cf
        Other_Surrogate,          //   Cs
        Other_PrivateUse,         //   Co
        // Also the answer for values above U+10FFFF, which are not code points at all.
        Other_NotAssigned,        //   Cn
        Letter_Uppercase,         //   Lu
        Letter_Lowercase,         //   Ll
        Letter_Titlecase,         //   Lt
        Letter_Modifier,          //   Lm
        Letter_Other,             //   Lo
        Punctuation_Connector,    //   Pc
        Punctuation_Dash,         //   Pd
        Punctuation_Open,         //   Ps
        Punctuation_Close,        //   Pe
        Punctuation_InitialQuote, //   Pi
        Punctuation_FinalQuote,   //   Pf
        Punctuation_Other,        //   Po
        Symbol_Math,              //   Sm
        Symbol_Currency,          //   Sc
        Symbol_Modifier,          //   Sk
        Symbol_Other              //   So
    };

    // A default character is U+0000, for which isNull() is true.
    constexpr VChar() noexcept : ucs(0) {}
    constexpr VChar(char16_t ch) noexcept : ucs(ch) {}
    constexpr VChar(SpecialCharacter ch) noexcept : ucs(ch) {}
    // An 8-bit character is read as Latin-1.
    constexpr VChar(char ch) noexcept : ucs(static_cast<unsigned char>(ch)) {}
    // The integer constructors from here on are explicit, so a number does not turn into a
    // character unnoticed.
    constexpr explicit VChar(unsigned char ch) noexcept : ucs(ch) {}
    constexpr explicit VChar(vuint16 ch) noexcept : ucs(ch) {}
    // A negative value wraps modulo 65536: -1 becomes U+FFFF.
    constexpr explicit VChar(vint16 ch) noexcept : ucs(char16_t(ch)) {}
    // Code points above U+FFFF are cut to their low 16 bits, as in a cast.
    constexpr explicit VChar(int ch) noexcept : ucs(char16_t(ch)) {}
    constexpr explicit VChar(uint ch) noexcept : ucs(char16_t(ch)) {}
    // U+1F600 would become the unrelated unit 0xF600. Test requiresSurrogates() first and use
    // highSurrogate() and lowSurrogate() for such a code point.
    constexpr explicit VChar(char32_t ch) noexcept : ucs(char16_t(ch)) {}
    constexpr explicit VChar(wchar_t ch) noexcept : ucs(char16_t(ch)) {}

    // Goes through the char constructor, whose unsigned step keeps the byte 0xE9 at U+00E9 even
    // where char is signed.
    static constexpr VChar fromLatin1(char c) noexcept { return VChar(c); }
    static constexpr VChar fromUcs2(char16_t c) noexcept { return VChar(c); }

    constexpr char16_t unicode() const noexcept { return ucs; }
    // Gives write access to the unit itself; a value stored through the reference is not checked.
    constexpr char16_t &unicode() noexcept { return ucs; }
    // Low byte of the unit, with row() as the high byte: U+20AC has cell 0xAC and row 0x20.
    constexpr vuint16 cell() const noexcept { return ucs & 0xff; }
    constexpr vuint16 row() const noexcept { return ucs >> 8; }
    // The Latin-1 character, or 0 when the unit is above U+00FF.
    constexpr char toLatin1() const noexcept { return ucs > 0xff ? '\0' : char(ucs); }
    // Units from U+0080 to U+00FF pass through too, since the limit is that of toLatin1().
    constexpr char toAscii() const noexcept { return toLatin1(); }

    constexpr bool isNull() const noexcept { return ucs == 0; }

    // White space: U+0020, U+0009 to U+000D, U+0085, U+00A0, Zs, Zl, Zp.
    bool isSpace() const noexcept { return isSpace(char32_t(ucs)); }
    bool isLetter() const noexcept { return isLetter(char32_t(ucs)); }
    bool isLetterOrNumber() const noexcept { return isLetterOrNumber(char32_t(ucs)); }
    bool isNumber() const noexcept { return isNumber(char32_t(ucs)); }
    bool isDigit() const noexcept { return isDigit(char32_t(ucs)); }
    bool isUpper() const noexcept { return isUpper(char32_t(ucs)); }
    bool isLower() const noexcept { return isLower(char32_t(ucs)); }
    bool isTitleCase() const noexcept { return isTitleCase(char32_t(ucs)); }
    bool isPunct() const noexcept { return isPunct(char32_t(ucs)); }
    bool isSymbol() const noexcept { return isSymbol(char32_t(ucs)); }
    bool isMark() const noexcept { return isMark(char32_t(ucs)); }
    bool isPrint() const noexcept { return isPrint(char32_t(ucs)); }
    Category category() const noexcept { return category(char32_t(ucs)); }
    int digitValue() const noexcept { return digitValue(char32_t(ucs)); }

    // The cast back to one unit loses nothing as long as a BMP character maps within the BMP. The
    // folding function checks this itself; the other three rely on the Unicode mappings.
    VChar toLower() const noexcept { return VChar(char16_t(toLower(char32_t(ucs)))); }
    VChar toUpper() const noexcept { return VChar(char16_t(toUpper(char32_t(ucs)))); }
    VChar toTitleCase() const noexcept { return VChar(char16_t(toTitleCase(char32_t(ucs)))); }
    // Simple case folding (one unit to one unit); surrogate halves are unchanged.
    VChar toCaseFolded() const noexcept { return VChar(char16_t(toCaseFolded(char32_t(ucs)))); }

    constexpr bool isHighSurrogate() const noexcept { return isHighSurrogate(char32_t(ucs)); }
    constexpr bool isLowSurrogate() const noexcept { return isLowSurrogate(char32_t(ucs)); }
    constexpr bool isSurrogate() const noexcept { return isSurrogate(char32_t(ucs)); }
    constexpr bool isNonCharacter() const noexcept { return isNonCharacter(char32_t(ucs)); }

    // Code point forms. A surrogate code point is classified like a lone half.
    static bool isSpace(char32_t c) noexcept
    {
        // The range 0x09 to 0x0d takes in tab, line feed, vertical tab, form feed and carriage
        // return.
        if (V_LIKELY(c < 0x80))
            return c == 0x20 || (c >= 0x09 && c <= 0x0d);
        return isSpaceSlow(c);
    }
    static bool isLetter(char32_t c) noexcept
    {
        // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61. The neighbours
        // stay out, as '@' becomes 0x60 and '[' becomes 0x7b, just outside 'a' to 'z'.
        if (V_LIKELY(c < 0x80))
            return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
        return isLetterSlow(c);
    }
    static bool isLetterOrNumber(char32_t c) noexcept
    {
        // Digits are compared without the 0x20 bit trick, which would turn the control character
        // 0x10 into '0'.
        if (V_LIKELY(c < 0x80))
            return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9');
        return isLetterOrNumberSlow(c);
    }
    static bool isDigit(char32_t c) noexcept
    {
        if (V_LIKELY(c < 0x80))
            return c >= '0' && c <= '9';
        return category(c) == Number_DecimalDigit;
    }
    static bool isNumber(char32_t c) noexcept;
    static bool isUpper(char32_t c) noexcept
    {
        if (V_LIKELY(c < 0x80))
            return c >= 'A' && c <= 'Z';
        // Titlecase letters such as U+01C5 are neither upper nor lower case here.
        return category(c) == Letter_Uppercase;
    }
    static bool isLower(char32_t c) noexcept
    {
        if (V_LIKELY(c < 0x80))
            return c >= 'a' && c <= 'z';
        return category(c) == Letter_Lowercase;
    }
    static bool isTitleCase(char32_t c) noexcept;
    static bool isPunct(char32_t c) noexcept;
    static bool isSymbol(char32_t c) noexcept;
    static bool isMark(char32_t c) noexcept;
    static bool isPrint(char32_t c) noexcept;
    static Category category(char32_t c) noexcept;
    // The decimal digit value of an Nd character, else -1.
    static int digitValue(char32_t c) noexcept;

    static char32_t toLower(char32_t c) noexcept;
    static char32_t toUpper(char32_t c) noexcept;
    static char32_t toTitleCase(char32_t c) noexcept;
    static char32_t toCaseFolded(char32_t c) noexcept;

    static constexpr bool isHighSurrogate(char32_t c) noexcept
    {
        // Clearing the low ten bits leaves 0xd800 for exactly 0xd800 to 0xdbff. The mask keeps the
        // upper half of the value, so U+1D800 does not match.
        return (c & 0xfffffc00) == 0xd800;
    }
    static constexpr bool isLowSurrogate(char32_t c) noexcept { return (c & 0xfffffc00) == 0xdc00; }
    // One comparison covers both bounds: below 0xd800 the unsigned subtraction wraps to a huge
    // number, and 2048 is the size of 0xd800 to 0xdfff.
    static constexpr bool isSurrogate(char32_t c) noexcept { return (c - 0xd800u) < 2048u; }
    static constexpr bool isNonCharacter(char32_t c) noexcept
    {
        // Noncharacters are U+FDD0 to U+FDEF and the last two code points of each plane. The mask
        // ignores the plane, so U+1FFFF reduces to 0xfffe and matches.
        return c >= 0xfdd0 && (c <= 0xfdef || (c & 0xfffe) == 0xfffe);
    }
    static constexpr bool requiresSurrogates(char32_t ucs4) noexcept { return ucs4 >= 0x10000; }
    static constexpr char32_t surrogateToUcs4(char16_t high, char16_t low) noexcept
    {
        // The constant removes both surrogate bases and adds 0x10000 in one step. For 0xD83D and
        // 0xDE00: 0x360F400 + 0xDE00 - 0x35FDC00 = 0x1F600. The halves are not checked, so the
        // caller must pass a high and then a low surrogate.
        return (char32_t(high) << 10) + low - ((0xd800u << 10) + 0xdc00u - 0x10000u);
    }
    static constexpr char32_t surrogateToUcs4(VChar high, VChar low) noexcept
    {
        return surrogateToUcs4(high.ucs, low.ucs);
    }
    static constexpr char16_t highSurrogate(char32_t ucs4) noexcept
    {
        // 0xd7c0 is 0xd800 less 0x40, the 0x10000 offset after the shift. U+1F600 gives 0x7D +
        // 0xd7c0 = 0xD83D. Below U+10000 the result is no surrogate.
        return char16_t((ucs4 >> 10) + 0xd7c0);
    }
    static constexpr char16_t lowSurrogate(char32_t ucs4) noexcept
    {
        // The 0x10000 offset is a multiple of 0x400 and drops out: U+1F600 leaves 0x200, giving
        // 0xDE00.
        return char16_t(ucs4 % 0x400 + 0xdc00);
    }

    friend constexpr bool operator==(VChar a, VChar b) noexcept { return a.ucs == b.ucs; }
    // Orders by code unit, not code point: a surrogate half sorts before U+E000 to U+FFFF,
    // although the character it belongs to lies above them.
    friend constexpr std::strong_ordering operator<=>(VChar a, VChar b) noexcept
    {
        return a.ucs <=> b.ucs;
    }
    friend constexpr bool operator==(VChar a, std::nullptr_t) noexcept { return a.isNull(); }

private:
    // Reached from the inline tests for values of 0x80 and up.
    static bool isSpaceSlow(char32_t c) noexcept;
    static bool isLetterSlow(char32_t c) noexcept;
    static bool isLetterOrNumberSlow(char32_t c) noexcept;

    char16_t ucs;
};

// Keeps an array of VChar the same size as an array of char16_t of equal length.
static_assert(sizeof(VChar) == sizeof(char16_t));

// Hashes the bare unit, so characters that compare equal hash equally under the same seed.
inline size_t vHash(VChar c, size_t seed = 0) noexcept
{
    return vHash(c.unicode(), seed);
}
