// The syntax-tree dumper (layout, location texts, options, the children it
// adds itself, the depth limit), the line differ and the first-node search.
// Expected dumps are written from the dump format, not recorded.

#include "zeldomparsedscript.h"

#include "zeldom/vzeldomastdumper.h"
#include "zeldom/vzeldomfirstnodevisitor.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
namespace AST = VZelJS::AST;

namespace {

using ZelDomTest::Entry;
using ZelDomTest::parse;
using ZelDomTest::Parsed;

// The returned text is built before the call ends, so the callback below may hold p by reference.
// The tree's nodes carry offsets, and p.text turns such an offset range back into source text for
// the token attributes. Tests that need no token text call astNodeDump themselves with noStr.
VString dump(const Parsed &p, AstDumperOptions options, int indent = 2, int baseIndent = 0)
{
    const auto text = [&p](VZelJS::SourceLocation l) { return p.text(l); };
    return astNodeDump(p.root, options, indent, baseIndent, text);
}

// Joins the expected dump lines, putting a line feed after each one, the last included: {"a", "b"}
// becomes "a\nb\n". A dump ends with a line feed too, so a whole dump can be compared with the
// result directly, and a run of whole lines can be looked for with contains().
VString lines(std::initializer_list<const char16_t *> l)
{
    VString res;
    for (const char16_t *line : l) {
        res += VStringView(line);
        res += u"\n"_s;
    }
    return res;
}

} // namespace

// A function ending in _data declares columns and rows for the test of the same name without the
// suffix, which runs once per row. Columns are fetched by name and type, so a renamed or retyped
// column has to change in both functions.
class TestZelDomAstDumper : public VObject
{
    V_OBJECT(TestZelDomAstDumper, VObject)

private:
    void identifier_data();
    void identifier();
    void statementLayout();
    void quoting();
    void numbers_data();
    void numbers();
    void indentation_data();
    void indentation();
    void dumpNode();
    void chainedChildren();
    void sloppyCompare();
    void newerConstructs();
    void debugStream();
    void depthLimit();
    void lineDiff_data();
    void lineDiff();
    void nodeDiff();
    void firstNode_data();
    void firstNode();
    void firstNodeSkipsDeclarativeNodes();
    void firstNodeNeverEmpty();

    // The functions declared above are named a second time here, data functions included. A new
    // test belongs in both lists.
    V_META_BEGIN
    V_SLOT(identifier_data)
    V_SLOT(identifier)
    V_SLOT(statementLayout)
    V_SLOT(quoting)
    V_SLOT(numbers_data)
    V_SLOT(numbers)
    V_SLOT(indentation_data)
    V_SLOT(indentation)
    V_SLOT(dumpNode)
    V_SLOT(chainedChildren)
    V_SLOT(sloppyCompare)
    V_SLOT(newerConstructs)
    V_SLOT(debugStream)
    V_SLOT(depthLimit)
    V_SLOT(lineDiff_data)
    V_SLOT(lineDiff)
    V_SLOT(nodeDiff)
    V_SLOT(firstNode_data)
    V_SLOT(firstNode)
    V_SLOT(firstNodeSkipsDeclarativeNodes)
    V_SLOT(firstNodeNeverEmpty)
    V_META_END
};

// The same one-letter source is dumped three ways. A location prints as offset, length, line and
// column, then a space and the token's text. Without a text callback the space stays, which is why
// the third row expects "c:1 " before the closing quote. Without locations just the text is left
// between the quotes.
void TestZelDomAstDumper::identifier_data()
{
    VTest::addColumn<int>("options");
    VTest::addColumn<bool>("withText");
    VTest::addColumn<VString>("expected");
    VTest::newRow("full") << 0 << true
                          << lines({u"<IdentifierExpression name=\"x\" "
                                    u"identifierToken=\"off:0 len:1 l:1 c:1 x\">",
                                    u"</IdentifierExpression>"});
    VTest::newRow("no locations") << 1 << true
                                  << lines({u"<IdentifierExpression name=\"x\" "
                                            u"identifierToken=\"x\">",
                                            u"</IdentifierExpression>"});
    VTest::newRow("no text") << 0 << false
                             << lines({u"<IdentifierExpression name=\"x\" "
                                       u"identifierToken=\"off:0 len:1 l:1 c:1 \">",
                                       u"</IdentifierExpression>"});
}

