// VChar: character classes of single UTF-16 code units, case mapping and the
// surrogate helpers.

#include "vyr/core/vchar.h"
#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

// Compares the answers of VChar with fixed tables and, for ASCII, with its own category(). The
// table tests come in pairs: a _data slot declares the columns and rows, and the slot of the same
// name fetches the columns by type and name and checks one row. The remaining tests need no table
// and state their values directly. No state is kept in the class, so the tests do not depend on
// each other's order.
class TestVChar : public VObject
{
    V_OBJECT(TestVChar, VObject)

public:
    void classes_data();
    void classes();
    void asciiAgreesWithTheDatabase();
    void caseMapping_data();
    void caseMapping();
    void surrogates();
    void conversions();

    V_META_BEGIN
    V_SLOT(classes_data)
    V_SLOT(classes)
    V_SLOT(asciiAgreesWithTheDatabase)
    V_SLOT(caseMapping_data)
    V_SLOT(caseMapping)
    V_SLOT(surrogates)
    V_SLOT(conversions)
    V_META_END
};

// One row per code unit. Columns: space, letter, letterOrNumber, digit, upper, lower.
void TestVChar::classes_data()
{
    // The unit is kept as int, and characters are cast to it in the rows, so hexadecimal and
    // character values share one column.
    VTest::addColumn<int>("unit");
    VTest::addColumn<bool>("space");
    VTest::addColumn<bool>("letter");
    VTest::addColumn<bool>("letterOrNumber");
    VTest::addColumn<bool>("digit");
    VTest::addColumn<bool>("upper");
    VTest::addColumn<bool>("lower");

    // clang-format off
    VTest::newRow("blank U+0020")             << 0x0020 << true  << false << false << false << false << false;
    VTest::newRow("tab U+0009")               << 0x0009 << true  << false << false << false << false << false;
    VTest::newRow("carriage return U+000D")   << 0x000d << true  << false << false << false << false << false;
    // The first unit after the run of white space controls 9 to 13, to catch a range that is one
    // too long.
    VTest::newRow("U+000E is no space")       << 0x000e << false << false << false << false << false << false;
    VTest::newRow("next line U+0085")         << 0x0085 << true  << false << false << false << false << false;
    VTest::newRow("no-break space U+00A0")    << 0x00a0 << true  << false << false << false << false << false;
    VTest::newRow("ideographic space U+3000") << 0x3000 << true  << false << false << false << false << false;
    VTest::newRow("line separator U+2028")    << 0x2028 << true  << false << false << false << false << false;
    VTest::newRow("paragraph sep. U+2029")    << 0x2029 << true  << false << false << false << false << false;
    // Despite its name, this is a format character and not a space separator, as is the byte order
    // mark in the next row.
    VTest::newRow("zero width space U+200B")  << 0x200b << false << false << false << false << false << false;
    VTest::newRow("byte order mark U+FEFF")   << 0xfeff << false << false << false << false << false << false;
    VTest::newRow("A")                        << int('A') << false << true  << true  << false << true  << false;
    VTest::newRow("z")                        << int('z') << false << true  << true  << false << false << true;
    VTest::newRow("7")                        << int('7') << false << false << true  << true  << false << false;
    VTest::newRow("underscore")               << int('_') << false << false << false << false << false << false;
    VTest::newRow("E acute U+00C9")           << 0x00c9 << false << true  << true  << false << true  << false;
    VTest::newRow("e acute U+00E9")           << 0x00e9 << false << true  << true  << false << false << true;
    // Lower case although it has no single-unit capital, so isLower() cannot be worked out from
    // whether toUpper() changes the character.
    VTest::newRow("sharp s U+00DF")           << 0x00df << false << true  << true  << false << false << true;
    // Titlecase is a category of its own: a letter, but neither upper nor lower.
    VTest::newRow("titlecase Dz U+01C5")      << 0x01c5 << false << true  << true  << false << false << false;
    // Its category is Letter_Other, so it is a letter without case; the predicates follow the
    // category.
    VTest::newRow("ordinal a U+00AA")         << 0x00aa << false << true  << true  << false << false << false;
    VTest::newRow("CJK U+4E2D")               << 0x4e2d << false << true  << true  << false << false << false;
    // Decimal digits of other scripts count as digits too, so isDigit() does not imply '0' to '9'.
    // Code that subtracts '0' would go wrong here; digitValue() gives 3.
    VTest::newRow("Arabic-Indic 3 U+0663")    << 0x0663 << false << false << true  << true  << false << false;
    // A letter-like number: it counts for letterOrNumber, but is neither a letter nor a decimal
    // digit. The superscript in the next row behaves the same way.
    VTest::newRow("roman twelve U+216B")      << 0x216b << false << false << true  << false << false << false;
    VTest::newRow("superscript 2 U+00B2")     << 0x00b2 << false << false << true  << false << false << false;
    VTest::newRow("combining acute U+0301")   << 0x0301 << false << false << false << false << false << false;
    // Half of a pair has no class of its own; only the whole code point can be classified.
    VTest::newRow("high surrogate U+D835")    << 0xd835 << false << false << false << false << false << false;
    VTest::newRow("low surrogate U+DC00")     << 0xdc00 << false << false << false << false << false << false;
    VTest::newRow("private use U+E000")       << 0xe000 << false << false << false << false << false << false;
    VTest::newRow("non-character U+FFFF")     << 0xffff << false << false << false << false << false << false;
    // clang-format on
}

