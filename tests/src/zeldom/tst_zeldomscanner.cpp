// The line token scanner: tokens of one line from the state the lines before
// it left (comments, strings and templates that go on, regular expressions
// against divisions, versions), the classifiers and token printing.

#include "zeldom/vzeldomscanner.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <string>

using namespace VZelJS::Dom;
using namespace VZelJS::Grammar;
using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

// Prints a token in the same order as the expected lists below, so offset 4, length 3 and
// Tok_Identifier come out as "{4, 3, 30}". The kind appears as its number, to be looked up in the
// grammar's token list.
std::string toString(const Token &t)
{
    return "{" + std::to_string(t.offset) + ", " + std::to_string(t.length) + ", " +
           std::to_string(t.lexKind) + "}";
}

} // namespace Dom
} // namespace VZelJS

namespace {

using Tokens = VList<Token>;

// Scans the lines in turn; the tokens of the last one.
Tokens scanLines(Scanner &scanner, const VStringList &lines)
{
    // The first line starts from a default state, with no comment, string or template open. The
    // scanner is taken by reference so that the caller can still read the state after the last
    // line.
    Scanner::State state;
    Tokens tokens;
    // Tokens are replaced on each turn, so the earlier lines count only through the state they
    // leave. With no lines the result is empty and the scanner is never run.
    for (const VString &line : lines) {
        tokens = scanner(line, state);
        // The next call gets its starting state as an argument, so the state must be copied out
        // here. Without this step the second line of a comment or template would be read as plain
        // code.
        state = scanner.state();
    }
    return tokens;
}

} // namespace

// Functions come in pairs: one ending in _data fills a table, and the one without the ending
// fetches a row's values by column name. The others hold their own input.
class TestZelDomScanner : public VObject
{
    V_OBJECT(TestZelDomScanner, VObject)

private:
    void tokens_data();
    void tokens();
    void regexpWarning();
    void htmlComments_data();
    void htmlComments();
    void classifiers_data();
    void classifiers();
    void dump();
    void equality();

    // This list repeats the declarations above, the _data functions included, so both have to
    // change together.
    V_META_BEGIN
    V_SLOT(tokens_data)
    V_SLOT(tokens)
    V_SLOT(regexpWarning)
    V_SLOT(htmlComments_data)
    V_SLOT(htmlComments)
    V_SLOT(classifiers_data)
    V_SLOT(classifiers)
    V_SLOT(dump)
    V_SLOT(equality)
    V_META_END
};