void TestZelDomAstDumper::identifier()
{
    VFETCH(int, options);
    VFETCH(bool, withText);
    VFETCH(VString, expected);
    const Parsed p = parse(u"x"_s, Entry::Expression);
    VVERIFY(p.ok);
    // Entry::Expression makes the expression itself the root, with no Program element around it as
    // Entry::Script gives. The expected dumps of the expression tests start at the expression's
    // own tag for that reason.
    VCOMPARE(p.root->kind, AST::Node::Kind_IdentifierExpression);
    const auto text = [&p](VZelJS::SourceLocation l) { return p.text(l); };
    const VString got = withText
                            ? astNodeDump(p.root, AstDumperOptions::fromInt(options), 2, 0, text)
                            : astNodeDump(p.root, AstDumperOptions::fromInt(options), 2, 0, noStr);
    VCOMPARE(got, expected);
}

void TestZelDomAstDumper::statementLayout()
{
    // A statement with and without its semicolon, nested one step per level.
    const Parsed p = parse(u"a;\nb"_s, Entry::Script);
    VVERIFY(p.ok);
    VCOMPARE(dump(p, AstDumperOption::None),
             lines({u"<Program>", u"  <StatementList>",
                    u"    <ExpressionStatement semicolonToken=\"off:1 len:1 l:1 c:2 ;\">",
                    u"      <IdentifierExpression name=\"a\" identifierToken=\"off:0 len:1 l:1 c:1 "
                    u"a\">",
                    u"      </IdentifierExpression>", u"    </ExpressionStatement>",
                    u"    <ExpressionStatement semicolonToken=\"\">",
                    u"      <IdentifierExpression name=\"b\" identifierToken=\"off:3 len:1 l:2 c:1 "
                    u"b\">",
                    u"      </IdentifierExpression>", u"    </ExpressionStatement>",
                    u"  </StatementList>", u"</Program>"}));
    // A missing token prints as two quotes in every mode; the sloppy form
    // drops the semicolons.
    VCOMPARE(dump(p, AstDumperOption::NoLocations),
             lines({u"<Program>", u"  <StatementList>",
                    u"    <ExpressionStatement semicolonToken=\";\">",
                    u"      <IdentifierExpression name=\"a\" identifierToken=\"a\">",
                    u"      </IdentifierExpression>", u"    </ExpressionStatement>",
                    u"    <ExpressionStatement semicolonToken=\"\">",
                    u"      <IdentifierExpression name=\"b\" identifierToken=\"b\">",
                    u"      </IdentifierExpression>", u"    </ExpressionStatement>",
                    u"  </StatementList>", u"</Program>"}));
    // Under SloppyCompare the semicolonToken attribute is gone altogether instead of being printed
    // empty. The two statements then have the same opening tag, whether or not the source wrote
    // the semicolon.
    VCOMPARE(dump(p, AstDumperOption::NoLocations | AstDumperOption::SloppyCompare),
             lines({u"<Program>", u"  <StatementList>", u"    <ExpressionStatement>",
                    u"      <IdentifierExpression name=\"a\" identifierToken=\"a\">",
                    u"      </IdentifierExpression>", u"    </ExpressionStatement>",
                    u"    <ExpressionStatement>",
                    u"      <IdentifierExpression name=\"b\" identifierToken=\"b\">",
                    u"      </IdentifierExpression>", u"    </ExpressionStatement>",
                    u"  </StatementList>", u"</Program>"}));
}

