// Tests of the Zel/JavaScript lexer: token kinds and texts, cooked values,
// numbers, templates, regular expressions, lines and columns across LF, CR,
// CR LF and text beyond ASCII, comments recorded by the engine, legacy
// directives, and line-by-line mode with its partial kinds and continuation.

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsdirectives.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"

#include <limits>
#include <string>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::Grammar;

namespace VZelJS {
// Written in SourceLocation's own namespace, so an unqualified toString call finds it by
// argument-dependent lookup. The order is offset, length, line, column, the same as in the
// Loc(...) values of the tables, so printed text can be matched directly with a row.
std::string toString(const SourceLocation &l)
{
    return "(" + std::to_string(l.offset) + ", " + std::to_string(l.length) + ", " +
           std::to_string(l.startLine) + ", " + std::to_string(l.startColumn) + ")";
}
} // namespace VZelJS

namespace {

using Loc = SourceLocation;

// The size is passed explicitly, so zero bytes inside a test string reach the lexer. Measuring up
// to a terminator would cut the rows with zero units short.
VString text(const std::string &utf8)
{
    return VString::fromUtf8(utf8.data(), vsizetype(utf8.size()));
}

// Reverse of text(): building the result from pointer and size keeps zero units, so an expected
// value such as 'a\0b' is compared in full.
std::string utf8(VStringView view)
{
    const VByteArray bytes = view.toString().toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Short names of the kinds the tables use.
std::string kindName(int k)
{
    static const char *const punctuators[] = {
        "EOF", "&",  "&&",  "&=",  ":",    ",",   "/",  "/=", "=",  "==",   "===", ">=",
        ">",   ">>", ">>=", ">>>", ">>>=", "<=",  "(",  "<",  "<<", "<<=",  "-",   "-=",
        "--",  "!",  "!=",  "!==", "|",    "|=",  "ID", "||", "+",  "+=",   "++",  "?",
        "%",   "%=", "*",   "*=",  "**",   "**=", "~",  "^",  "^=", "@",    "=>",  "??",
        "?.",  ";",  ".",   "...", "{",    "}",   "[",  "]",  ")",  "?\?=", "&&=", "||="};
    // Kinds outside 0 to 59 fall through to the switch, which names only those kinds the tables
    // need.
    if (k >= 0 && k < int(sizeof(punctuators) / sizeof(*punctuators)))
        return punctuators[k];
    switch (k) {
    case Tok_Function:
        return "function";
    case Tok_Import:
        return "import";
    case Tok_Return:
        return "return";
    case Tok_Var:
        return "var";
    case Tok_If:
        return "if";
    case Tok_In:
        return "in";
    case Tok_Property:
        return "property";
    case Tok_Signal:
        return "signal";
    case Tok_Readonly:
        return "readonly";
    case Tok_Required:
        return "required";
    case Tok_Component:
        return "component";
    case Tok_As:
        return "as";
    case Tok_On:
        return "on";
    case Tok_NumericLiteral:
        return "NUM";
    case Tok_VersionNumber:
        return "VER";
    case Tok_StringLiteral:
        return "STR";
    case Tok_MultiLineStringLiteral:
        return "MSTR";
    case Tok_NoSubstitutionTemplate:
        return "TPL";
    case Tok_TemplateHead:
        return "HEAD";
    case Tok_TemplateMiddle:
        return "MID";
    case Tok_TemplateTail:
        return "TAIL";
    case Tok_Comment:
        return "COMMENT";
    case Tok_PartialComment:
        return "PCOMMENT";
    case Tok_PartialSingleQuoteString:
        return "PSTR1";
    case Tok_PartialDoubleQuoteString:
        return "PSTR2";
    case Tok_PartialTemplateHead:
        return "PHEAD";
    case Tok_PartialTemplateMiddle:
        return "PMID";
    case Tok_Error:
        return "ERROR";
    case Tok_PrivateName:
        return "PRIV";
    default:
        // A kind without a name still yields a distinct string, so a mismatch shows which number
        // the lexer returned.
        return "kind" + std::to_string(k);
    }
}

// "kind`text`" for every token up to the end or an error, space-separated.
std::string lexAll(Lexer &lexer)
{
    std::string out;
    // The bound turns a lexer that never reaches the end into a failed comparison instead of a
    // hanging test. Rows must therefore stay below 1000 tokens.
    for (int guard = 0; guard < 1000; ++guard) {
        const int k = lexer.lex();
        if (k == Tok_EndOfInput)
            break;
        if (!out.empty())
            out += ' ';
        out += kindName(k);
        if (k != Tok_Identifier || utf8(lexer.tokenText()) != utf8(lexer.tokenSpell()))
            out += '`' + utf8(lexer.tokenText()) + '`';
        else
            out += ':' + utf8(lexer.tokenSpell());
        // The error token is the last entry of the result; whatever follows it in the source is
        // not checked.
        if (k == Tok_Error)
            break;
    }
    return out;
}

// Turns each directive callback into one string, in call order, so a test can compare the whole
// sequence at once. The brackets around the version keep an empty one visible, as in "module Vyr
// [] as V at 1:1".
class Recorder : public Directives
{
public:
    std::vector<std::string> calls;
    void pragmaLibrary() override { calls.push_back("pragma library"); }
    void importFile(const VString &file, const VString &qualifier, int line, int column) override
    {
        calls.push_back("file " + std::string(file.toUtf8().constData()) + " as " +
                        qualifier.toUtf8().constData() + " at " + std::to_string(line) + ":" +
                        std::to_string(column));
    }
    void importModule(const VString &uri, const VString &version, const VString &qualifier,
                      int line, int column) override
    {
        calls.push_back("module " + std::string(uri.toUtf8().constData()) + " [" +
                        version.toUtf8().constData() + "] as " + qualifier.toUtf8().constData() +
                        " at " + std::to_string(line) + ":" + std::to_string(column));
    }
};

} // namespace

// Tests come in pairs: a function ending in _data declares columns and fills rows, and its partner
// fetches them under the same names with the same types. A renamed or retyped column must be
// changed in both.
class TestZelLexer : public VObject
{
    V_OBJECT(TestZelLexer, VObject)

public:
    // Kinds and texts of whole-code lexing (no engine).
    void tokens_data()
    {
        // The column zelMode is passed to setCode and decides whether words like property are
        // keywords and whether an import carries version numbers. The column expected uses the
        // format of lexAll.
        VTest::addColumn<std::string>("code");
        VTest::addColumn<bool>("zelMode");
        VTest::addColumn<std::string>("expected");
        // Many of these operators begin with a shorter one. If the lexer stopped too early, >>>=
        // would come out as >>> and =, and the strings would differ.
        VTest::newRow("longest punctuators")
            << ">>>= >>> >>= >> >= > ?? ?\?= ?. ... => **= ** &&= && ||= || !== != === == <<= <="
            << false
            << ">>>=`>>>=` >>>`>>>` >>=`>>=` >>`>>` >=`>=` >`>` ??`??` ?\?=`?\?=` ?.`?.` "
               "...`...` =>`=>` **=`**=` **`**` &&=`&&=` &&`&&` ||=`||=` ||`||` !==`!==` "
               "!=`!=` ===`===` ==`==` <<=`<<=` <=`<=`";
        // ECMAScript does not read ?. as optional chaining when a digit follows, so that a?.5:0
        // stays a conditional with the number .5.
        VTest::newRow("optional dot before a digit")
            << "a?.5:0" << false << "ID:a ?`?` NUM`.5` :`:` NUM`0`";
        VTest::newRow("zel keywords in document mode")
            << "property signal readonly required component as on" << true
            << "property`property` signal`signal` readonly`readonly` required`required` "
               "component`component` as`as` on`on`";
        VTest::newRow("zel keywords are names in scripts")
            << "property signal readonly required component as on" << false
            << "ID:property ID:signal ID:readonly ID:required ID:component ID:as ID:on";
        VTest::newRow("function has no trailing space")
            << "function f" << false << "function`function` ID:f";
        VTest::newRow("escaped identifier")
            << "\\u0046 \\u{6F}o" << false << "ID`\\u0046` ID`\\u{6F}o`";
        // The escape stands for the digit 8, which may continue a name but not start one. The
        // error token covers just the escape.
        VTest::newRow("escaped digit cannot start a name")
            << "\\u0038helloWorld" << false << "ERROR`\\u0038`";
        // A number must not run straight into a name; the error takes in the first offending
        // letter and stops there.
        VTest::newRow("digit cannot start a name") << "8helloWorld" << false << "ERROR`8h`";
        // The escape decodes to i, giving the word if. A reserved word spelled with an escape is
        // neither the keyword nor a valid name.
        VTest::newRow("escaped keyword") << "\\u0069f" << false << "ERROR`\\u0069f`";
        VTest::newRow("keyword and longer name")
            << "return returny" << false << "return`return` ID:returny";
        VTest::newRow("names beyond ASCII") << "été x𝒳 _$1" << false << "ID:été ID:x𝒳 ID:_$1";
        // The literal is split after each byte sequence because b, c and d are hexadecimal digits
        // and would otherwise be taken into the \x escape before them. The characters are U+00A0,
        // U+2003 and U+FEFF.
        VTest::newRow("white space beyond ASCII") << "a\xC2\xA0"
                                                     "b\xE2\x80\x83"
                                                     "c\xEF\xBB\xBF"
                                                     "d"
                                                  << false << "ID:a ID:b ID:c ID:d";
        VTest::newRow("strings with quotes")
            << "'a\"b' \"c'd\" 'e\\'f'" << false << "STR`'a\"b'` STR`\"c'd\"` STR`'e\\'f'`";
        // A bare line end does not break the string here but changes its kind to MSTR. With a
        // backslash before it, as in the next row, the kind stays STR.
        VTest::newRow("raw line end in a string")
            << "\"line 1\nline 2\"" << false << "MSTR`\"line 1\nline 2\"`";
        VTest::newRow("line continuation") << "'a\\\nb'" << false << "STR`'a\\\nb'`";
        // Each chunk's text includes its delimiters: the head runs from the backquote to ${, a
        // middle from } to ${, and the tail from } to the closing backquote.
        VTest::newRow("template chunks")
            << "`a${b}c${d}e`" << false << "HEAD``a${` ID:b MID`}c${` ID:d TAIL`}e``";
        // A closing brace is ambiguous: it may end an object or resume a template. Here the first
        // } ends the inner template's substitution, the second matches the object's {, and only
        // the last resumes the outer template, so braces have to be counted per open template.
        VTest::newRow("braces inside a substitution")
            << "`${ {a: `x${y}`}.a }`" << false
            << "HEAD``${` {`{` ID:a :`:` HEAD``x${` ID:y TAIL`}`` }`}` .`.` ID:a TAIL`}``";
        VTest::newRow("empty template") << "``" << false << "TPL````";
        // After an import in document mode, 2.15 is split into the integers 2 and 15 instead of
        // being read as a fraction. The 1.5 on the next line checks that this treatment ends with
        // the import.
        VTest::newRow("version numbers after an import")
            << "import Vyr.Test 2.15 as T\n1.5" << true
            << "import`import` ID:Vyr .`.` ID:Test VER`2` .`.` VER`15` as`as` ID:T NUM`1.5`";
        VTest::newRow("no versions in scripts")
            << "import Vyr 2.15" << false << "import`import` ID:Vyr NUM`2.15`";
        VTest::newRow("comments are skipped")
            << "a // one\n/* two\n */ b /**/c" << false << "ID:a ID:b ID:c";
        // A separator must stand between two digits. In 0x_1 none precedes it, so the error ends
        // after the prefix.
        VTest::newRow("numeric separators") << "1_000 0x_1" << false << "NUM`1_000` ERROR`0x`";
        VTest::newRow("double numeric separator") << "1__0" << false << "ERROR`1_`";
        // The suffix n is accepted on integers only, so 1.5n is an error that includes the suffix.
        VTest::newRow("big integers") << "10n 0n 1.5n" << false << "NUM`10n` NUM`0n` ERROR`1.5n`";
        // After a hash even a reserved word is an ordinary private name, which is why #if is not
        // an error.
        VTest::newRow("private names")
            << "#x a.#\\u0062 #if" << false << "PRIV`#x` ID:a .`.` PRIV`#\\u0062` PRIV`#if`";
        VTest::newRow("hash before a non-name") << "# x" << false << "ERROR`#`";
        VTest::newRow("hexadecimal without digits") << "0x;" << false << "ERROR`0x`";
        // This error text includes the character found where a digit was needed, unlike the row
        // above, where the text stops after 0x. A change to how errors advance shows up in these
        // rows.
        VTest::newRow("exponent without digits") << "1e+;" << false << "ERROR`1e+;`";
        VTest::newRow("unclosed string") << "'abc" << false << "ERROR`'abc`";
        // Without line-by-line mode an unclosed comment, string or template is an error reaching
        // to the end of the text; lineByLine_data expects partial kinds instead.
        VTest::newRow("unclosed comment") << "a /* b" << false << "ID:a ERROR`/* b`";
        VTest::newRow("unclosed template") << "`a${b}c" << false << "HEAD``a${` ID:b ERROR`}c`";
        VTest::newRow("bad escape") << "'\\x4'" << false << "ERROR`'\\x4'`";
        VTest::newRow("illegal character") << "a ¤ b" << false << "ID:a ERROR`¤`";
        // The scanning loops stop at the zero after the text; zero units
        // inside it are plain characters of literals.
        auto withZeros = [](const auto &literal) {
            // The literal arrives by reference as an array, so sizeof counts embedded zeros too;
            // subtracting one drops the terminator. A plain std::string conversion would stop at
            // the first zero.
            return std::string(literal, sizeof(literal) - 1);
        };
        VTest::newRow("zero units inside literals")
            << withZeros("'a\0b' `c\0d${e}\0` f") << false
            << withZeros("STR`'a\0b'` HEAD``c\0d${` ID:e TAIL`}\0`` ID:f");
        // The text's last unit is itself a zero and must still belong to the error token, so the
        // lexer has to tell it from the terminator by position, not by value.
        VTest::newRow("text ends inside a string after a zero unit")
            << withZeros("'a\0") << false << withZeros("ERROR`'a\0`");
        VTest::newRow("text ends inside a template after a zero unit")
            << withZeros("`a\0") << false << withZeros("ERROR``a\0`");
        VTest::newRow("text ends after a name and indentation") << "ab\n  \t" << false << "ID:ab";
        // The backslash is the final unit, so there is nothing left to escape; the scan must stop
        // at the end rather than step over it.
        VTest::newRow("text ends after a backslash in a string")
            << "'a\\" << false << "ERROR`'a\\`";
    }
    void tokens()
    {
        VFETCH(std::string, code);
        VFETCH(bool, zelMode);
        VFETCH(std::string, expected);
        Lexer lexer;
        lexer.setCode(text(code), 1, zelMode);
        VCOMPARE(lexAll(lexer), expected);
    }