// Values are streamed in the order of the columns: lines, expected tokens, then the three flags.
// Token offsets and lengths count characters within the last line only, starting from 0.
void TestZelDomScanner::tokens_data()
{
    VTest::addColumn<VStringList>("lines"); // scanned in turn
    VTest::addColumn<Tokens>("expected");   // tokens of the last line
    VTest::addColumn<bool>("multiline");    // the last line ends inside something open
    VTest::addColumn<bool>("inComment");    // ... inside a block comment
    VTest::addColumn<bool>("regexp");       // a slash after the line starts a regexp

    VTest::newRow("import version")
        << VStringList{u"import Foo 2.15"_s}
        << Tokens{{0, 6, Tok_Import}, {7, 3, Tok_Identifier}, {11, 4, Tok_NumericLiteral}} << false
        << false << true;
    // A lone major number after an import gets its own kind, Tok_VersionNumber, while "2.15" in
    // the row above stays one numeric literal of four characters.
    VTest::newRow("import major version only")
        << VStringList{u"import Foo 2"_s}
        << Tokens{{0, 6, Tok_Import}, {7, 3, Tok_Identifier}, {11, 1, Tok_VersionNumber}} << false
        << false << true;
    VTest::newRow("no version outside imports")
        << VStringList{u"x: 2.15"_s}
        << Tokens{{0, 1, Tok_Identifier}, {1, 1, Tok_Colon}, {3, 4, Tok_NumericLiteral}} << false
        << false << true;
    // A whole regular expression, flags included, is one token of kind Tok_Divide, the same kind
    // as the operator. Only the length tells them apart: "/x+/g" starts at 4 and has 5 characters.
    // Another slash right after it would divide, hence the last false.
    VTest::newRow("regexp after assignment")
        << VStringList{u"a = /x+/g"_s}
        << Tokens{{0, 1, Tok_Identifier}, {2, 1, Tok_Eq}, {4, 5, Tok_Divide}} << false << false
        << false;
    // The default state lets a regular expression start, so the first slash opens "/ab/" with
    // nothing before it. The closing parenthesis at the end turns the flag off again.
    VTest::newRow("regexp at line start")
        << VStringList{u"/ab/.test(s)"_s}
        << Tokens{{0, 4, Tok_Divide}, {4, 1, Tok_Dot},         {5, 4, Tok_Identifier},
                  {9, 1, Tok_LParen}, {10, 1, Tok_Identifier}, {11, 1, Tok_RParen}}
        << false << false << false;
    // After a closing parenthesis a slash divides, so "/b/" gives three tokens at 5, 6 and 7, not
    // one of length 3.
    VTest::newRow("division after parenthesis")
        << VStringList{u"f(a) /b/ c"_s}
        << Tokens{{0, 1, Tok_Identifier}, {1, 1, Tok_LParen},    {2, 1, Tok_Identifier},
                  {3, 1, Tok_RParen},     {5, 1, Tok_Divide},    {6, 1, Tok_Identifier},
                  {7, 1, Tok_Divide},     {9, 1, Tok_Identifier}}
        << false << false << true;
    // The slash at 2, followed by a space, is a one-character division. The slash at 4 comes after
    // that operator and opens "/re/", four characters long.
    VTest::newRow("division before spaces, then regexp")
        << VStringList{u"a / /re/"_s}
        << Tokens{{0, 1, Tok_Identifier}, {2, 1, Tok_Divide}, {4, 4, Tok_Divide}} << false << false
        << false;
    // The flag is true after a name, as the end of this row shows, yet the slash at 6 still
    // divides. Read as a regular expression, "/ b /" would be a single token of length 5.
    VTest::newRow("divisions between spaces")
        << VStringList{u"x = a / b / c"_s}
        << Tokens{{0, 1, Tok_Identifier}, {2, 1, Tok_Eq},         {4, 1, Tok_Identifier},
                  {6, 1, Tok_Divide},     {8, 1, Tok_Identifier}, {10, 1, Tok_Divide},
                  {12, 1, Tok_Identifier}}
        << false << false << true;
    VTest::newRow("divide-assign")
        << VStringList{u"a /= 2"_s}
        << Tokens{{0, 1, Tok_Identifier}, {2, 2, Tok_DivideEq}, {5, 1, Tok_NumericLiteral}} << false
        << false << true;
    // A slash inside a character class does not end the expression. The token runs from 8 to 12,
    // length 5; stopping at the inner slash would give "/[/" with length 3.
    VTest::newRow("regexp after opener")
        << VStringList{u"s.match(/[/]/)"_s}
        << Tokens{{0, 1, Tok_Identifier}, {1, 1, Tok_Dot},    {2, 5, Tok_Identifier},
                  {7, 1, Tok_LParen},     {8, 5, Tok_Divide}, {13, 1, Tok_RParen}}
        << false << false << false;
    // A comment that the line does not close gets the partial kind and runs to the end of the
    // line, from 5 to 11. The regexp flag keeps the value it had after the number.
    VTest::newRow("block comment left open") << VStringList{u"x: 1 /* open"_s}
                                             << Tokens{{0, 1, Tok_Identifier},
                                                       {1, 1, Tok_Colon},
                                                       {3, 1, Tok_NumericLiteral},
                                                       {5, 7, Tok_PartialComment}}
                                             << true << true << true;
    // Leading spaces belong to the comment, so the token covers all six characters from offset 0.
    VTest::newRow("block comment goes on")
        << VStringList{u"/* open"_s, u"  more"_s} << Tokens{{0, 6, Tok_PartialComment}} << true
        << true << true;
    VTest::newRow("block comment closed on the next line")
        << VStringList{u"/* open"_s, u"still */ y"_s}
        << Tokens{{0, 8, Tok_Comment}, {9, 1, Tok_Identifier}} << false << false << true;
    // An open comment still yields a token here, with length 0, so a consumer must accept tokens
    // that cover no characters.
    VTest::newRow("empty line inside a comment")
        << VStringList{u"/* open"_s, u""_s} << Tokens{{0, 0, Tok_PartialComment}} << true << true
        << true;
    // The comment includes its trailing space, 8 characters from offset 5. It ends with its line,
    // so nothing stays open.
    VTest::newRow("line comment") << VStringList{u"x: 1 // note "_s}
                                  << Tokens{{0, 1, Tok_Identifier},
                                            {1, 1, Tok_Colon},
                                            {3, 1, Tok_NumericLiteral},
                                            {5, 8, Tok_Comment}}
                                  << false << false << true;
    // The marks around a substitution, "${" at 2 and "}" at 5, are reported as Tok_Plus with
    // lengths 2 and 1. The quotes are part of the head and tail tokens, so "c" and its closing
    // quote have length 2.
    VTest::newRow("template with a substitution") << VStringList{u"`a${b}c`"_s}
                                                  << Tokens{{0, 2, Tok_TemplateHead},
                                                            {2, 2, Tok_Plus},
                                                            {4, 1, Tok_Identifier},
                                                            {5, 1, Tok_Plus},
                                                            {6, 2, Tok_TemplateTail}}
                                                  << false << false << true;
    VTest::newRow("template with two substitutions")
        << VStringList{u"`a${b}c${d}e`"_s}
        << Tokens{{0, 2, Tok_TemplateHead}, {2, 2, Tok_Plus},           {4, 1, Tok_Identifier},
                  {5, 1, Tok_Plus},         {6, 1, Tok_TemplateMiddle}, {7, 2, Tok_Plus},
                  {9, 1, Tok_Identifier},   {10, 1, Tok_Plus},          {11, 2, Tok_TemplateTail}}
        << false << false << true;
    // The line ends before it is known whether another substitution or the closing quote follows,
    // so the last piece is a partial middle, not a tail.
    VTest::newRow("template open after a substitution")
        << VStringList{u"x = `a${b}c"_s} << Tokens{{0, 1, Tok_Identifier},
                                                   {2, 1, Tok_Eq},
                                                   {4, 2, Tok_TemplateHead},
                                                   {6, 2, Tok_Plus},
                                                   {8, 1, Tok_Identifier},
                                                   {9, 1, Tok_Plus},
                                                   {10, 1, Tok_PartialTemplateMiddle}}
        << true << false << true;
    // The second line's opening text "d" is reported as a head, although the template already had
    // a substitution on the line before. Tok_Plus stands for the marks at 1 and 4 and for the real
    // addition at 8, so the kind alone cannot tell them apart.
    VTest::newRow("template across lines")
        << VStringList{u"x = `a${b}c"_s, u"d${e}f` + 1"_s}
        << Tokens{{0, 1, Tok_TemplateHead},   {1, 2, Tok_Plus},         {3, 1, Tok_Identifier},
                  {4, 1, Tok_Plus},           {5, 2, Tok_TemplateTail}, {8, 1, Tok_Plus},
                  {10, 1, Tok_NumericLiteral}}
        << false << false << true;
    // The piece on the closing line takes the finished kind, and the regexp flag is off after it.
    // After a template tail, as in the rows above, the flag is on.
    VTest::newRow("template without substitution across lines")
        << VStringList{u"`first"_s, u"second`"_s} << Tokens{{0, 7, Tok_NoSubstitutionTemplate}}
        << false << false << false;
    VTest::newRow("template still open")
        << VStringList{u"`first"_s, u"  second"_s} << Tokens{{0, 8, Tok_PartialTemplateHead}}
        << true << false << false;
    // The doubled backslash in the C++ source is one character in the scanned line. It carries the
    // string over, so "def'" closes it as a normal literal of length 4.
    VTest::newRow("string continued after a backslash")
        << VStringList{u"s: 'abc\\"_s, u"def' + t"_s}
        << Tokens{{0, 4, Tok_StringLiteral}, {5, 1, Tok_Plus}, {7, 1, Tok_Identifier}} << false
        << false << true;
    // The backslash counts towards the open string: quote, three letters and backslash make 5
    // characters from offset 3.
    VTest::newRow("string open") << VStringList{u"s: \"abc\\"_s}
                                 << Tokens{{0, 1, Tok_Identifier},
                                           {1, 1, Tok_Colon},
                                           {3, 5, Tok_PartialDoubleQuoteString}}
                                 << true << false << false;
    VTest::newRow("line with its line feed")
        << VStringList{u"a /* b\n"_s} << Tokens{{0, 1, Tok_Identifier}, {2, 4, Tok_PartialComment}}
        << true << true << true;
    VTest::newRow("function keyword")
        << VStringList{u"function f() {}"_s}
        << Tokens{{0, 8, Tok_Function}, {9, 1, Tok_Identifier}, {10, 1, Tok_LParen},
                  {11, 1, Tok_RParen},  {13, 1, Tok_LBrace},    {14, 1, Tok_RBrace}}
        << false << false << false;
    VTest::newRow("empty line") << VStringList{u""_s} << Tokens{} << false << false << true;
}

