/*
 * Answers the character questions that need the Unicode database, using ICU for general
 * categories, digit values and case mappings. Most tests reduce a code point to a category through
 * category() and then compare it with one value or an inclusive range of the enum. ASCII
 * categories come from a table filled on first use, and values above U+10FFFF are turned away
 * before ICU sees them. Case conversions map one code point to one and leave surrogates alone.
 */
#include "vyr/core/vchar.h"

#include <unicode/uchar.h>

namespace {

// Translated case by case because ICU numbers its types in another order than Category.
// U_UNASSIGNED, and a type not listed here, ends in the default branch.
VChar::Category categoryOf(int8_t icuType) noexcept
{
    switch (icuType) {
    case U_NON_SPACING_MARK:
        return VChar::Mark_NonSpacing;
    case U_COMBINING_SPACING_MARK:
        return VChar::Mark_SpacingCombining;
    case U_ENCLOSING_MARK:
        return VChar::Mark_Enclosing;
    case U_DECIMAL_DIGIT_NUMBER:
        return VChar::Number_DecimalDigit;
    case U_LETTER_NUMBER:
        return VChar::Number_Letter;
    case U_OTHER_NUMBER:
        return VChar::Number_Other;
    case U_SPACE_SEPARATOR:
        return VChar::Separator_Space;
    case U_LINE_SEPARATOR:
        return VChar::Separator_Line;
    case U_PARAGRAPH_SEPARATOR:
        return VChar::Separator_Paragraph;
    case U_CONTROL_CHAR:
        return VChar::Other_Control;
    case U_FORMAT_CHAR:
        return VChar::Other_Format;
    case U_SURROGATE:
        return VChar::Other_Surrogate;
    case U_PRIVATE_USE_CHAR:
        return VChar::Other_PrivateUse;
    case U_UPPERCASE_LETTER:
        return VChar::Letter_Uppercase;
    case U_LOWERCASE_LETTER:
        return VChar::Letter_Lowercase;
    case U_TITLECASE_LETTER:
        return VChar::Letter_Titlecase;
    case U_MODIFIER_LETTER:
        return VChar::Letter_Modifier;
    case U_OTHER_LETTER:
        return VChar::Letter_Other;
    case U_CONNECTOR_PUNCTUATION:
        return VChar::Punctuation_Connector;
    case U_DASH_PUNCTUATION:
        return VChar::Punctuation_Dash;
    case U_START_PUNCTUATION:
        return VChar::Punctuation_Open;
    case U_END_PUNCTUATION:
        return VChar::Punctuation_Close;
    case U_INITIAL_PUNCTUATION:
        return VChar::Punctuation_InitialQuote;
    case U_FINAL_PUNCTUATION:
        return VChar::Punctuation_FinalQuote;
    case U_OTHER_PUNCTUATION:
        return VChar::Punctuation_Other;
    case U_MATH_SYMBOL:
        return VChar::Symbol_Math;
    case U_CURRENCY_SYMBOL:
        return VChar::Symbol_Currency;
    case U_MODIFIER_SYMBOL:
        return VChar::Symbol_Modifier;
    case U_OTHER_SYMBOL:
        return VChar::Symbol_Other;
    default:
        return VChar::Other_NotAssigned;
    }
}

// Categories of the ASCII range, computed once from the same database so the
// fast path can never disagree with the slow one.
struct AsciiCategories
{
    VChar::Category cat[128];
    AsciiCategories() noexcept
    {
        for (int c = 0; c < 128; ++c)
            cat[c] = categoryOf(u_charType(c));
    }
};

// A function-local static is built on the first call, once even if several threads arrive
// together, so no static initialiser elsewhere can see it unfilled.
const AsciiCategories &asciiCategories() noexcept
{
    static const AsciiCategories table;
    return table;
}

// Both ends are included. The answer depends on the declaration order of Category, so a group must
// stay contiguous there.
bool inRange(VChar::Category c, VChar::Category first, VChar::Category last) noexcept
{
    return c >= first && c <= last;
}

} // namespace

