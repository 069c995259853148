// Script elements of template literals, tagged templates and types: tables
// of binding values with the expected element tree (kinds, fields in order,
// values and regions), each built by the document builder walking alone and
// by the scope-aware pair, which walks the substitutions of a template
// itself; the locations cut out of chunks that run over several lines; the
// text form of a type; and what a take from a stack of the wrong shape does.

#include "zeldomscriptdump.h"

#include "zeldom/vzeldomastcreator.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsast.h"

#include <functional>
#include <memory>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using ZelDomScriptDump::addSnippetColumns;
using ZelDomScriptDump::bindingPath;
using ZelDomScriptDump::Doc;
using ZelDomScriptDump::dumpBinding;
using ZelDomScriptDump::lines;
using ZelDomScriptDump::prefix;

namespace {

// A folder that does not exist: the document's own folder brings no types.
const VString docPath = u"/nonexistent-template-build-test/doc/Main.zel"_s;

// The document builder walking alone, with script building on.
Doc buildAlone(const VString &code,
               const std::function<void(VZelDomAstCreator &)> &prepare = nullptr)
{
    return ZelDomScriptDump::build(code, prepare);
}

// The scope-aware pair, as a document loaded for semantic analysis is built.
Doc buildWithScopes(const VString &code)
{
    return ZelDomScriptDump::buildWithSemantics(code, docPath);
}

// A missing node gives an empty location instead of a call on a null tree, so in the comparisons
// below it shows up as a mismatch with the expected region.
SourceLocation regionOf(const FileLocations::Tree &node, FileLocationRegion region)
{
    return node ? FileLocations::region(node, region) : SourceLocation();
}

} // namespace

// Two ways of checking are used. The table tests parse whole documents and compare what the
// builder left in them; annotationLeavesItsType() and malformedStack() drive a VZelDomAstCreator
// with syntax nodes made by hand, to reach its script stack directly.
class TestZelDomScriptBuildTemplates : public VObject
{
    V_OBJECT(TestZelDomScriptBuildTemplates, VObject)

private:
    void templates_data();
    // Runs the shared check on the row that templates_data() set up. types() does the same with
    // its own table, so both tables need the same columns.
    void templates() { elements(); }
    void types_data();
    void types() { elements(); }
    // Not in the slot list below: it fetches the columns "code" and "expected", which exist only
    // while one of its two callers runs with its table.
    V_TEST_HELPER void elements();
    void multiLineTemplate_data();
    void multiLineTemplate();
    void typeText_data();
    void typeText();
    void annotationLeavesItsType();
    void malformedStack_data();
    void malformedStack();

    // A new test has to be named here as well as declared, together with its _data function if it
    // has one.
    V_META_BEGIN
    V_SLOT(templates_data)
    V_SLOT(templates)
    V_SLOT(types_data)
    V_SLOT(types)
    V_SLOT(multiLineTemplate_data)
    V_SLOT(multiLineTemplate)
    V_SLOT(typeText_data)
    V_SLOT(typeText)
    V_SLOT(annotationLeavesItsType)
    V_SLOT(malformedStack_data)
    V_SLOT(malformedStack)
    V_META_END
};