void TestZelDomScanner::tokens()
{
    VFETCH(VStringList, lines);
    VFETCH(Tokens, expected);
    VFETCH(bool, multiline);
    VFETCH(bool, inComment);
    VFETCH(bool, regexp);
    Scanner scanner;
    scanner.zelMode = true;
    // This comparison has to come first, since it runs the scan that leaves the state checked
    // below.
    VCOMPARE(scanLines(scanner, lines), expected);
    VCOMPARE(scanner.state().isMultiline(), multiline);
    VCOMPARE(scanner.state().isMultilineComment(), inComment);
    VCOMPARE(scanner.state().regexpMightFollow, regexp);
}

void TestZelDomScanner::regexpWarning()
{
    // A slash that should start a regular expression but cannot stays a
    // division, with a warning.
    Scanner scanner;
    scanner.zelMode = true;
    // Set up before the scan, because the warning is issued while the line is read. The pattern is
    // tied to the start of the message, so rewording that message means changing it here too.
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"^lexing error scannign regexp in"_s));
    const Tokens tokens = scanner(u"x = /abc"_s, Scanner::State());
    // With no closing slash, the token shrinks to the single character at 4 and scanning goes on
    // right behind it, so "abc" becomes a name at 5.
    VCOMPARE(
        tokens,
        (Tokens{
            {0, 1, Tok_Identifier}, {2, 1, Tok_Eq}, {4, 1, Tok_Divide}, {5, 3, Tok_Identifier}}));
    // The flag is that of the name "abc". Had the slash opened an expression, it would be false,
    // as in the "regexp after assignment" row.
    VVERIFY(scanner.state().regexpMightFollow);
}