void TestZelDomAstDumper::quoting()
{
    // Value a"b\c: a quote gets a backslash, a backslash is doubled; a line
    // feed in a value splits the dump line.
    const Parsed p = parse(u"'a\"b\\\\c\\nd'"_s, Entry::Expression);
    VVERIFY(p.ok);
    VCOMPARE(dump(p, AstDumperOption::NoLocations),
             lines({u"<StringLiteral value=\"a\\\"b\\\\c",
                    u"d\" literalToken=\"'a\\\"b\\\\\\\\c\\\\nd'\">", u"</StringLiteral>"}));
    // The input x\"y checks the order of the two escapes. Doubling backslashes first and then
    // escaping the quote leaves three backslashes before the quote. Escaping the quote first would
    // have its new backslash doubled as well and leave four.
    VCOMPARE(AstDumper::quotedString(u"x\\\"y"), u"\"x\\\\\\\"y\""_s);
    // The result already carries its quotes, ready to stand as an attribute value.
    VCOMPARE(AstDumper::boolStr(true), u"\"true\""_s);
}

void TestZelDomAstDumper::numbers_data()
{
    // A number's value is written as printf's "%g" writes it: six
    // significant digits, the exponent form from a million up and below
    // 0.0001, no trailing zeros.
    VTest::addColumn<VString>("source");
    VTest::addColumn<VString>("value");
    // The source text doubles as the row's name, so a failing row shows which literal it was.
    const auto row = [](const char16_t *source, const char16_t *value) {
        VTest::newRow(VString(source).toUtf8().constData()) << VString(source) << VString(value);
    };
    row(u"0", u"0");
    row(u"7", u"7");
    row(u"2.0", u"2");
    row(u"0x1f", u"31");
    row(u"999999", u"999999");
    row(u"1000000", u"1e+06");
    // Seven digits are one too many: 1.234567e+06 is rounded to six significant digits, giving
    // 1.23457e+06. The row 12345.5 further down has exactly six and so keeps its fraction.
    row(u"1234567", u"1.23457e+06");
    row(u"0.5", u"0.5");
    row(u"2.25", u"2.25");
    row(u"0.0001", u"0.0001");
    row(u"0.00001", u"1e-05");
    row(u"1e21", u"1e+21");
    row(u"12345.5", u"12345.5");
}

// The value attribute holds the number in its normal form while literalToken keeps the spelling of
// the source: 0x1f gives value "31" and token "0x1f".
void TestZelDomAstDumper::numbers()
{
    VFETCH(VString, source);
    VFETCH(VString, value);
    const Parsed p = parse(source, Entry::Expression);
    VVERIFY(p.ok);
    // The concatenated string is a temporary, and utf16() points into it. It lives until the whole
    // expression ends, by which time lines() has copied the characters. Storing the pointer in a
    // variable first would leave it dangling.
    VCOMPARE(
        dump(p, AstDumperOption::NoLocations),
        lines({(u"<NumericLiteral value=\""_s + value + u"\" literalToken=\""_s + source + u"\">"_s)
                   .utf16(),
               u"</NumericLiteral>"}));
}

void TestZelDomAstDumper::indentation_data()
{
    // A line's indentation is baseIndent plus indent times its depth. With base 3 and step 2 the
    // outer element gets 3 spaces and the inner one 3 + 2 = 5. With base -2 the outer element is
    // at -2 and the inner one at 0, so neither gets a space.
    VTest::addColumn<int>("indent");
    VTest::addColumn<int>("baseIndent");
    VTest::addColumn<VString>("expected");
    const char16_t *open = u"<NestedExpression lparenToken=\"(\" rparenToken=\")\">";
    const char16_t *id = u"<IdentifierExpression name=\"a\" identifierToken=\"a\">";
    VTest::newRow("base 3, step 2")
        << 2 << 3
        << (u"   "_s + VStringView(open) + u"\n     "_s + VStringView(id) +
            u"\n     </IdentifierExpression>\n   </NestedExpression>\n"_s);
    VTest::newRow("step 0") << 0 << 1
                            << (u" "_s + VStringView(open) + u"\n "_s + VStringView(id) +
                                u"\n </IdentifierExpression>\n </NestedExpression>\n"_s);
    // No spaces until the indentation becomes positive.
    VTest::newRow("negative base") << 2 << -2
                                   << (VString(VStringView(open)) + u"\n"_s + VStringView(id) +
                                       u"\n</IdentifierExpression>\n</NestedExpression>\n"_s);
}