// A template's `}` and `${` widen the full region of the substitution they
// enclose: an expression part's region runs from its `${` to its `}`.
void TestZelDomScriptBuildTemplates::templates_data()
{
    // The rows that follow stream the snippet first and its expected dump second. Regions in the
    // dump read offset+length, counted from the start of the snippet, not of the document it is
    // put into.
    addSnippetColumns();
    // Four characters: backticks at 0 and 3, the text at 1 with length 2. The text part leaves the
    // backticks out, while the literal and its list of components cover them.
    VTest::newRow("text only")
        << u"`ab`"_s
        << lines({u"scriptElement: ScriptTemplateLiteral 0+4 LeftBacktickToken 0+1 "
                  u"RightBacktickToken 3+1",
                  u"  components: List 0+4",
                  u"    [0]: ScriptTemplateStringPart 1+2 value=\"ab\""});
    // A literal without any parts still gets its list of components, with no entries and the
    // region of the whole literal, so a reader of the tree need not expect the field to be absent.
    VTest::newRow("empty")
        << u"``"_s
        << lines({u"scriptElement: ScriptTemplateLiteral 0+2 LeftBacktickToken 0+1 "
                  u"RightBacktickToken 1+1",
                  u"  components: List 0+2"});
    // Counting through the snippet: backtick 0, a 1, ${ 2 and 3, b 4, } 5, c 6, backtick 7. The
    // expression part therefore covers 2 to 5, written 2+4, while the expression inside it keeps
    // its own region 4+1.
    VTest::newRow("substitution between texts")
        << u"`a${b}c`"_s
        << lines({u"scriptElement: ScriptTemplateLiteral 0+8 LeftBacktickToken 0+1 "
                  u"RightBacktickToken 7+1",
                  u"  components: List 0+8", u"    [0]: ScriptTemplateStringPart 1+1 value=\"a\"",
                  u"    [1]: ScriptTemplateExpressionPart 2+4 DollarLeftBraceToken 2+2 "
                  u"RightBrace 5+1",
                  u"      expression: ScriptIdentifierExpression 4+1 identifier=\"b\"",
                  u"    [2]: ScriptTemplateStringPart 6+1 value=\"c\""});
    // Chunks without text give no string part, but their delimiters count.
    VTest::newRow("substitutions only")
        << u"`${a}${b}`"_s
        << lines({u"scriptElement: ScriptTemplateLiteral 0+10 LeftBacktickToken 0+1 "
                  u"RightBacktickToken 9+1",
                  u"  components: List 0+10",
                  u"    [0]: ScriptTemplateExpressionPart 1+4 DollarLeftBraceToken 1+2 "
                  u"RightBrace 4+1",
                  u"      expression: ScriptIdentifierExpression 3+1 identifier=\"a\"",
                  u"    [1]: ScriptTemplateExpressionPart 5+4 DollarLeftBraceToken 5+2 "
                  u"RightBrace 8+1",
                  u"      expression: ScriptIdentifierExpression 7+1 identifier=\"b\""});
    // The doubled backslash is C++ spelling; the snippet itself holds a backslash and an n. The
    // part's value is thus three characters (a, backslash, n), which agrees with its region 1+3.
    // If the escape were evaluated, the value would have two.
    VTest::newRow("escape kept as written")
        << u"`a\\n${b}`"_s
        << lines({u"scriptElement: ScriptTemplateLiteral 0+9 LeftBacktickToken 0+1 "
                  u"RightBacktickToken 8+1",
                  u"  components: List 0+9",
                  u"    [0]: ScriptTemplateStringPart 1+3 value=\"a\\n\"",
                  u"    [1]: ScriptTemplateExpressionPart 4+4 DollarLeftBraceToken 4+2 "
                  u"RightBrace 7+1",
                  u"      expression: ScriptIdentifierExpression 6+1 identifier=\"b\""});
    // Two templates are open at once, and each closing token has to reach the right one: the } at
    // 9 ends the inner substitution, the backtick at 10 the inner literal, the } at 11 the outer
    // substitution and the backtick at 12 the outer literal. Inner offsets are still counted from
    // the start of the snippet.
    VTest::newRow("template in a substitution")
        << u"`a${`b${c}`}`"_s
        << lines({u"scriptElement: ScriptTemplateLiteral 0+13 LeftBacktickToken 0+1 "
                  u"RightBacktickToken 12+1",
                  u"  components: List 0+13", u"    [0]: ScriptTemplateStringPart 1+1 value=\"a\"",
                  u"    [1]: ScriptTemplateExpressionPart 2+10 DollarLeftBraceToken 2+2 "
                  u"RightBrace 11+1",
                  u"      expression: ScriptTemplateLiteral 4+7 LeftBacktickToken 4+1 "
                  u"RightBacktickToken 10+1",
                  u"        components: List 4+7",
                  u"          [0]: ScriptTemplateStringPart 5+1 value=\"b\"",
                  u"          [1]: ScriptTemplateExpressionPart 6+4 DollarLeftBraceToken 6+2 "
                  u"RightBrace 9+1",
                  u"            expression: ScriptIdentifierExpression 8+1 identifier=\"c\""});
    // The operand before the template is on the stack below its
    // substitution and stays the left operand.
    VTest::newRow("operand of an operator")
        << u"a + `${b}`"_s
        << lines({u"scriptElement: ScriptBinaryExpression 0+10 OperatorToken 2+1 operation=255",
                  u"  left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                  u"  right: ScriptTemplateLiteral 4+6 LeftBacktickToken 4+1 "
                  u"RightBacktickToken 9+1",
                  u"    components: List 4+6",
                  u"      [0]: ScriptTemplateExpressionPart 5+4 DollarLeftBraceToken 5+2 "
                  u"RightBrace 8+1",
                  u"        expression: ScriptIdentifierExpression 7+1 identifier=\"b\""});
    // The tagged template has no token regions of its own, just the two children. Its region 0+8
    // starts at the tag, that of the literal, 1+7, at the first backtick.
    VTest::newRow("tagged")
        << u"f`a${b}`"_s
        << lines({u"scriptElement: ScriptTaggedTemplate 0+8",
                  u"  callee: ScriptIdentifierExpression 0+1 identifier=\"f\"",
                  u"  templateLiteral: ScriptTemplateLiteral 1+7 LeftBacktickToken 1+1 "
                  u"RightBacktickToken 7+1",
                  u"    components: List 1+7",
                  u"      [0]: ScriptTemplateStringPart 2+1 value=\"a\"",
                  u"      [1]: ScriptTemplateExpressionPart 3+4 DollarLeftBraceToken 3+2 "
                  u"RightBrace 6+1",
                  u"        expression: ScriptIdentifierExpression 5+1 identifier=\"b\""});
    // The tag may be a longer expression: the member access a.b is itself a binary expression,
    // with the dot at 1 as its operator token, and the whole of it becomes the callee.
    VTest::newRow("tagged by a member")
        << u"a.b`c`"_s
        << lines({u"scriptElement: ScriptTaggedTemplate 0+6",
                  u"  callee: ScriptBinaryExpression 0+3 OperatorToken 1+1 operation=0",
                  u"    left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                  u"    right: ScriptIdentifierExpression 2+1 identifier=\"b\"",
                  u"  templateLiteral: ScriptTemplateLiteral 3+3 LeftBacktickToken 3+1 "
                  u"RightBacktickToken 5+1",
                  u"    components: List 3+3",
                  u"      [0]: ScriptTemplateStringPart 4+1 value=\"c\""});
}