void TestZelDomScanner::htmlComments_data()
{
    // Scripts know two more line comments: "<!--" anywhere and "-->" with
    // nothing but white space before it on its line.
    VTest::addColumn<VString>("line");
    VTest::addColumn<bool>("html"); // the scanner reads them
    VTest::addColumn<Tokens>("expected");
    VTest::newRow("<!-- after code")
        << u"a <!-- b"_s << true << Tokens{{0, 1, Tok_Identifier}, {2, 6, Tok_Comment}};
    // With the option off, the same four characters split into "<" at 2, "!" at 3 and "--" at 4,
    // and the name after them is scanned as code.
    VTest::newRow("<!-- read as operators when off") << u"a <!-- b"_s << false
                                                     << Tokens{{0, 1, Tok_Identifier},
                                                               {2, 1, Tok_Lt},
                                                               {3, 1, Tok_Not},
                                                               {4, 2, Tok_MinusMinus},
                                                               {7, 1, Tok_Identifier}};
    // The white space before the mark is not part of the comment, which starts at 2 and has 8
    // characters.
    VTest::newRow("--> first on its line")
        << u"  --> note"_s << true << Tokens{{2, 8, Tok_Comment}};
    // An earlier block comment does not count as code, so the mark at 8 still opens a line
    // comment, 5 characters long.
    VTest::newRow("--> after a block comment first on its line")
        << u"/* a */ --> b"_s << true << Tokens{{0, 7, Tok_Comment}, {8, 5, Tok_Comment}};
    VTest::newRow("--> after code is an operator") << u"a --> b"_s << true
                                                   << Tokens{{0, 1, Tok_Identifier},
                                                             {2, 2, Tok_MinusMinus},
                                                             {4, 1, Tok_Gt},
                                                             {6, 1, Tok_Identifier}};
}