void TestZelDomAstDumper::indentation()
{
    VFETCH(int, indent);
    VFETCH(int, baseIndent);
    VFETCH(VString, expected);
    const Parsed p = parse(u"(a)"_s, Entry::Expression);
    VVERIFY(p.ok);
    VCOMPARE(dump(p, AstDumperOption::NoLocations, indent, baseIndent), expected);
}

// With DumpNode each node is wrapped in a Node element that takes up a level of its own. With step
// 1 the outer wrapper has 0 spaces, NestedExpression 1, the inner wrapper 2 and the identifier 3,
// so a tree of two nodes is four levels deep.
void TestZelDomAstDumper::dumpNode()
{
    const Parsed p = parse(u"(a)"_s, Entry::Expression);
    VCOMPARE(
        dump(p, AstDumperOption::NoLocations | AstDumperOption::DumpNode, 1),
        lines({u"<Node>", u" <NestedExpression lparenToken=\"(\" rparenToken=\")\">", u"  <Node>",
               u"   <IdentifierExpression name=\"a\" identifierToken=\"a\">",
               u"   </IdentifierExpression>", u"  </Node>", u" </NestedExpression>", u"</Node>"}));
}

void TestZelDomAstDumper::chainedChildren()
{
    // Parts of a dotted name nest; enumeration members and holes are siblings.
    const Parsed doc =
        parse(u"import a.b.c 1.0\nItem { enum E { A, B = 3 } }\n"_s, Entry::Document);
    VVERIFY(doc.ok);
    const VString d = dump(doc, AstDumperOption::NoLocations, 1);
    // The leading spaces count in this search, since they tell nesting from siblings. Those of the
    // first line set only a lower bound, because contains() can match inside a longer run of
    // spaces, but the lines after it must match exactly. Ending on the closing UiImport tag also
    // fixes the version as the import's last child.
    VVERIFY(
        d.contains(lines({u"   <UiQualifiedId name=\"a\" identifierToken=\"a\">",
                          u"    <UiQualifiedId name=\"b\" identifierToken=\"b\">",
                          u"     <UiQualifiedId name=\"c\" identifierToken=\"c\">",
                          u"     </UiQualifiedId>", u"    </UiQualifiedId>", u"   </UiQualifiedId>",
                          u"   <UiVersionSpecifier majorVersion=\"1\" minorVersion=\"0\" "
                          u"majorToken=\"1\" minorToken=\"0\">",
                          u"   </UiVersionSpecifier>", u"  </UiImport>"})));
    // A has no initializer, so its value is 0 and its valueToken empty, while B shows both. A is
    // closed before B opens at the same indentation, which is what makes them siblings; a nested
    // list would put B one step deeper.
    VVERIFY(d.contains(lines({u"      <UiEnumMemberList member=\"A\" value=\"0\" memberToken=\"A\" "
                              u"valueToken=\"\">",
                              u"      </UiEnumMemberList>",
                              u"      <UiEnumMemberList member=\"B\" value=\"3\" memberToken=\"B\" "
                              u"valueToken=\"3\">",
                              u"      </UiEnumMemberList>", u"     </UiEnumDeclaration>"})));

    const Parsed holes = parse(u"[,,a]"_s, Entry::Expression);
    VVERIFY(holes.ok);
    // Each of the two leading commas gives an Elision element, closed before the next one opens.
    VVERIFY(dump(holes, AstDumperOption::NoLocations, 1)
                .contains(lines({u"  <Elision commaToken=\",\">", u"  </Elision>",
                                 u"  <Elision commaToken=\",\">", u"  </Elision>"})));

    // The substitutions of a template stand inside their chunk.
    const Parsed tpl = parse(u"`a${b}c`"_s, Entry::Expression);
    // The tail chunk comes after the substituted expression, as a second child of the first chunk.
    // The value attributes hold only the characters of the text, while literalToken includes the
    // delimiters: `a${ for the first chunk and }c` for the second.
    VVERIFY(tpl.ok);
    VCOMPARE(dump(tpl, AstDumperOption::NoLocations, 1),
             lines({u"<TemplateLiteral value=\"a\" rawValue=\"a\" literalToken=\"`a${\">",
                    u" <IdentifierExpression name=\"b\" identifierToken=\"b\">",
                    u" </IdentifierExpression>",
                    u" <TemplateLiteral value=\"c\" rawValue=\"c\" literalToken=\"}c`\">",
                    u" </TemplateLiteral>", u"</TemplateLiteral>"}));
}