    // Cooked values of strings, names and template chunks.
    void cookedValues_data()
    {
        // The column spell is the decoded value, while raw is the text with its escapes untouched.
        // Only template chunks have a raw value in these rows; for strings and names it is empty.
        VTest::addColumn<std::string>("code");
        VTest::addColumn<std::string>("spell");
        VTest::addColumn<std::string>("raw");
        // The length 8 is given because the expected value ends in a zero: a, line feed, b, tab,
        // A, B, C, zero. Without it the last character would be lost from the comparison.
        VTest::newRow("escapes") << "'a\\nb\\t\\x41\\u0042\\u{43}\\0'"
                                 << std::string("a\nb\tABC\0", 8) << "";
        // Octal 101 is 65, the letter A. An unknown escape such as \q yields the letter itself.
        VTest::newRow("legacy octal and identity escapes") << "'\\101\\q\\''"
                                                           << "Aq'"
                                                           << "";
        // CR LF after the backslash counts as one line end; were only the CR dropped, a line feed
        // would remain between a and b.
        VTest::newRow("line continuation disappears") << "'a\\\r\nb'"
                                                      << "ab"
                                                      << "";
        // Strings keep CR LF as written, whereas the template row below turns both CR LF and a
        // lone CR into LF, in the cooked and the raw value alike.
        VTest::newRow("raw line end kept") << "\"x\r\ny\""
                                           << "x\r\ny"
                                           << "";
        VTest::newRow("escaped name") << "\\u0046oo"
                                      << "Foo"
                                      << "";
        VTest::newRow("private name") << "#x1"
                                      << "#x1"
                                      << "";
        VTest::newRow("escaped private name") << "#\\u0046oo"
                                              << "#Foo"
                                              << "";
        VTest::newRow("template chunk") << "`a\\tb\r\nc\rd`"
                                        << "a\tb\nc\nd"
                                        << "a\\tb\nc\nd";
        // ECMAScript permits invalid escapes in tagged templates, so the chunk is not an error:
        // the cooked value is empty and the raw text is kept.
        VTest::newRow("template invalid escape") << "`\\u{zz}`"
                                                 << ""
                                                 << "\\u{zz}";
    }
    void cookedValues()
    {
        VFETCH(std::string, code);
        VFETCH(std::string, spell);
        VFETCH(std::string, raw);
        // Declared before the lexer that points to it, so it is destroyed after it.
        Engine engine;
        Lexer lexer(&engine);
        lexer.setCode(text(code), 1, false);
        const int k = lexer.lex();
        VVERIFY2(k != Tok_Error, lexer.errorMessage().toUtf8().constData());
        VCOMPARE(utf8(lexer.tokenSpell()), spell);
        VCOMPARE(utf8(lexer.rawString()), raw);
        // Proves that the first token consumed the whole row, so a value cut short cannot pass
        // with the rest left over as further tokens.
        VCOMPARE(lexer.lex(), int(Tok_EndOfInput));
    }