void TestZelDomScanner::htmlComments()
{
    VFETCH(VString, line);
    VFETCH(bool, html);
    VFETCH(Tokens, expected);
    Scanner scanner;
    scanner.zelMode = true;
    // The options are set before the call, as they decide how this one line is read.
    scanner.htmlComments = html;
    VCOMPARE(scanner(line, Scanner::State()), expected);
    // Both script comments end with their line, so they must not leave the state open for the next
    // one.
    VVERIFY(!scanner.state().isMultiline());
}

void TestZelDomScanner::classifiers_data()
{
    VTest::addColumn<int>("kind");
    // Which classifiers accept the kind: delimiter, identifier, JavaScript
    // keyword, declarative keyword, comment, string, invalid.
    VTest::addColumn<VString>("accepted");

    VTest::newRow("comma") << int(Tok_Comma) << u"delimiter"_s;
    VTest::newRow("colon") << int(Tok_Colon) << u"delimiter"_s;
    VTest::newRow("left parenthesis") << int(Tok_LParen) << u"delimiter"_s;
    VTest::newRow("arrow") << int(Tok_Arrow) << u"delimiter"_s;
    VTest::newRow("optional dot") << int(Tok_OptionalDot) << u"delimiter"_s;
    VTest::newRow("at") << int(Tok_At) << u"delimiter"_s;
    // Regular expression tokens share this kind, so the classifier calls them delimiters as well.
    VTest::newRow("division") << int(Tok_Divide) << u"delimiter"_s;
    VTest::newRow("left brace") << int(Tok_LBrace) << u""_s;
    VTest::newRow("right parenthesis") << int(Tok_RParen) << u""_s;
    VTest::newRow("increment") << int(Tok_PlusPlus) << u""_s;
    VTest::newRow("semicolon") << int(Tok_Semicolon) << u""_s;
    VTest::newRow("automatic semicolon") << int(Tok_AutomaticSemicolon) << u""_s;
    VTest::newRow("dot") << int(Tok_Dot) << u""_s;
    VTest::newRow("identifier") << int(Tok_Identifier) << u"identifier"_s;
    // The classes overlap: this kind is both an identifier and a declarative keyword, and both
    // names are expected.
    VTest::newRow("property") << int(Tok_Property) << u"identifier zel"_s;
    VTest::newRow("import") << int(Tok_Import) << u"identifier zel"_s;
    VTest::newRow("on") << int(Tok_On) << u"identifier zel"_s;
    // Some JavaScript words, such as "try" and "null", count as identifiers and not as JavaScript
    // keywords, while "if" and "false" below are the reverse.
    VTest::newRow("try") << int(Tok_Try) << u"identifier"_s;
    VTest::newRow("null") << int(Tok_Null) << u"identifier"_s;
    VTest::newRow("reserved word") << int(Tok_ReservedWord) << u"identifier"_s;
    // The one kind here that is a keyword in both languages without also being an identifier.
    VTest::newRow("enum") << int(Tok_Enum) << u"js zel"_s;
    VTest::newRow("if") << int(Tok_If) << u"js"_s;
    VTest::newRow("false") << int(Tok_False) << u"js"_s;
    VTest::newRow("numeric literal") << int(Tok_NumericLiteral) << u""_s;
    VTest::newRow("comment") << int(Tok_Comment) << u"comment"_s;
    VTest::newRow("open comment") << int(Tok_PartialComment) << u"comment"_s;
    VTest::newRow("string") << int(Tok_StringLiteral) << u"string"_s;
    VTest::newRow("template") << int(Tok_NoSubstitutionTemplate) << u"string"_s;
    // An open middle piece of a template counts as a string, but the finished head in the next row
    // does not.
    VTest::newRow("open template") << int(Tok_PartialTemplateMiddle) << u"string"_s;
    VTest::newRow("template head") << int(Tok_TemplateHead) << u""_s;
    VTest::newRow("end of input") << int(Tok_EndOfInput) << u"invalid"_s;
    VTest::newRow("no token") << int(Tok_None) << u"invalid"_s;
    VTest::newRow("error") << int(Tok_Error) << u"invalid"_s;
    VTest::newRow("expression entry") << int(Tok_EntryExpression) << u"invalid"_s;
}