void TestZelDomAstDumper::sloppyCompare()
{
    const AstDumperOptions relocatable =
        AstDumperOption::NoLocations | AstDumperOption::SloppyCompare;
    // Identifier and string names of a property dump alike only when sloppy.
    const Parsed id = parse(u"({a: 1})"_s, Entry::Expression);
    // Both names have the value a but are different node kinds. The sloppy form writes one shared
    // element name and leaves out the token, which would differ by its quotes. The search further
    // down includes the ">" right after the id, so an extra attribute would make it fail.
    const Parsed str = parse(u"({\"a\": 1})"_s, Entry::Expression);
    VVERIFY(id.ok && str.ok);
    VCOMPARE(dump(id, relocatable), dump(str, relocatable));
    VVERIFY(dump(id, AstDumperOption::NoLocations) != dump(str, AstDumperOption::NoLocations));
    VVERIFY(dump(id, relocatable).contains(u"<StringLiteralOrIdentifierPropertyName id=\"a\">"));

    // A for loop lists only its keyword and parentheses.
    const Parsed loop = parse(u"for (;;) ;"_s, Entry::Script);
    VVERIFY(loop.ok);
    VVERIFY(
        dump(loop, relocatable)
            .contains(u"<ForStatement forToken=\"for\" lparenToken=\"(\" rparenToken=\")\">\n"));
    // Without SloppyCompare the two semicolons of the loop header are listed as well, between the
    // parentheses. Both searches run up to the end of the tag, so they fix the full attribute
    // list.
    VVERIFY(dump(loop, AstDumperOption::NoLocations)
                .contains(u"<ForStatement forToken=\"for\" lparenToken=\"(\" "
                          u"firstSemicolonToken=\";\" secondSemicolonToken=\";\" "
                          u"rparenToken=\")\">\n"));

    // Layout differences vanish: spaces around "function", parentheses of
    // a function expression, semicolons.
    const Parsed a = parse(u"x = function(a){ return a };"_s, Entry::Script);
    // The optional semicolons are in opposite places: the first script has one after the closing
    // brace and none after "return a", the second the reverse. Equal dumps therefore show that a
    // semicolon is ignored whichever side has it.
    const Parsed b = parse(u"x   =   function   (a) {\n  return a;\n}\n"_s, Entry::Script);
    VVERIFY(a.ok && b.ok);
    VCOMPARE(dump(a, relocatable), dump(b, relocatable));
}

void TestZelDomAstDumper::newerConstructs()
{
    // Each construct shows in the relocatable dump, so that losing it shows
    // as a difference.
    const AstDumperOptions relocatable =
        AstDumperOption::NoLocations | AstDumperOption::SloppyCompare;
    // One case: a is a script using the construct, b the same script without it, and shown a piece
    // of text that the dump of a must contain.
    struct Pair
    {
        const char16_t *a;
        const char16_t *b;
        const char16_t *shown;
    };
    // Optional chaining shows in two ways: before a bracket or a call it has its own
    // optionalToken, while in a?.b it is the dotToken that reads "?.". The scripts 1_000 and 1000
    // stand for the same number, so their dumps can differ only by the token text.
    const Pair pairs[] = {
        {u"async function f() {}", u"function f() {}", u"isAsync=\"true\""},
        {u"a?.[b]", u"a[b]", u"optionalToken=\"?.\""},
        {u"a?.(b)", u"a(b)", u"optionalToken=\"?.\""},
        {u"a?.b", u"a.b", u"dotToken=\"?.\""},
        {u"10n", u"10", u"isBigInt=\"true\""},
        {u"1_000", u"1000", u"literalToken=\"1_000\""},
        {u"async function f() { await g; }", u"async function f() { g; }",
         u"<AwaitExpression awaitToken=\"await\">"},
        {u"async function f() { for await (x of y); }", u"async function f() { for (x of y); }",
         u"awaitToken=\"await\""},
        {u"class A { #x; }", u"class A { x; }", u"id=\"#x\""},
    };
    // Two checks are needed per pair. Finding the text proves that the construct is printed, and
    // comparing with the plain script proves that the two can be told apart. The messages name the
    // script or show the dump, as the rows share one test function.
    for (const Pair &pair : pairs) {
        const Parsed a = parse(VString(pair.a), Entry::Script);
        const Parsed b = parse(VString(pair.b), Entry::Script);
        VVERIFY2(a.ok && b.ok, VString(pair.a).toUtf8().constData());
        const VString da = dump(a, relocatable);
        VVERIFY2(da.contains(VStringView(pair.shown)), da.toUtf8().constData());
        VVERIFY2(da != dump(b, relocatable), VString(pair.a).toUtf8().constData());
    }
}