    // Values of numeric literals; an exponent form and a plain form agree.
    void numbers_data()
    {
        VTest::addColumn<std::string>("code");
        VTest::addColumn<double>("value");
        VTest::newRow("integer") << "1000" << 1000.0;
        VTest::newRow("exponent") << "1e3" << 1000.0;
        VTest::newRow("fraction with exponent") << "12.5E-1" << 1.25;
        VTest::newRow("leading dot") << ".5" << 0.5;
        VTest::newRow("trailing dot") << "5." << 5.0;
        VTest::newRow("hexadecimal") << "0x1F" << 31.0;
        VTest::newRow("octal") << "0o17" << 15.0;
        VTest::newRow("binary") << "0B101" << 5.0;
        // Octal 017 is 1 * 8 + 7 = 15. In the next row the digit 9 rules out octal, so 019 is read
        // as decimal 19 despite its leading zero.
        VTest::newRow("legacy octal") << "017" << 15.0;
        VTest::newRow("leading zero decimal") << "019" << 19.0;
        // The literal is 2^54 + 1. Doubles in that range are 4 apart, so it rounds down to 2^54,
        // the value expected.
        VTest::newRow("beyond 2^53") << "18014398509481985" << 18014398509481984.0;
        VTest::newRow("overflow") << "1e400" << std::numeric_limits<double>::infinity();
        VTest::newRow("separators") << "1_000_000" << 1000000.0;
        // Once the separators are removed this is 10.50e10, or 1.05e11, so they must be skipped in
        // the integer, fraction and exponent digits alike.
        VTest::newRow("separators in every part") << "1_0.5_0e1_0" << 1.05e11;
        // Doubles near 1e18 are 128 apart, so the final 1 is rounded away.
        VTest::newRow("separators in a long literal") << "1_000_000_000_000_000_001" << 1e18;
        VTest::newRow("separators in a binary literal") << "0b1_1" << 3.0;
        VTest::newRow("BigInt") << "10n" << 10.0;
        VTest::newRow("hexadecimal BigInt") << "0xFFn" << 255.0;
    }
    void numbers()
    {
        VFETCH(std::string, code);
        VFETCH(double, value);
        Lexer lexer;
        lexer.setCode(text(code), 1, false);
        VCOMPARE(lexer.lex(), int(Tok_NumericLiteral));
        VCOMPARE(lexer.tokenValue(), value);
        // The token must span the whole literal, including separators, a trailing dot and the
        // BigInt suffix. Comparing with the byte count works because the rows are plain ASCII;
        // other text would need the UTF-16 length.
        VCOMPARE(lexer.tokenLength(), vuint32(code.size()));
    }