void TestVChar::classes()
{
    VFETCH(int, unit);
    VFETCH(bool, space);
    VFETCH(bool, letter);
    VFETCH(bool, letterOrNumber);
    VFETCH(bool, digit);
    VFETCH(bool, upper);
    VFETCH(bool, lower);

    const VChar c(unit);
    VCOMPARE(c.isSpace(), space);
    VCOMPARE(c.isLetter(), letter);
    VCOMPARE(c.isLetterOrNumber(), letterOrNumber);
    VCOMPARE(c.isDigit(), digit);
    VCOMPARE(c.isUpper(), upper);
    VCOMPARE(c.isLower(), lower);
    // digitValue() is -1 exactly when isDigit() is false, so the superscript 2 gives -1 and not 2.
    // The table has no column for the value; conversions() checks exact ones.
    VCOMPARE(c.isDigit() ? c.digitValue() >= 0 : c.digitValue() == -1, true);
    // The code point forms agree with the code unit forms.
    VCOMPARE(VChar::isSpace(char32_t(unit)), space);
    VCOMPARE(VChar::isLetter(char32_t(unit)), letter);
}

// The inline ASCII answers match what the character database says.
void TestVChar::asciiAgreesWithTheDatabase()
{
    for (int u = 0; u < 128; ++u) {
        const VChar c(u);
        const VChar::Category cat = c.category();
        // This test and the one for numbers rely on the order of the enumerators: the letter
        // categories must be adjacent, from Letter_Uppercase to Letter_Other, and likewise the
        // number categories.
        const bool letter = cat >= VChar::Letter_Uppercase && cat <= VChar::Letter_Other;
        const bool number = cat >= VChar::Number_DecimalDigit && cat <= VChar::Number_Other;
        // Tab to carriage return have a control category, so the category alone would miss them
        // and they are added by value. The blank, 32, comes in through Separator_Space.
        const bool space = cat == VChar::Separator_Space || (u >= 9 && u <= 13);
        VCOMPARE(c.isLetter(), letter);
        VCOMPARE(c.isLetterOrNumber(), letter || number);
        VCOMPARE(c.isDigit(), cat == VChar::Number_DecimalDigit);
        VCOMPARE(c.isUpper(), cat == VChar::Letter_Uppercase);
        VCOMPARE(c.isLower(), cat == VChar::Letter_Lowercase);
        VCOMPARE(c.isSpace(), space);
    }
    // The loop only shows that the predicates and category() agree with each other. These fixed
    // values tie category() itself down.
    VCOMPARE(VChar(u'a').category(), VChar::Letter_Lowercase);
    VCOMPARE(VChar(u'(').category(), VChar::Punctuation_Open);
    VCOMPARE(VChar(u'+').category(), VChar::Symbol_Math);
    VCOMPARE(VChar(char16_t(0xd800)).category(), VChar::Other_Surrogate);
}