VChar::Category VChar::category(char32_t c) noexcept
{
    if (c < 128)
        return asciiCategories().cat[c];
    // Must come before the cast: UChar32 is signed, so 0xffffffff would otherwise reach ICU as -1.
    if (c > 0x10ffff)
        return Other_NotAssigned;
    return categoryOf(u_charType(UChar32(c)));
}

bool VChar::isSpaceSlow(char32_t c) noexcept
{
    // U+0085 has category Cc, so the separator test below would miss it.
    if (c == 0x85 || c == 0xa0)
        return true;
    const Category cat = category(c);
    return cat == Separator_Space || cat == Separator_Line || cat == Separator_Paragraph;
}

bool VChar::isLetterSlow(char32_t c) noexcept
{
    return inRange(category(c), Letter_Uppercase, Letter_Other);
}

bool VChar::isLetterOrNumberSlow(char32_t c) noexcept
{
    const Category cat = category(c);
    // Two ranges are needed because separators and the Other group lie between numbers and letters
    // in the enum.
    return inRange(cat, Letter_Uppercase, Letter_Other) ||
           inRange(cat, Number_DecimalDigit, Number_Other);
}

bool VChar::isNumber(char32_t c) noexcept
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    // Wider than isDigit: U+00BD (one half) is No, so it is a number but not a digit.
    return inRange(category(c), Number_DecimalDigit, Number_Other);
}

bool VChar::isTitleCase(char32_t c) noexcept
{
    // ASCII has no Lt character, so the lookup is skipped there. U+01C5 is one that passes.
    return c >= 0x80 && category(c) == Letter_Titlecase;
}

bool VChar::isPunct(char32_t c) noexcept
{
    // ASCII signs are split by category: '_' is Pc and counts here, while '$' is Sc and '+' is Sm,
    // which isSymbol accepts.
    return inRange(category(c), Punctuation_Connector, Punctuation_Other);
}

bool VChar::isSymbol(char32_t c) noexcept
{
    return inRange(category(c), Symbol_Math, Symbol_Other);
}

bool VChar::isMark(char32_t c) noexcept
{
    return inRange(category(c), Mark_NonSpacing, Mark_Enclosing);
}

bool VChar::isPrint(char32_t c) noexcept
{
    const Category cat = category(c);
    // Listed by exclusion, so the space U+0020 and private use characters count as printable,
    // while the soft hyphen U+00AD (Cf) does not.
    return !(cat == Other_Control || cat == Other_NotAssigned || cat == Other_Surrogate ||
             cat == Other_Format || cat == Separator_Line || cat == Separator_Paragraph);
}

int VChar::digitValue(char32_t c) noexcept
{
    if (c < 0x80)
        return c >= '0' && c <= '9' ? int(c - '0') : -1;
    // U+0663 (Arabic-Indic three) passes and gives 3; superscript two, U+00B2, is No and gives -1.
    if (c > 0x10ffff || category(c) != Number_DecimalDigit)
        return -1;
    return u_charDigitValue(UChar32(c));
}

char32_t VChar::toLower(char32_t c) noexcept
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c > 0x10ffff || isSurrogate(c))
        return c;
    return char32_t(u_tolower(UChar32(c)));
}

char32_t VChar::toUpper(char32_t c) noexcept
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    // Simple mapping only: U+00DF has no single-character uppercase, so it comes back unchanged.
    if (c > 0x10ffff || isSurrogate(c))
        return c;
    return char32_t(u_toupper(UChar32(c)));
}

char32_t VChar::toTitleCase(char32_t c) noexcept
{
    if (c < 0x80)
        return toUpper(c);
    if (c > 0x10ffff || isSurrogate(c))
        return c;
    // Differs from toUpper for digraphs: U+01C6 becomes U+01C5 here but U+01C4 there.
    return char32_t(u_totitle(UChar32(c)));
}

char32_t VChar::toCaseFolded(char32_t c) noexcept
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c > 0x10ffff || isSurrogate(c))
        return c;
    const char32_t folded = char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
    // A BMP character folds within the BMP in every Unicode version so far;
    // guard anyway so one unit always maps to one unit.
    return (c < 0x10000) == (folded < 0x10000) ? folded : c;
}