// A type used as an expression (after `as`) has no element of its own: the
// element of its type stands in its place.
void TestZelDomScriptBuildTemplates::types_data()
{
    addSnippetColumns();
    // With a plain name the type's own region and its TypeIdentifier region are the same, 5+4. The
    // ScriptType is the direct right operand, with no element in between.
    VTest::newRow("type name")
        << u"a as Item"_s
        << lines({u"scriptElement: ScriptBinaryExpression 0+9 OperatorToken 2+2 operation=255",
                  u"  left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                  u"  right: ScriptType 5+4 TypeIdentifier 5+4",
                  u"    typeName: ScriptIdentifierExpression 5+4 identifier=\"Item\""});
    // The type runs from list at 5 through the closing > at 18, hence 5+14. Its Identifier region
    // 10+8 is the argument Vyr.Item, and TypeIdentifier 5+4 is the name before the <. The dump
    // lists the argument ahead of the name, although the source has them the other way round.
    VTest::newRow("type with a dotted argument")
        << u"a as list<Vyr.Item>"_s
        << lines({u"scriptElement: ScriptBinaryExpression 0+19 OperatorToken 2+2 operation=255",
                  u"  left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                  u"  right: ScriptType 5+14 Identifier 10+8 TypeIdentifier 5+4",
                  u"    typeArgumentName: ScriptBinaryExpression 10+8 OperatorToken 13+1 "
                  u"operation=0",
                  u"      left: ScriptIdentifierExpression 10+3 identifier=\"Vyr\"",
                  u"      right: ScriptIdentifierExpression 14+4 identifier=\"Item\"",
                  u"    typeName: ScriptIdentifierExpression 5+4 identifier=\"list\""});
    // Without an argument there is neither an Identifier region nor a typeArgumentName field. The
    // dotted name becomes a binary expression, the same shape a member access has.
    VTest::newRow("dotted type name")
        << u"a as V.T"_s
        << lines({u"scriptElement: ScriptBinaryExpression 0+8 OperatorToken 2+2 operation=255",
                  u"  left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                  u"  right: ScriptType 5+3 TypeIdentifier 5+3",
                  u"    typeName: ScriptBinaryExpression 5+3 OperatorToken 6+1 operation=0",
                  u"      left: ScriptIdentifierExpression 5+1 identifier=\"V\"",
                  u"      right: ScriptIdentifierExpression 7+1 identifier=\"T\""});
}