    // Rescanning a slash as a regular expression.
    void regularExpressions_data()
    {
        VTest::addColumn<std::string>("code");
        VTest::addColumn<bool>("ok");
        VTest::addColumn<std::string>("pattern");
        VTest::addColumn<int>("flags");
        VTest::addColumn<int>("length");
        // The length counts both slashes and the flags but not the semicolon: 1 + 4 + 1 + 1 = 7.
        // Rows that fail carry filler in the last three columns, which the test never compares.
        VTest::newRow("global") << "/ab+c/g;" << true << "ab+c" << 1 << 7;
        VTest::newRow("no flags") << "/a/ ;" << true << "a" << 0 << 3;
        // Seven distinct flags set the seven low bits, 0x7F; the single-flag rows show g as 1 and
        // i as 2.
        VTest::newRow("all flags") << "/a/dgimsuy" << true << "a" << 0x7F << 10;
        // Neither the slash inside the brackets nor the escaped one ends the pattern; only the
        // seventh character does.
        VTest::newRow("slash in a class") << "/[/]\\//" << true << "[/]\\/" << 0 << 7;
        VTest::newRow("after equals") << "/=a/i" << true << "=a" << 2 << 5;
        VTest::newRow("repeated flag") << "/a/gg" << false << "" << 0 << 0;
        VTest::newRow("unknown flag") << "/a/x" << false << "" << 0 << 0;
        VTest::newRow("line end inside") << "/a\n/" << false << "" << 0 << 0;
    }
    void regularExpressions()
    {
        VFETCH(std::string, code);
        VFETCH(bool, ok);
        VFETCH(std::string, pattern);
        VFETCH(int, flags);
        VFETCH(int, length);
        Lexer lexer;
        lexer.setCode(text(code), 1, false);
        const int k = lexer.lex();
        // A slash first comes out as a division operator, because only the grammar knows whether
        // an expression may start there. The rescan has to follow directly, while that operator is
        // still the current token.
        VVERIFY(k == Tok_Divide || k == Tok_DivideEq);
        // When the operator was /=, its equals sign has already been consumed although it belongs
        // to the pattern. EqualPrefix restores it, so /=a/i gives the pattern =a.
        const bool scanned =
            lexer.scanRegExp(k == Tok_Divide ? Lexer::NoPrefix : Lexer::EqualPrefix);
        VCOMPARE(scanned, ok);
        if (!ok) {
            VVERIFY(!lexer.errorMessage().isEmpty());
            VCOMPARE(lexer.tokenKind(), k); // still a division for the scanner
            return;
        }
        // Success does not change the kind either, so a caller must go by the return value and not
        // by tokenKind.
        VCOMPARE(lexer.tokenKind(), k);
        VCOMPARE(utf8(lexer.regExpPattern()), pattern);
        VCOMPARE(int(lexer.regExpFlags()), flags);
        VCOMPARE(int(lexer.tokenLength()), length);
    }