void TestVChar::caseMapping_data()
{
    VTest::addColumn<int>("unit");
    VTest::addColumn<int>("upper");
    VTest::addColumn<int>("lower");
    VTest::addColumn<int>("folded");

    VTest::newRow("ASCII letter") << int('q') << int('Q') << int('q') << int('q');
    VTest::newRow("ASCII digit") << int('5') << int('5') << int('5') << int('5');
    // A capital is its own upper case; lower case and folding both add 0x20 here.
    VTest::newRow("Latin-1") << 0x00c9 << 0x00c9 << 0x00e9 << 0x00e9;
    // Shows that folding is not the same as lowering: the final sigma is already lower case and
    // stays 0x03c2, but folds to the ordinary sigma 0x03c3, so both forms match in a search that
    // ignores case.
    VTest::newRow("Greek final sigma") << 0x03c2 << 0x03a3 << 0x03c2 << 0x03c3;
    // The result may lie far from the input: lowering 0x212a gives the ASCII letter k, 0x6b.
    VTest::newRow("Kelvin sign") << 0x212a << 0x212a << 0x006b << 0x006b;
    // 0xd801 begins pairs for letters that do have case, but one half cannot be mapped without the
    // other, so it comes back unchanged.
    VTest::newRow("surrogate unchanged") << 0xd801 << 0xd801 << 0xd801 << 0xd801;
}

void TestVChar::caseMapping()
{
    VFETCH(int, unit);
    VFETCH(int, upper);
    VFETCH(int, lower);
    VFETCH(int, folded);

    const VChar c(unit);
    VCOMPARE(int(c.toUpper().unicode()), upper);
    VCOMPARE(int(c.toLower().unicode()), lower);
    VCOMPARE(int(c.toCaseFolded().unicode()), folded);
}

void TestVChar::surrogates()
{
    const char32_t smile = 0x1f600;
    VVERIFY(VChar::requiresSurrogates(smile));
    // 0xffff is the last code point that fits in one unit.
    VVERIFY(!VChar::requiresSurrogates(0xffff));
    const VChar high(VChar::highSurrogate(smile));
    const VChar low(VChar::lowSurrogate(smile));
    // 0x1f600 minus 0x10000 is 0xf600. Its upper ten bits, 0x3d, are added to 0xd800 and its lower
    // ten, 0x200, to 0xdc00.
    VCOMPARE(int(high.unicode()), 0xd83d);
    VCOMPARE(int(low.unicode()), 0xde00);
    VVERIFY(high.isHighSurrogate() && !high.isLowSurrogate() && high.isSurrogate());
    VVERIFY(low.isLowSurrogate() && !low.isHighSurrogate() && low.isSurrogate());
    VCOMPARE(uint(VChar::surrogateToUcs4(high, low)), uint(smile));
    // The units directly before 0xd800 and after 0xdfff, so both ends of the surrogate range are
    // fixed.
    VVERIFY(!VChar(u'\ud7ff').isSurrogate());
    VVERIFY(!VChar(u'\ue000').isSurrogate());
    // Above the basic plane, the code point forms classify whole characters.
    VVERIFY(VChar::isLetter(U'\U0001D400')); // mathematical bold A
    // U+1D400 is the pair 0xd835 0xdc00. Both halves answer false to everything in classes_data(),
    // so only the code point form can give this result.
    VVERIFY(VChar::isUpper(U'\U0001D400'));
}

void TestVChar::conversions()
{
    VCOMPARE(VChar('a').unicode(), u'a');
    // Where char is signed, '\xe9' is negative; it must not be sign-extended to 0xffe9.
    VCOMPARE(VChar('\xe9').unicode(), u'\u00e9'); // 8-bit characters are Latin-1
    VCOMPARE(VChar(u'\u00e9').toLatin1(), '\xe9');
    // The euro sign lies above 0xff and has no Latin-1 value, so the conversion gives zero. A
    // caller cannot tell this from a real U+0000.
    VCOMPARE(VChar(u'\u20ac').toLatin1(), '\0');
    VVERIFY(VChar().isNull());
    VVERIFY(VChar(u'a') == u'a');
    VVERIFY(VChar(u'a') < VChar(u'b'));
    // Order goes by code unit, 66 before 97, and not by alphabet.
    VVERIFY(VChar(u'B') < VChar(u'a'));
    VCOMPARE(VChar(u'\u0663').digitValue(), 3);
    VCOMPARE(VChar(u'9').digitValue(), 9);
}

VTEST_MAIN(TestVChar)