// Puts the snippet into a document as a binding's value, builds that document in both ways and
// holds both trees against one expected dump, so a row cannot allow for a difference between the
// two builders.
void TestZelDomScriptBuildTemplates::elements()
{
    VFETCH(VString, code);
    VFETCH(VString, expected);
    // The second binding, y, comes after the one under test. Elements left over on the stack or
    // building that stopped early would not have to show in the first binding, so y is looked at
    // as well.
    const VString document = VStringView(prefix) + code + u"\n    y: z\n}"_s;

    const Doc alone = buildAlone(document);
    VCOMPARE(alone.file->isValid(), true);
    VCOMPARE(dumpBinding(alone), expected);
    // Building goes on after the binding.
    VVERIFY(alone.binding(u"y"_s).scriptExpressionValue()->scriptElement());
    VCOMPARE(alone.messages(), VStringList());

    // Here the substitutions are walked by the scope-aware pair itself, so this build can go wrong
    // where the one above does not, for example by leaving a part without its expression.
    const Doc withScopes = buildWithScopes(document);
    VCOMPARE(dumpBinding(withScopes), expected);
    VVERIFY(withScopes.binding(u"y"_s).scriptExpressionValue()->scriptElement());
    // Weaker than the check on the first build, which must leave no messages at all: other
    // messages are accepted here, and just the one saying that building stopped must be absent.
    VVERIFY(!withScopes.messages().contains(ZelDomScriptDump::buildingStopped));
}

// The locations cut from a chunk that runs over a line end: lines and
// columns are counted across the line end, and a CR LF pair counts as two
// characters of the token but reads as one line feed in the text.
void TestZelDomScriptBuildTemplates::multiLineTemplate_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<SourceLocation>("leftBacktick");
    VTest::addColumn<SourceLocation>("firstText");
    VTest::addColumn<SourceLocation>("dollarLeftBrace");
    VTest::addColumn<SourceLocation>("rightBrace");
    VTest::addColumn<SourceLocation>("lastText");
    VTest::addColumn<SourceLocation>("rightBacktick");

    // x: `a         backtick at 14 (2:8)
    // b${c}         b at 17 (3:1), ${ at 18, } at 21 (3:5)
    // `             backtick at 23 (4:1)
    VTest::newRow("LF") << u"Item {\n    x: `a\nb${c}\n`\n}"_s << SourceLocation(14, 1, 2, 8)
                        << SourceLocation(15, 3, 2, 9) << SourceLocation(18, 2, 3, 2)
                        << SourceLocation(21, 1, 3, 5) << SourceLocation(22, 1, 3, 6)
                        << SourceLocation(23, 1, 4, 1);
    // Each line end passed adds one to the offsets of the row above: the left backtick moves from
    // 14 to 15, ${ from 18 to 20, the right backtick from 23 to 26. Lines and columns stay as they
    // were. The texts hold a line end each, so their lengths grow from 3 to 4 and from 1 to 2.
    VTest::newRow("CR LF") << u"Item {\r\n    x: `a\r\nb${c}\r\n`\r\n}"_s
                           << SourceLocation(15, 1, 2, 8) << SourceLocation(16, 4, 2, 9)
                           << SourceLocation(20, 2, 3, 2) << SourceLocation(23, 1, 3, 5)
                           << SourceLocation(24, 2, 3, 6) << SourceLocation(26, 1, 4, 1);
}