void TestZelDomAstDumper::debugStream()
{
    const Parsed p = parse(u"a"_s, Entry::Expression);
    VString out;
    {
        // The inner block ends the stream's life before out is read, so nothing can still be
        // waiting in a buffer. The search uses contains() so that separators added by the stream
        // do no harm. The stream is given just a node, with no source text, so the token text
        // after the column is empty.
        VDebug d(&out);
        d << p.root;
    }
    VVERIFY(
        out.contains(u"<IdentifierExpression name=\"a\" identifierToken=\"off:0 len:1 l:1 c:1 \">\n"
                     u"</IdentifierExpression>\n"));
    // The variable gives the null pointer the node type, so that the same output operator is
    // chosen as for a real tree. The test leaves open what is printed for null, as long as no
    // element appears.
    AST::Node *none = nullptr;
    VString empty;
    {
        VDebug d(&empty);
        d << none;
    }
    VVERIFY(!empty.contains(u"<"));
}

void TestZelDomAstDumper::depthLimit()
{
    // A left-nested chain of 5000 additions: the walk stops at its limit,
    // skips the deeper operators and still closes every element it opened.
    VString code = u"a"_s;
    for (int i = 0; i < 5000; ++i)
        code += u"+a"_s;
    const Parsed p = parse(code, Entry::Expression);
    VVERIFY(p.ok);
    // Step 0 keeps the dump small. At 2 spaces per level, 4000 nested elements would need about 2
    // * 2 * 8 million = 32 million spaces for their opening and closing lines.
    const VString d = dump(p, AstDumperOption::NoLocations, 0);
    // The two searches do not overlap, because a closing tag has a slash after the "<". Equal
    // counts mean that each opened operator was closed, also where the walk turned back.
    const vsizetype opened = d.count(u"<BinaryExpression");
    VCOMPARE(opened, d.count(u"</BinaryExpression>"));
    // The source has exactly 5000 operators. The bounds leave the limit some room: anything from
    // 4001 to 4999 printed operators passes, while 5000 would mean that nothing was cut off.
    VVERIFY(opened > 4000);
    VVERIFY(opened < 5000);
}