    // Lines and columns (1-based, UTF-16 code units, a tab is one column).
    void locations_data()
    {
        VTest::addColumn<std::string>("code");
        VTest::addColumn<int>("firstLine");
        VTest::addColumn<std::vector<Loc>>("expected");
        VTest::newRow("LF, CR, CR LF")
            << "a\nb\rc\r\nd" << 1
            << std::vector<Loc>{Loc(0, 1, 1, 1), Loc(2, 1, 2, 1), Loc(4, 1, 3, 1), Loc(7, 1, 4, 1)};
        // The script letter lies outside the basic plane and takes two code units, so it has
        // length 2 and x lands in column 8.
        VTest::newRow("tab and text beyond ASCII")
            << "\tné 𝒳 x" << 1
            << std::vector<Loc>{Loc(1, 2, 1, 2), Loc(4, 2, 1, 5), Loc(7, 1, 1, 8)};
        VTest::newRow("blank lines and first line 0")
            << "\n\r\n\r a" << 0 << std::vector<Loc>{Loc(5, 1, 3, 2)};
        VTest::newRow("after a multi-line string")
            << "'a\r\nb' c" << 1 << std::vector<Loc>{Loc(0, 6, 1, 1), Loc(7, 1, 2, 4)};
        VTest::newRow("after a multi-line template")
            << "`a\nb\rc` d" << 1 << std::vector<Loc>{Loc(0, 7, 1, 1), Loc(8, 1, 3, 4)};
        VTest::newRow("after a block comment")
            << "/*\r\n*/ x" << 1 << std::vector<Loc>{Loc(7, 1, 2, 4)};
        // Indentation after a line feed, of every length around the runs of
        // four spaces the lexer skips at once.
        for (const int n : {1, 3, 4, 5, 8, 9, 12}) {
            // With n = 5 the lexer skips one run of four and one single space, giving offset 2 + 5
            // = 7 and column 6.
            VTest::newRow(("indentation of " + std::to_string(n)).c_str())
                << "a\n" + std::string(size_t(n), ' ') + "b" << 1
                << std::vector<Loc>{Loc(0, 1, 1, 1), Loc(vuint32(2 + n), 1, 2, vuint32(n + 1))};
        }
        VTest::newRow("spaces, a tab, spaces")
            << "a\n    \t  b" << 1 << std::vector<Loc>{Loc(0, 1, 1, 1), Loc(9, 1, 2, 8)};
        // Eight spaces are exactly two runs, so the end comes right after a full run; no token may
        // be reported and nothing read beyond it.
        VTest::newRow("indentation up to the end")
            << "a\n        " << 1 << std::vector<Loc>{Loc(0, 1, 1, 1)};
        VTest::newRow("indentation of a blank line")
            << "a\n    \r\n    b" << 1 << std::vector<Loc>{Loc(0, 1, 1, 1), Loc(12, 1, 3, 5)};
    }
    void locations()
    {
        VFETCH(std::string, code);
        VFETCH(int, firstLine);
        VFETCH(std::vector<Loc>, expected);
        Lexer lexer;
        lexer.setCode(text(code), firstLine, false);
        std::vector<Loc> actual;
        // An error ends the loop without being recorded, so it shows up as a list shorter than
        // expected.
        for (int k = lexer.lex(); k != Tok_EndOfInput && k != Tok_Error; k = lexer.lex())
            actual.push_back(Loc(lexer.tokenOffset(), lexer.tokenLength(),
                                 vuint32(lexer.tokenStartLine()),
                                 vuint32(lexer.tokenStartColumn())));
        VCOMPARE(actual, expected);
    }