void TestZelDomScriptBuildTemplates::multiLineTemplate()
{
    VFETCH(VString, code);
    VFETCH(SourceLocation, leftBacktick);
    VFETCH(SourceLocation, firstText);
    VFETCH(SourceLocation, dollarLeftBrace);
    VFETCH(SourceLocation, rightBrace);
    VFETCH(SourceLocation, lastText);
    VFETCH(SourceLocation, rightBacktick);
    // The code is a whole document here, not a snippet, because the expected offsets count from
    // its first character and its line ends differ between the rows.
    const Doc d = buildAlone(code);
    const Path element = bindingPath.withField(u"value").withField(u"scriptElement");
    const Path components = element.withField(u"components");
    const FileLocations::Tree literal = d.node(element);
    VVERIFY(literal);
    VCOMPARE(regionOf(literal, LeftBacktickTokenRegion), leftBacktick);
    VCOMPARE(regionOf(literal, RightBacktickTokenRegion), rightBacktick);
    // The components stand in source order: text at 0, substitution at 1, text at 2. The last text
    // is nothing but a line end, and still counts as text and gets a part.
    const FileLocations::Tree first = d.node(components.withIndex(0));
    VCOMPARE(regionOf(first, MainRegion), firstText);
    const FileLocations::Tree substitution = d.node(components.withIndex(1));
    VCOMPARE(regionOf(substitution, DollarLeftBraceTokenRegion), dollarLeftBrace);
    VCOMPARE(regionOf(substitution, RightBraceRegion), rightBrace);
    const FileLocations::Tree last = d.node(components.withIndex(2));
    VCOMPARE(regionOf(last, MainRegion), lastText);

    // The texts are the raw texts, line ends read as line feeds.
    const DomItem parts = d.item.path(components);
    // The same three parts are now read through the item tree instead of the location tree. The
    // expected strings hold for both rows, so the length of a value cannot stand in for the length
    // of its region: "a\nb" has three characters where the CR LF region has four.
    VCOMPARE(parts.indexes(), vsizetype(3));
    VCOMPARE(parts.index(0).value().toString(), u"a\nb"_s);
    VCOMPARE(parts.index(2).value().toString(), u"\n"_s);
}

using TypeMaker = std::function<VString()>;

void TestZelDomScriptBuildTemplates::typeText_data()
{
    // A row holds a function and not a finished type, since the syntax nodes are locals that point
    // at one another. The function builds them and turns them into text before they go out of
    // scope, and just the string leaves it.
    VTest::addColumn<TypeMaker>("make");
    VTest::addColumn<VString>("expected");
    VTest::newRow("name") << TypeMaker([] {
        AST::UiQualifiedId id(u"Item", nullptr);
        AST::Type type(id.finish());
        return typeToString(&type);
    }) << u"Item"_s;
    // Each further segment is linked to the one before it, and finish() is called on the last. The
    // text nevertheless begins with the first segment, so both a and list, and both Vyr and Point,
    // have to be reached from what the type is given.
    VTest::newRow("dotted name with a dotted argument") << TypeMaker([] {
        AST::UiQualifiedId a(u"a", nullptr);
        AST::UiQualifiedId b(&a, u"list", nullptr);
        AST::UiQualifiedId v(u"Vyr", nullptr);
        AST::UiQualifiedId p(&v, u"Point", nullptr);
        AST::Type type(b.finish(), p.finish());
        return typeToString(&type);
    }) << u"a.list<Vyr.Point>"_s;
    // A null type is allowed and reads as an empty string.
    VTest::newRow("no type") << TypeMaker([] { return typeToString(nullptr); }) << VString();
}

void TestZelDomScriptBuildTemplates::typeText()
{
    VFETCH(TypeMaker, make);
    VFETCH(VString, expected);
    VCOMPARE(make(), expected);
}