// The diff does not line the texts up again after the first difference. In the first row c is
// equal on both sides and still appears as -c and +c. The context also bounds what follows: with
// 1, just +b is printed of the three added lines. With 0, the first differing line is still
// printed.
void TestZelDomAstDumper::lineDiff_data()
{
    VTest::addColumn<VString>("text1");
    VTest::addColumn<VString>("text2");
    VTest::addColumn<int>("context");
    VTest::addColumn<VString>("expected");
    VTest::newRow("middle line") << u"a\nb\nc\n"_s << u"a\nx\nc\n"_s << 2
                                 << u" a\n-b\n-c\n+x\n+c\n"_s;
    VTest::newRow("longer first") << u"a\nb\n"_s << u"a\n"_s << 2 << u" a\n-b\n"_s;
    VTest::newRow("longer first, no context") << u"a\nb\n"_s << u"a\n"_s << 0 << u"-b\n"_s;
    VTest::newRow("longer second") << u"a\n"_s << u"a\nb\nc\nd\n"_s << 1 << u" a\n+b\n"_s;
    VTest::newRow("no context") << u"a\nb\nc\n"_s << u"a\nx\nc\n"_s << 0 << u"-b\n+x\n"_s;
    // Four common lines come before the difference and the context is 2, so 1 and 2 are dropped
    // and 3 and 4 kept.
    VTest::newRow("context ring keeps the last")
        << u"1\n2\n3\n4\nx\n"_s << u"1\n2\n3\n4\ny\n"_s << 2 << u" 3\n 4\n-x\n+y\n"_s;
    VTest::newRow("equal") << u"a\nb"_s << u"a\nb"_s << 2 << VString();
    // A line feed at the end closes the last line and does not begin another, empty one. In the
    // next row a carriage return before the line feed is not part of the line either.
    VTest::newRow("final line feed only") << u"a\nb\n"_s << u"a\nb"_s << 2 << VString();
    VTest::newRow("line ends differ") << u"a\r\nb\r\n"_s << u"a\nb\n"_s << 2 << VString();
    VTest::newRow("empty against text") << VString() << u"a\n"_s << 2 << u"+a\n"_s;
}

void TestZelDomAstDumper::lineDiff()
{
    VFETCH(VString, text1);
    VFETCH(VString, text2);
    VFETCH(int, context);
    VFETCH(VString, expected);
    // The test function has the same name and hides the function under test inside this class, so
    // the call has to be qualified.
    VCOMPARE(VZelJS::Dom::lineDiff(text1, text2, context), expected);
}

void TestZelDomAstDumper::nodeDiff()
{
    const Parsed a = parse(u"f(a)"_s, Entry::Expression);
    const Parsed b = parse(u"f(b)"_s, Entry::Expression);
    // Each tree needs a callback over its own source, since its locations are offsets into that
    // text. Reading b's tree through a's source would print the token of b as "a".
    const auto ta = [&a](VZelJS::SourceLocation l) { return a.text(l); };
    const auto tb = [&b](VZelJS::SourceLocation l) { return b.text(l); };
    // The first column is the diff's mark and the indentation follows it. ArgumentList is at depth
    // 1, so it shows a blank mark and one space; the identifiers at depth 2 show - or + and two
    // spaces. With a context of 1, one line comes before the difference and one from each side
    // follows.
    VCOMPARE(astNodeDiff(a.root, b.root, 1, AstDumperOption::NoLocations, 1, ta, tb),
             lines({u"  <ArgumentList commaToken=\"\" isSpreadElement=\"false\">",
                    u"-  <IdentifierExpression name=\"a\" identifierToken=\"a\">",
                    u"+  <IdentifierExpression name=\"b\" identifierToken=\"b\">"}));
    VCOMPARE(astNodeDiff(a.root, a.root, 2, AstDumperOption::None, 1, ta, ta), VString());
    // A null tree is an empty dump.
    VVERIFY(astNodeDiff(a.root, nullptr, 0, AstDumperOption::None, 1, ta, tb).startsWith(u"-<"));
    VCOMPARE(astNodeDump(nullptr, AstDumperOption::None, 1, 0, noStr), VString());
}

// Ranges are given as start and end offsets, and a node fits if it starts at or after the start
// and ends at or before the end. In "a + b" the sum covers 0 to 5, a covers 0 to 1 and b 4 to 5. A
// range of 0 to 3 thus rules out the sum and leaves a.
void TestZelDomAstDumper::firstNode_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<int>("start");
    VTest::addColumn<int>("end");
    VTest::addColumn<VString>("found"); // the text of the node found, or empty
    VTest::addColumn<int>("kind");
    VTest::newRow("whole text: the root")
        << u"a + b"_s << 0 << 5 << u"a + b"_s << int(AST::Node::Kind_BinaryExpression);
    VTest::newRow("ends after the range: a child")
        << u"a + b"_s << 0 << 3 << u"a"_s << int(AST::Node::Kind_IdentifierExpression);
    VTest::newRow("end bound inclusive")
        << u"a + b"_s << 0 << 1 << u"a"_s << int(AST::Node::Kind_IdentifierExpression);
    VTest::newRow("start bound inclusive")
        << u"a + b"_s << 4 << 5 << u"b"_s << int(AST::Node::Kind_IdentifierExpression);
    // The list holding both arguments comes before them in the walk.
    VTest::newRow("parent before children")
        << u"f(a, b)"_s << 2 << 6 << u"a, b"_s << int(AST::Node::Kind_ArgumentList);
    // The conditional starts at 0, before the range, and is ruled out. Both a (4 to 5) and b (8 to
    // 9) fit, and the walk reaches a first.
    VTest::newRow("first of two siblings")
        << u"c ? a : b"_s << 4 << 9 << u"a"_s << int(AST::Node::Kind_IdentifierExpression);
    // The range lies inside abc, which covers 0 to 3. A node has to fit in the range, not surround
    // it, so nothing is found. The kind 0 is a filler that the test does not read.
    VTest::newRow("nothing inside") << u"abc + d"_s << 1 << 2 << VString() << 0;
}