    // The engine records each comment without its markers.
    void comments_data()
    {
        VTest::addColumn<std::string>("code");
        VTest::addColumn<std::vector<Loc>>("expected");
        VTest::newRow("line comment of 39 characters")
            << "//" + std::string(39, 'x') + "\nItem {}" << std::vector<Loc>{Loc(2, 39, 1, 3)};
        VTest::newRow("block comment over lines")
            << "a\n/* one\r\ntwo */ b" << std::vector<Loc>{Loc(4, 10, 2, 3)};
        VTest::newRow("empty block comment") << "/**/" << std::vector<Loc>{Loc(2, 0, 1, 3)};
        VTest::newRow("line comment at the end")
            << "a  // important comment here " << std::vector<Loc>{Loc(5, 24, 1, 6)};
        VTest::newRow("comment markers inside strings")
            << "'//' \"/*\" `/**/` /*c*/" << std::vector<Loc>{Loc(19, 1, 1, 20)};
    }
    void comments()
    {
        VFETCH(std::string, code);
        VFETCH(std::vector<Loc>, expected);
        Engine engine;
        Lexer lexer(&engine);
        lexer.setCode(text(code), 1, true);
        // With whole-code lexing, comments go to the engine and never come back as tokens. The
        // loop has to run to the end before the list is read.
        for (int k = lexer.lex(); k != Tok_EndOfInput; k = lexer.lex())
            VVERIFY(k != Tok_Error);
        std::vector<Loc> actual(engine.comments().begin(), engine.comments().end());
        VCOMPARE(actual, expected);
        // The engine must hold the complete source, since recorded locations are offsets into it.
        // Sizes are compared in UTF-16 units, hence the conversion through text().
        VCOMPARE(engine.code().size(), vsizetype(text(code).size()));
    }