void TestZelDomScanner::classifiers()
{
    VFETCH(int, kind);
    VFETCH(VString, accepted);
    // Every classifier is asked, with no early exit, so a wrong extra match shows up too. Names
    // are added in a fixed order, which the table must follow: "identifier zel", not "zel
    // identifier". A kind that none accepts leaves the list empty.
    VStringList got;
    if (Token::lexKindIsDelimiter(kind))
        got.append(u"delimiter"_s);
    if (Token::lexKindIsIdentifier(kind))
        got.append(u"identifier"_s);
    if (Token::lexKindIsJSKeyword(kind))
        got.append(u"js"_s);
    if (Token::lexKindIsZelReserved(kind))
        got.append(u"zel"_s);
    if (Token::lexKindIsComment(kind))
        got.append(u"comment"_s);
    if (Token::lexKindIsStringType(kind))
        got.append(u"string"_s);
    if (Token::lexKindIsInvalid(kind))
        got.append(u"invalid"_s);
    VCOMPARE(got.join(u' '), accepted);
}

void TestZelDomScanner::dump()
{
    // The line has 11 characters. Offset 4 with length 3 picks out "abc", while offset 20, used
    // further down, lies past the end.
    const VString line = u"var abc = 1"_s;
    // The kind is printed as a bare number, so the expected texts depend on the grammar's
    // numbering, here 30 for an identifier and 5 for a comma. Renumbering the tokens means
    // updating them.
    VCOMPARE(dumperToString([&](const Sink &s) { Token(4, 3, Tok_Identifier).dump(s, line); }),
             u"{4, 3, Token::30}:\"abc\""_s);
    // Without the line the token has only its numbers to print, as it holds no text itself.
    VCOMPARE(dumperToString([&](const Sink &s) { Token(4, 3, Tok_Identifier).dump(s); }),
             u"{4, 3, Token::30}"_s);
    // A token that lies outside the line prints no text.
    VCOMPARE(dumperToString([&](const Sink &s) { Token(20, 2, Tok_Comma).dump(s, line); }),
             u"{20, 2, Token::5}"_s);
}

void TestZelDomScanner::equality()
{
    // The token lists in the tests above are compared with expected ones, so equality has to
    // notice a different kind or length, as the next two checks demand.
    VVERIFY(Token(1, 2, Tok_Comma) == Token(1, 2, Tok_Comma));
    VVERIFY(!(Token(1, 2, Tok_Comma) == Token(1, 2, Tok_Colon)));
    VVERIFY(!(Token(1, 2, Tok_Comma) == Token(1, 3, Tok_Comma)));
}

VTEST_MAIN(TestZelDomScanner)