void TestZelDomAstDumper::firstNode()
{
    VFETCH(VString, code);
    VFETCH(int, start);
    VFETCH(int, end);
    VFETCH(VString, found);
    VFETCH(int, kind);
    const Parsed p = parse(code, Entry::Expression);
    VVERIFY(p.ok);
    AST::Node *n = firstNodeInRange(p.root, start, end);
    if (found.isEmpty()) {
        VVERIFY(!n);
        return;
    }
    VVERIFY(n);
    VCOMPARE(int(n->kind), kind);
    const VZelJS::SourceLocation first = n->firstSourceLocation();
    const VZelJS::SourceLocation last = n->lastSourceLocation();
    // The node's text runs from the start of its first token to the end of its last, blanks in
    // between included. That is how the argument list gives "a, b".
    VCOMPARE(VString(code.mid(first.offset, last.end() - first.offset)), found);
    VVERIFY(!firstNodeInRange(nullptr, 0, 10));
}

void TestZelDomAstDumper::firstNodeSkipsDeclarativeNodes()
{
    // A binding's code after the document text before it: the declarative
    // nodes around it lie inside the whole range but are never chosen.
    const VString pre = u"VyrObject{\n  binding: "_s;
    const Parsed p = parse(pre + u"a + b\n}\n"_s, Entry::Document);
    VVERIFY(p.ok);
    // The range is the whole document, so the root and the object definition fit and come earlier
    // in the walk. Getting the statement shows that they were passed over.
    AST::Node *whole = firstNodeInRange(p.root, 0, p.engine->code().size());
    VVERIFY(whole);
    VCOMPARE(whole->kind, AST::Node::Kind_ExpressionStatement);
    // The prefix is 22 characters long, so the range is 22 to 27, just the text "a + b". The
    // checks compare offsets and not the kind, as the statement has no semicolon and covers the
    // same text as the expression in it.
    AST::Node *code = firstNodeInRange(p.root, pre.size(), pre.size() + 5);
    VVERIFY(code);
    VCOMPARE(code->firstSourceLocation().offset, vuint32(pre.size()));
    VCOMPARE(code->lastSourceLocation().end(), vuint32(pre.size() + 5));
}

void TestZelDomAstDumper::firstNodeNeverEmpty()
{
    // A node whose text is empty is not chosen, even inside the range.
    AST::IdentifierExpression empty(u"");
    // The arguments are offset, length, line and column. This node covers 3 to 3, inside 0 to 10,
    // so its zero length is the one thing that can rule it out. The second node differs in having
    // a name and length 1; it covers 3 to 4, is found by exactly that range, and is missed by one
    // that starts at 4.
    empty.identifierToken = VZelJS::SourceLocation(3, 0, 1, 4);
    VVERIFY(!firstNodeInRange(&empty, 0, 10));
    AST::IdentifierExpression one(u"x");
    one.identifierToken = VZelJS::SourceLocation(3, 1, 1, 4);
    VCOMPARE(firstNodeInRange(&one, 3, 4), &one);
    VVERIFY(!firstNodeInRange(&one, 4, 10));
}

VTEST_MAIN(TestZelDomAstDumper)