    // Legacy directives of JavaScript files are reported, not lexed.
    void directives_data()
    {
        VTest::addColumn<std::string>("code");
        VTest::addColumn<std::vector<std::string>>("calls");
        VTest::addColumn<std::string>("tokens");
        // A comment may come before directives, indentation is allowed and a semicolon may close
        // the line. The reported position is that of the dot, so the indented import is at 4:3.
        VTest::newRow("all three")
            << "// head\n.pragma library\n.import \"main.js\" as Main\n"
               "  .import Vyr.Test 1.2 as T;\nconsole.log(Main.a);\n"
            << std::vector<std::string>{"pragma library", "file main.js as Main at 3:1",
                                        "module Vyr.Test [1.2] as T at 4:3"}
            << "ID:console .`.` ID:log (`(` ID:Main .`.` ID:a )`)` ;`;`";
        VTest::newRow("module without version")
            << ".import Vyr as V\nx" << std::vector<std::string>{"module Vyr [] as V at 1:1"}
            << "ID:x";
        VTest::newRow("only before the first token")
            << "x\n.pragma library" << std::vector<std::string>{}
            << "ID:x .`.` ID:pragma ID:library";
        // A leading dot alone does not mean a directive; the digit after it makes this a number.
        VTest::newRow("a number is no directive")
            << ".5" << std::vector<std::string>{} << "NUM`.5`";
        // Without the as clause the import is rejected: the error spans the directive up to the
        // line end, and the recorder gets no call for it.
        VTest::newRow("malformed import")
            << ".import \"a.js\"\nx" << std::vector<std::string>{} << "ERROR`.import \"a.js\"`";
        VTest::newRow("unknown pragma")
            << ".pragma strict\nx" << std::vector<std::string>{} << "ERROR`.pragma strict`";
    }
    void directives()
    {
        VFETCH(std::string, code);
        VFETCH(std::vector<std::string>, calls);
        VFETCH(std::string, tokens);
        Engine engine;
        Recorder recorder;
        // Directives are read ahead of the first token, so the recorder has to be in place before
        // lexing starts.
        engine.setDirectives(&recorder);
        Lexer lexer(&engine);
        lexer.setCode(text(code), 1, false);
        VCOMPARE(lexAll(lexer), tokens);
        VCOMPARE(recorder.calls, calls);
        VCOMPARE(engine.code().size(), vsizetype(text(code).size()));
    }

    // Line-by-line mode: each row lexes its lines one after the other, every
    // line continuing from the state the previous one left.
    void lineByLine_data()
    {
        VTest::addColumn<std::vector<std::string>>("lines");
        VTest::addColumn<std::vector<std::string>>("expected");
        VTest::addColumn<int>("lastKind");
        // An open comment ends its line as a partial token that includes the line feed. The next
        // line starts inside it and yields a normal COMMENT token holding only that line's share.
        VTest::newRow("block comment over two lines")
            << std::vector<std::string>{"a /* b\n", "c */ d\n"}
            << std::vector<std::string>{"ID:a PCOMMENT`/* b\n`", "COMMENT`c */` ID:d"}
            << int(Tok_Identifier);
        VTest::newRow("comments are tokens")
            << std::vector<std::string>{"a // b\n"}
            << std::vector<std::string>{"ID:a COMMENT`// b`"} << int(Tok_Comment);
        // The continued part has no opening quote in its text; the state alone tells the lexer
        // that it is in a string and which quote ends it.
        VTest::newRow("single-quoted string over lines")
            << std::vector<std::string>{"x = 'abc\\\n", "def' + 1\n"}
            << std::vector<std::string>{"ID:x =`=` PSTR1`'abc\\\n`", "STR`def'` +`+` NUM`1`"}
            << int(Tok_NumericLiteral);
        VTest::newRow("double-quoted string left open")
            << std::vector<std::string>{"\"abc\n", "def\n"}
            << std::vector<std::string>{"PSTR2`\"abc\n`", "PSTR2`def\n`"}
            << int(Tok_PartialDoubleQuoteString);
        // A continued chunk takes its kind from how it ends: line two completes the head at ${,
        // then }, with no end on that line, is a partial middle. The last line, resuming that
        // chunk and ending at the backquote, is TPL; a chunk that starts and ends on one line
        // gives TAIL, as in the next row.
        VTest::newRow("template head over lines")
            << std::vector<std::string>{"`a\n", "b ${x}\n", "c`\n"}
            << std::vector<std::string>{"PHEAD``a\n`", "HEAD`b ${` ID:x PMID`}\n`", "TPL`c``"}
            << int(Tok_NoSubstitutionTemplate);
        // The state must carry the brace depth as well: line two's first } closes the object
        // opened on line one, and only the second resumes the template.
        VTest::newRow("substitution over lines")
            << std::vector<std::string>{"`a${ {\n", "b: 1}.b }c`\n"}
            << std::vector<std::string>{"HEAD``a${` {`{`",
                                        "ID:b :`:` NUM`1` }`}` .`.` ID:b TAIL`}c``"}
            << int(Tok_TemplateTail);
        VTest::newRow("version of an import")
            << std::vector<std::string>{"import Vyr.Test 2.15\n"}
            << std::vector<std::string>{"import`import` ID:Vyr .`.` ID:Test VER`2` .`.` VER`15`"}
            << int(Tok_VersionNumber);
    }
    void lineByLine()
    {
        VFETCH(std::vector<std::string>, lines);
        VFETCH(std::vector<std::string>, expected);
        VFETCH(int, lastKind);
        std::vector<std::string> actual;
        Lexer::State state;
        for (const std::string &line : lines) {
            // A new lexer for every line ensures that nothing but the saved state links the lines,
            // as in an editor that rescans a single line.
            Lexer lexer(nullptr, Lexer::LexMode::LineByLine);
            // Set before setCode, which is told to continue, so the new line starts from this
            // state and not from a fresh one.
            lexer.setState(state);
            lexer.setCode(text(line), -1, true, Lexer::CodeContinuation::Continue);
            actual.push_back(lexAll(lexer));
            state = lexer.state();
        }
        VCOMPARE(actual, expected);
        // lexAll has already read past the last token, so this also checks that reaching the end
        // does not overwrite the kind kept in the state.
        VCOMPARE(state.tokenKind, lastKind);
    }