// Checks the stack and the element itself, before anything is put into a document. This shows what
// a caller that takes the annotation's result will find: one generic element of kind ScriptType.
void TestZelDomScriptBuildTemplates::annotationLeavesItsType()
{
    // ": list<int>" walked on its own: the names inside are not walked, and
    // the annotation leaves only the element of its type.
    Doc d = buildAlone(u"Item {}"_s);
    // The parsed document only gives the creator an item to work on; none of its own content is
    // checked. It has to stay alive for as long as the creator is used.
    VZelDomAstCreator creator{MutableDomItem(d.item)};
    // Has to come before the walk. The last check of this test reads the same switch again, to see
    // that the walk did not turn building off.
    creator.setScriptExpressionsEnabled(true);
    AST::UiQualifiedId list(u"list", nullptr);
    // Nodes made by hand carry no positions, so they are set as a parser would find them in ":
    // list<int>": colon 0, list 2 to 5, < 6, int 7 to 9, > 10. With a single line the column is
    // the offset plus one.
    list.identifierToken = SourceLocation(2, 4, 1, 3);
    AST::UiQualifiedId element(u"int", nullptr);
    element.identifierToken = SourceLocation(7, 3, 1, 8);
    AST::Type type(list.finish(), element.finish());
    type.lAngleToken = SourceLocation(6, 1, 1, 7);
    type.rAngleToken = SourceLocation(10, 1, 1, 11);
    AST::TypeAnnotation annotation(&type);
    annotation.colonToken = SourceLocation(0, 1, 1, 1);
    AST::Node::accept(&annotation, &creator);

    // Exactly one element: had the names been walked too, theirs would be on the stack as well.
    // The size is checked before the take below, which needs something on top.
    VCOMPARE(creator.scriptStackSize(), vsizetype(1));
    // The cast gives null if the element is of another class, which the next check catches before
    // the pointer is used.
    const auto t =
        creator.currentScriptNodeEl().takeVariant().as<ScriptElements::GenericScriptElement>();
    VVERIFY(t);
    VCOMPARE(t->kind(), DomType::ScriptType);
    using Regions = VList<ScriptElements::RegionLocation>;
    // The main region starts at the type's name and ends after the > at 10, so 2+9. The colon at 0
    // belongs to the annotation and stays out.
    VCOMPARE(t->locations(), (Regions{{MainRegion, SourceLocation(2, 9, 1, 3)},
                                      {IdentifierRegion, SourceLocation(7, 3, 1, 8)},
                                      {TypeIdentifierRegion, SourceLocation(2, 4, 1, 3)}}));
    // std::get throws if the child holds another alternative of the variant, so a list in this
    // place would not pass unnoticed.
    const auto name = std::get<ScriptElementVariant>(t->children().at(u"typeName"_s))
                          .as<ScriptElements::IdentifierExpression>();
    const auto argument = std::get<ScriptElementVariant>(t->children().at(u"typeArgumentName"_s))
                              .as<ScriptElements::IdentifierExpression>();
    VVERIFY(name && argument);
    VCOMPARE(name->name(), u"list"_s);
    VCOMPARE(argument->name(), u"int"_s);
    VVERIFY(creator.scriptExpressionsEnabled());
}

using Run = std::function<void(VZelDomAstCreator &)>;

void TestZelDomScriptBuildTemplates::malformedStack_data()
{
    // The first function leaves the stack as the case needs it, the second makes the builder take
    // from it.
    VTest::addColumn<Run>("setup");
    VTest::addColumn<Run>("run");

    const Run nothing = [](VZelDomAstCreator &) {};
    const Run list = [](VZelDomAstCreator &c) {
        c.pushScriptElement(ScriptElements::ScriptList());
    };
    // The identifier has no name: for these cases it only matters that it is a single element and
    // not a list.
    const Run element = [](VZelDomAstCreator &c) {
        c.pushScriptElement(std::make_shared<ScriptElements::IdentifierExpression>());
    };
    // `a${b}c`: one substitution to take.
    const Run endTemplate = [](VZelDomAstCreator &c) {
        // The first chunk, `a${, carries the expression b, and the second, }c`, has none. Calling
        // endVisit() without walking b means that no element for b is pushed, so the take meets
        // just what the setup left.
        AST::IdentifierExpression b(u"b");
        AST::TemplateLiteral head(u"a", u"a", &b);
        AST::TemplateLiteral tail(u"c", u"c", nullptr);
        head.next = &tail;
        c.endVisit(&head);
    };
    VTest::newRow("substitution finds the stack empty") << nothing << endTemplate;
    VTest::newRow("substitution finds a list") << list << endTemplate;
    // The end of a tagged template needs the literal's element on top and the tag's below it. The
    // setup pushes the list first, so it lies where the tag should be, and then an identifier in
    // the literal's place. The two helpers are captured by value because the row runs after this
    // function has returned and its locals are gone.
    VTest::newRow("tagged template finds a list for its tag")
        << Run([list, element](VZelDomAstCreator &c) {
               list(c);
               element(c);
           })
        << Run([](VZelDomAstCreator &c) {
               AST::IdentifierExpression f(u"f");
               AST::TemplateLiteral t(u"a", u"a", nullptr);
               AST::TaggedTemplate tagged(&f, &t);
               c.endVisit(&tagged);
           });
}

void TestZelDomScriptBuildTemplates::malformedStack()
{
    VFETCH(Run, setup);
    VFETCH(Run, run);
    // Setup and run have to work on the same creator, so both go into the one function handed to
    // the helper. Capturing by reference is enough, as that function is a temporary for this call.
    ZelDomScriptDump::checkBuildingStops([&](VZelDomAstCreator &c) {
        setup(c);
        run(c);
    });
}

VTEST_MAIN(TestZelDomScriptBuildTemplates)