    // The identifier check of the language server: the first token is an
    // identifier and the next one the end.
    void identifierCheck_data()
    {
        VTest::addColumn<std::string>("name");
        VTest::addColumn<bool>("valid");
        VTest::newRow("escape") << "\\u0046" << true;
        VTest::newRow("escaped digit first") << "\\u0038helloWorld" << false;
        VTest::newRow("digit first") << "8helloWorld" << false;
        VTest::newRow("keyword") << "return" << false;
        VTest::newRow("longer than a keyword") << "returny" << true;
        VTest::newRow("plain") << "helloWorld" << true;
        VTest::newRow("two names") << "a b" << false;
        // Rejected because the check lexes in document mode; in script mode the same word would be
        // an identifier.
        VTest::newRow("zel keyword") << "property" << false;
    }
    void identifierCheck()
    {
        VFETCH(std::string, name);
        VFETCH(bool, valid);
        Lexer lexer;
        lexer.setCode(text(name), 0, true);
        // The && runs the two calls in order and skips the second if the first fails. A keyword or
        // bad start fails the first, while "a b" passes it and fails on finding another name
        // instead of the end.
        const bool identifier = lexer.lex() == Tok_Identifier && lexer.lex() == Tok_EndOfInput;
        VCOMPARE(identifier, valid);
    }

    // Snapshots put the lexer back exactly, templates and comments included.
    void snapshot()
    {
        Engine engine;
        Lexer lexer(&engine);
        lexer.setCode(text("`a${ b /* c */ }d` e"), 1, false);
        VCOMPARE(lexer.lex(), int(Tok_TemplateHead));
        // Taken inside the substitution, so the restored lexer must again know that the coming }
        // resumes a template; otherwise it would come out as a plain brace.
        lexer.saveSnapshot();
        std::string ahead = lexAll(lexer);
        lexer.restoreSnapshot();
        // Reading ahead recorded the comment, so restoring must take it out of the engine again.
        // Otherwise the second pass would add it twice and the final count would be 2.
        VCOMPARE(engine.comments().size(), vsizetype(0));
        VCOMPARE(lexAll(lexer), ahead);
        // Comparing the passes with each other is not enough, since both could go wrong in the
        // same way; this pins the tokens themselves.
        VCOMPARE(ahead, std::string("ID:b TAIL`}d`` ID:e"));
        VCOMPARE(engine.comments().size(), vsizetype(1));
    }

    // Each test function is listed with its _data partner. The snapshot test has none because it
    // is a single fixed case. Keep this list in step with the functions above.
    V_SLOTS_BEGIN
    V_SLOT(tokens_data)
    V_SLOT(tokens)
    V_SLOT(cookedValues_data)
    V_SLOT(cookedValues)
    V_SLOT(numbers_data)
    V_SLOT(numbers)
    V_SLOT(regularExpressions_data)
    V_SLOT(regularExpressions)
    V_SLOT(locations_data)
    V_SLOT(locations)
    V_SLOT(comments_data)
    V_SLOT(comments)
    V_SLOT(directives_data)
    V_SLOT(directives)
    V_SLOT(lineByLine_data)
    V_SLOT(lineByLine)
    V_SLOT(identifierCheck_data)
    V_SLOT(identifierCheck)
    V_SLOT(snapshot)
    V_SLOTS_END
};

VTEST_MAIN(TestZelLexer)
