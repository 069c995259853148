// Script building of functions, methods, patterns, array and object
// literals, classes and yield: one table per family (each row with the
// expected element tree: kinds, fields in order, values and regions), the
// elements of an object's methods, and stacks of the wrong shape.

#include "zeldomscriptdump.h"

#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsscope.h"

using namespace ZelDomScriptDump;

namespace {

// Path from the top of the built file to the root object: the first object of the first component
// listed under the empty key. The tests use it in two ways. They hand it to `d.item.path()` to
// reach the item, and they extend it with `withField`, `withKey` and `withIndex` to find the
// matching node in the file locations, so both lookups start from the same place.
const Path rootPath = Path::fromString(u".components[\"\"][0].objects[0]");

// The document built for semantic analysis (filled on first use).
Doc buildWithSemantics(const VString &code)
{
    // The qualification is needed: inside this namespace the plain name finds the one-argument
    // function above first and stops there, so a call with two arguments would not compile.
    // Callers outside the namespace see both overloads and are told apart by the number of
    // arguments.
    return ZelDomScriptDump::buildWithSemantics(code, u"/nonexistent-function-scopes/Main.zel"_s);
}

// Whether the scope of the item sees the name as a JavaScript identifier.
bool sees(const DomItem &item, const VString &name)
{
    // An item without a scope counts as not seeing the name, and the short circuit keeps the null
    // scope from being dereferenced. A negated check therefore also passes when the scope is
    // absent altogether, so it proves something only next to a positive check on the same item.
    const SemanticScope scope = item.semanticScope();
    return scope && scope->jsIdentifier(name).has_value();
}

} // namespace

// Checks the script elements from three sides: whole trees compared as text for short snippets,
// chosen items and their regions inside a complete document, and direct visitor calls on
// hand-built nodes whose children were not visited.
class TestZelDomScriptBuildFunctions : public VObject
{
    V_OBJECT(TestZelDomScriptBuildFunctions, VObject)

private:
    // A `_data` slot fills the table for the slot of the same name without the suffix, which then
    // fetches its columns by name. The two names have to stay in step when one is renamed.
    void functions_data();
    void patterns_data();
    void classesAndYield_data();
    // Shared body of the three table tests, not a test of its own: it needs the columns of a
    // current row, so it is left out of the slot list below and runs through the slots that
    // forward to it.
    V_TEST_HELPER void elements();
    void functions() { elements(); }
    void patterns() { elements(); }
    void classesAndYield() { elements(); }
    void methods();
    void methodWithoutScriptBuilding();
    void functionScopes();
    void malformedStack_data();
    void malformedStack();

    // The slots are listed here a second time, data slots included, so a new test needs an entry
    // here besides its declaration.
    V_META_BEGIN
    V_SLOT(functions_data)
    V_SLOT(functions)
    V_SLOT(patterns_data)
    V_SLOT(patterns)
    V_SLOT(classesAndYield_data)
    V_SLOT(classesAndYield)
    V_SLOT(methods)
    V_SLOT(methodWithoutScriptBuilding)
    V_SLOT(functionScopes)
    V_SLOT(malformedStack_data)
    V_SLOT(malformedStack)
    V_META_END
};

// How to read an expected tree: after the kind comes the main region as offset+length, then the
// named regions, then plain values such as `name="f"`. Child fields follow on deeper lines in
// alphabetical order, so `body` stands before `parameters` although it comes later in the source.
// A dash means that there is no region: an empty statement list covers no source text, and the
// implicit return of an arrow has no keyword to point at.
void TestZelDomScriptBuildFunctions::functions_data()
{
    // Adds the `code` and `expected` columns that elements() fetches; it has to come before the
    // first row.
    addSnippetColumns();
    // Without statements the body is an empty block over the braces; an
    // anonymous function has no name.
    VTest::newRow("anonymous, no parameters, empty body")
        << u"function () {}"_s
        << lines({u"scriptElement: ScriptFunctionExpression 0+14 FunctionKeyword 0+8 "
                  u"LeftBrace 12+1 LeftParenthesis 9+1 RightBrace 13+1 RightParenthesis 10+1",
                  u"  body: ScriptBlockStatement 12+2", u"    statements: List -"});
    // The parameter list spans its entries without the parentheses: from `a` at 11 to the end of
    // the default at 18, hence 11+8. In the same way the second pattern covers `b = 1`, 14 to 18,
    // hence 14+5. The default is the pattern's `initializer`, and its equals sign is a region of
    // the pattern.
    VTest::newRow("named, parameters with a default")
        << u"function f(a, b = 1) { return a }"_s
        << lines({u"scriptElement: ScriptFunctionExpression 0+33 FunctionKeyword 0+8 "
                  u"Identifier 9+1 LeftBrace 21+1 LeftParenthesis 10+1 RightBrace 32+1 "
                  u"RightParenthesis 19+1 name=\"f\"",
                  u"  body: ScriptBlockStatement 21+12", u"    statements: List 23+8",
                  u"      [0]: ScriptReturnStatement 23+8 ReturnKeyword 23+6",
                  u"        expression: ScriptIdentifierExpression 30+1 identifier=\"a\"",
                  u"  parameters: List 11+8", u"    [0]: ScriptPattern 11+1",
                  u"      identifier: ScriptIdentifierExpression 11+1 identifier=\"a\"",
                  u"    [1]: ScriptPattern 14+5 EqualToken 16+1",
                  u"      identifier: ScriptIdentifierExpression 14+1 identifier=\"b\"",
                  u"      initializer: ScriptLiteral 18+1 value=1"});
    // A rest parameter is a pattern like any other: only its name is kept.
    VTest::newRow("rest parameter")
        << u"function (...r) {}"_s
        << lines({u"scriptElement: ScriptFunctionExpression 0+18 FunctionKeyword 0+8 "
                  u"LeftBrace 16+1 LeftParenthesis 9+1 RightBrace 17+1 RightParenthesis 14+1",
                  u"  body: ScriptBlockStatement 16+2", u"    statements: List -",
                  u"  parameters: List 13+1", u"    [0]: ScriptPattern 13+1",
                  u"      identifier: ScriptIdentifierExpression 13+1 identifier=\"r\""});
    // An arrow has no function keyword; its concise body is a block over
    // the one (implicit) return statement.
    VTest::newRow("arrow with a concise body")
        << u"(a) => a"_s
        << lines({u"scriptElement: ScriptFunctionExpression 0+8 LeftParenthesis 0+1 "
                  u"RightParenthesis 2+1",
                  u"  body: ScriptBlockStatement 7+1", u"    statements: List 7+1",
                  u"      [0]: ScriptReturnStatement 7+1 ReturnKeyword -",
                  u"        expression: ScriptIdentifierExpression 7+1 identifier=\"a\"",
                  u"  parameters: List 1+1", u"    [0]: ScriptPattern 1+1",
                  u"      identifier: ScriptIdentifierExpression 1+1 identifier=\"a\""});
    // With braces nothing is implied: there is no return statement around `b`, and the brace
    // regions are back. An expression used as a statement has no element of its own, so the
    // identifier sits directly in the statement list. The `=>` leaves no region in either arrow
    // row.
    VTest::newRow("arrow with a block body")
        << u"() => { b }"_s
        << lines({u"scriptElement: ScriptFunctionExpression 0+11 LeftBrace 6+1 "
                  u"LeftParenthesis 0+1 RightBrace 10+1 RightParenthesis 1+1",
                  u"  body: ScriptBlockStatement 6+5", u"    statements: List 8+1",
                  u"      [0]: ScriptIdentifierExpression 8+1 identifier=\"b\""});
    // Only a generator has the star.
    VTest::newRow("generator with yields")
        << u"function* g() { yield 1; yield }"_s
        << lines({u"scriptElement: ScriptFunctionExpression 0+32 FunctionKeyword 0+8 "
                  u"Identifier 10+1 LeftBrace 14+1 LeftParenthesis 11+1 RightBrace 31+1 "
                  u"RightParenthesis 12+1 StarToken 8+1 name=\"g\"",
                  u"  body: ScriptBlockStatement 14+18", u"    statements: List 16+14",
                  u"      [0]: ScriptYieldExpression 16+7 YieldKeyword 16+5",
                  u"        expression: ScriptLiteral 22+1 value=1",
                  u"      [1]: ScriptYieldExpression 25+5 YieldKeyword 25+5"});
    // A declaration inside script code is a function expression, not a
    // method, and the statements after it keep their places.
    VTest::newRow("declaration nested in a block")
        << u"{ function f() {} a }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+21", u"  statements: List 2+17",
                  u"    [0]: ScriptFunctionExpression 2+15 FunctionKeyword 2+8 Identifier "
                  u"11+1 LeftBrace 15+1 LeftParenthesis 12+1 RightBrace 16+1 "
                  u"RightParenthesis 13+1 name=\"f\"",
                  u"      body: ScriptBlockStatement 15+2", u"        statements: List -",
                  u"    [1]: ScriptIdentifierExpression 18+1 identifier=\"a\""});
    // The inner function has to be complete before the return statement takes it as its
    // expression, and that before the outer body collects its statements. The regions show that
    // the two are kept apart: the inner braces are at 33 and 34, giving a body of 33+2, the outer
    // ones at 12 and 36, giving 12+25.
    VTest::newRow("function inside a function")
        << u"function () { return function () {} }"_s
        << lines({u"scriptElement: ScriptFunctionExpression 0+37 FunctionKeyword 0+8 "
                  u"LeftBrace 12+1 LeftParenthesis 9+1 RightBrace 36+1 RightParenthesis 10+1",
                  u"  body: ScriptBlockStatement 12+25", u"    statements: List 14+21",
                  u"      [0]: ScriptReturnStatement 14+21 ReturnKeyword 14+6",
                  u"        expression: ScriptFunctionExpression 21+14 FunctionKeyword "
                  u"21+8 LeftBrace 33+1 LeftParenthesis 30+1 RightBrace 34+1 "
                  u"RightParenthesis 31+1",
                  u"          body: ScriptBlockStatement 33+2", u"            statements: List -"});
}

// The field an expression lands in tells its role. In a literal the value is the `initializer`; in
// a pattern a bound name is the `identifier`, a nested pattern is the `bindingElement`, and
// `initializer` is left for the default. For `b: c = 1` this gives the name `b` at 13, the
// identifier `c` at 16 and the initializer `1` at 20, and the property spans 13 to 20, hence 13+8.
void TestZelDomScriptBuildFunctions::patterns_data()
{
    addSnippetColumns();
    // Array entries built as patterns become ScriptArrayEntry; the hole
    // keeps its kind and its place.
    VTest::newRow("array literal with a hole")
        << u"[a, , b]"_s
        << lines({u"scriptElement: ScriptArray 0+8", u"  elements: List 1+6",
                  u"    [0]: ScriptArrayEntry 1+1",
                  u"      initializer: ScriptIdentifierExpression 1+1 identifier=\"a\"",
                  u"    [1]: ScriptElision 4+1", u"    [2]: ScriptArrayEntry 6+1",
                  u"      initializer: ScriptIdentifierExpression 6+1 identifier=\"b\""});
    // Unlike an empty statement list, an empty element list does have a region: with no entries to
    // span, it takes that of the brackets, 0+2.
    VTest::newRow("empty array literal")
        << u"[]"_s << lines({u"scriptElement: ScriptArray 0+2", u"  elements: List 0+2"});
    // The parentheses are part of the test input because a brace at the start of a statement would
    // open a block. They show up as an element around the object. The kind of `name` follows the
    // spelling of the key: a bare `a` is an identifier expression, a quoted `"b"` is a literal
    // whose region includes the quotes, 9+3.
    VTest::newRow("object literal")
        << u"({ a: 1, \"b\": c })"_s
        << lines({u"scriptElement: ScriptParenthesizedExpression 0+18 LeftParenthesis 0+1 "
                  u"RightParenthesis 17+1",
                  u"  expression: ScriptObject 1+16", u"    properties: List 3+12",
                  u"      [0]: ScriptProperty 3+4",
                  u"        initializer: ScriptLiteral 6+1 value=1",
                  u"        name: ScriptIdentifierExpression 3+1 identifier=\"a\"",
                  u"      [1]: ScriptProperty 9+6",
                  u"        initializer: ScriptIdentifierExpression 14+1 identifier=\"c\"",
                  u"        name: ScriptLiteral 9+3 value=\"b\""});
    // The same rule as for the empty array: the property list takes the region of the braces, 1+2.
    VTest::newRow("empty object literal")
        << u"({})"_s
        << lines({u"scriptElement: ScriptParenthesizedExpression 0+4 LeftParenthesis 0+1 "
                  u"RightParenthesis 3+1",
                  u"  expression: ScriptObject 1+2", u"    properties: List 1+2"});
    // A computed name has no wrapper: its expression is the name.
    VTest::newRow("computed property name")
        << u"({ [k]: 1 })"_s
        << lines({u"scriptElement: ScriptParenthesizedExpression 0+12 LeftParenthesis 0+1 "
                  u"RightParenthesis 11+1",
                  u"  expression: ScriptObject 1+10", u"    properties: List 3+6",
                  u"      [0]: ScriptProperty 3+6",
                  u"        initializer: ScriptLiteral 8+1 value=1",
                  u"        name: ScriptIdentifierExpression 4+1 identifier=\"k\""});
    // Destructuring in a declaration: the entry holds the object pattern
    // as its binding element; a shorthand property binds its own name, a
    // renamed one binds the new name with its default.
    VTest::newRow("object pattern in a declaration")
        << u"{ const { a, b: c = 1 } = d }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+29", u"  statements: List 2+25",
                  u"    [0]: ScriptVariableDeclaration 2+25 TypeIdentifier 2+5",
                  u"      declarations: List 8+19",
                  u"        [0]: ScriptVariableDeclarationEntry 8+19 EqualToken 24+1",
                  u"          bindingElement: ScriptObject 8+15",
                  u"            properties: List 10+11", u"              [0]: ScriptProperty 10+1",
                  u"                identifier: ScriptIdentifierExpression 10+1 "
                  u"identifier=\"a\"",
                  u"                name: ScriptIdentifierExpression 10+1 identifier=\"a\"",
                  u"              [1]: ScriptProperty 13+8 EqualToken 18+1",
                  u"                identifier: ScriptIdentifierExpression 16+1 "
                  u"identifier=\"c\"",
                  u"                initializer: ScriptLiteral 20+1 value=1",
                  u"                name: ScriptIdentifierExpression 13+1 identifier=\"b\"",
                  u"          initializer: ScriptIdentifierExpression 26+1 identifier=\"d\""});
    // Nesting repeats the same structure one level down: the entry for `[b]` has a
    // `bindingElement` with its own element list, where `b` is again an `identifier`. The
    // declaration entry runs from the outer bracket at 6 to `c` at 17, hence 6+12, and it owns the
    // equals sign.
    VTest::newRow("nested array pattern in a declaration")
        << u"{ let [a, [b]] = c }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+20", u"  statements: List 2+16",
                  u"    [0]: ScriptVariableDeclaration 2+16 TypeIdentifier 2+3",
                  u"      declarations: List 6+12",
                  u"        [0]: ScriptVariableDeclarationEntry 6+12 EqualToken 15+1",
                  u"          bindingElement: ScriptArray 6+8", u"            elements: List 7+6",
                  u"              [0]: ScriptArrayEntry 7+1",
                  u"                identifier: ScriptIdentifierExpression 7+1 "
                  u"identifier=\"a\"",
                  u"              [1]: ScriptArrayEntry 10+3",
                  u"                bindingElement: ScriptArray 10+3",
                  u"                  elements: List 11+1",
                  u"                    [0]: ScriptArrayEntry 11+1",
                  u"                      identifier: ScriptIdentifierExpression 11+1 "
                  u"identifier=\"b\"",
                  u"          initializer: ScriptIdentifierExpression 17+1 identifier=\"c\""});
    // The brackets look like those of an array literal, but the entries hold `identifier` fields,
    // as in a declaration's pattern, and not the `initializer` fields of the literal row. The
    // assignment itself stays a binary expression, so its sign is an operator token and not the
    // equal token of a declaration entry.
    VTest::newRow("destructuring assignment")
        << u"[a, b] = c"_s
        << lines({u"scriptElement: ScriptBinaryExpression 0+10 OperatorToken 7+1 operation=255",
                  u"  left: ScriptArray 0+6", u"    elements: List 1+4",
                  u"      [0]: ScriptArrayEntry 1+1",
                  u"        identifier: ScriptIdentifierExpression 1+1 identifier=\"a\"",
                  u"      [1]: ScriptArrayEntry 4+1",
                  u"        identifier: ScriptIdentifierExpression 4+1 identifier=\"b\"",
                  u"  right: ScriptIdentifierExpression 9+1 identifier=\"c\""});
    // Here the parentheses belong to the parameter list, so they are regions of the function and
    // no parenthesized expression appears, unlike in the object literal rows. The parameter and
    // its object pattern cover the same text, 1+5.
    VTest::newRow("object pattern as a parameter")
        << u"({ a }) => a"_s
        << lines({u"scriptElement: ScriptFunctionExpression 0+12 LeftParenthesis 0+1 "
                  u"RightParenthesis 6+1",
                  u"  body: ScriptBlockStatement 11+1", u"    statements: List 11+1",
                  u"      [0]: ScriptReturnStatement 11+1 ReturnKeyword -",
                  u"        expression: ScriptIdentifierExpression 11+1 identifier=\"a\"",
                  u"  parameters: List 1+5", u"    [0]: ScriptPattern 1+5",
                  u"      bindingElement: ScriptObject 1+5", u"        properties: List 3+1",
                  u"          [0]: ScriptProperty 3+1",
                  u"            identifier: ScriptIdentifierExpression 3+1 identifier=\"a\"",
                  u"            name: ScriptIdentifierExpression 3+1 identifier=\"a\""});
}

// A class member is a property whose initializer is the function. Having no `function` keyword,
// that function starts at its opening parenthesis: for `m() {}` the property is 22+6 and the
// function 23+5, and both carry the name. In the generator row the star region at 8 is the one of
// `function*`; the star of `yield*` at 20 leaves no region, though the yield expression spans it,
// 15+8.
void TestZelDomScriptBuildFunctions::classesAndYield_data()
{
    addSnippetColumns();
    // A class is a generic element of the generic kind: its name, what it
    // extends and its members; the statements after it are built as usual.
    VTest::newRow("class declaration in a block")
        << u"{ class A extends B { m() {} } a }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+34", u"  statements: List 2+30",
                  u"    [0]: ScriptGenericElement 2+28 Identifier 8+1 LeftBrace 20+1 "
                  u"RightBrace 29+1 name=\"A\"",
                  u"      elements: List 22+6", u"        [0]: ScriptProperty 22+6",
                  u"          initializer: ScriptFunctionExpression 23+5 LeftBrace 26+1 "
                  u"LeftParenthesis 23+1 RightBrace 27+1 RightParenthesis 24+1 name=\"m\"",
                  u"            body: ScriptBlockStatement 26+2",
                  u"              statements: List -",
                  u"          name: ScriptIdentifierExpression 22+1 identifier=\"m\"",
                  u"      heritage: ScriptIdentifierExpression 18+1 identifier=\"B\"",
                  u"    [1]: ScriptIdentifierExpression 31+1 identifier=\"a\""});
    // Parts that the source leaves out are absent from the tree: no name and no identifier region,
    // and for a class without members no `elements` field at all, where an empty function body
    // still has its empty list.
    VTest::newRow("class expression as an argument")
        << u"f(class extends B {})"_s
        << lines({u"scriptElement: ScriptCallExpression 0+21 LeftParenthesis 1+1 "
                  u"RightParenthesis 20+1",
                  u"  arguments: List 2+18",
                  u"    [0]: ScriptGenericElement 2+18 LeftBrace 18+1 RightBrace 19+1",
                  u"      heritage: ScriptIdentifierExpression 16+1 identifier=\"B\"",
                  u"  callee: ScriptIdentifierExpression 0+1 identifier=\"f\""});
    // yield* is not told apart from yield.
    VTest::newRow("delegating yield")
        << u"function* () { yield* a }"_s
        << lines({u"scriptElement: ScriptFunctionExpression 0+25 FunctionKeyword 0+8 "
                  u"LeftBrace 13+1 LeftParenthesis 10+1 RightBrace 24+1 RightParenthesis 11+1 "
                  u"StarToken 8+1",
                  u"  body: ScriptBlockStatement 13+12", u"    statements: List 15+8",
                  u"      [0]: ScriptYieldExpression 15+8 YieldKeyword 15+5",
                  u"        expression: ScriptIdentifierExpression 22+1 identifier=\"a\""});
}

// Runs once for the current row of whichever table slot called it.
void TestZelDomScriptBuildFunctions::elements()
{
    // The column names must match those set up by addSnippetColumns().
    VFETCH(VString, code);
    VFETCH(VString, expected);
    checkSnippet(code, expected);
}

void TestZelDomScriptBuildFunctions::methods()
{
    // Offsets: "function" of f at 11 (line 2, column 5), its braces at 32
    // and 43, "return" at 34; "b" at 25, its "=" at 27, "1" at 29.
    const VString code = u"Item {\n"
                         u"    function f(a, b = 1) { return a }\n"
                         u"    function g() {}\n"
                         u"    x: a\n"
                         u"}"_s;
    // An empty message list alone would not prove much, since building that was given up could
    // also leave elements out. `enabledAfter` adds that script building was still switched on at
    // the end, the opposite of what the malformed stacks must lead to.
    const Doc d = build(code);
    VCOMPARE(d.messages(), VStringList());
    VVERIFY(d.enabledAfter);
    // Methods are looked up by name and then by index, so the path needs the `index(0)` even when
    // the name occurs once.
    const DomItem f = d.item.path(rootPath).field(u"methods").key(u"f").index(0);
    VVERIFY(f);

    // The body: a block at "scriptElement" below the body expression, its
    // regions below the method's "body" node.
    const DomItem body = f.field(u"body").field(u"scriptElement");
    VCOMPARE(body.internalKind(), DomType::ScriptBlockStatement);
    const Path fPath = rootPath.withField(u"methods").withKey(u"f").withIndex(0);
    // Items and file locations are separate trees addressed by the same path: the item gives kinds
    // and values, the node gives regions. A node that is not found comes back null, so it is
    // checked before a region is read from it.
    const FileLocations::Tree bodyNode =
        d.node(fPath.withField(u"body").withField(u"scriptElement"));
    VVERIFY(bodyNode);
    VCOMPARE(FileLocations::region(bodyNode, MainRegion), SourceLocation(32, 12, 2, 26));
    const DomItem ret = body.field(u"statements").index(0);
    VCOMPARE(ret.internalKind(), DomType::ScriptReturnStatement);
    const FileLocations::Tree retNode = d.node(
        fPath.withField(u"body").withField(u"scriptElement").withField(u"statements").withIndex(0));
    VVERIFY(retNode);
    // The same sum as for the body: 34 - 7 + 1 = 28, and `return` is 6 characters long.
    VCOMPARE(FileLocations::region(retNode, ReturnKeywordRegion), SourceLocation(34, 6, 2, 28));
    VCOMPARE(ret.field(u"expression").field(u"identifier").value(), VCborValue(u"a"_s));

    // Each parameter's structure is a formal parameter at "scriptElement"
    // below the parameter's value; its regions below the parameter's
    // "value" node.
    const DomItem a = f.field(u"parameters").index(0).field(u"value").field(u"scriptElement");
    // The kind differs from that of a function inside script code, whose parameters are
    // ScriptPattern in the tables above.
    VCOMPARE(a.internalKind(), DomType::ScriptFormalParameter);
    // The first `identifier` is the parameter's field holding an identifier expression, the second
    // is that expression's own field with the name in it.
    VCOMPARE(a.field(u"identifier").field(u"identifier").value(), VCborValue(u"a"_s));
    const DomItem b = f.field(u"parameters").index(1).field(u"value").field(u"scriptElement");
    VCOMPARE(b.internalKind(), DomType::ScriptFormalParameter);
    // Number literals are kept as floating point, so the expected value is written 1.0 and not 1.
    VCOMPARE(b.field(u"initializer").field(u"value").value(), VCborValue(1.0));
    const FileLocations::Tree bNode = d.node(fPath.withField(u"parameters")
                                                 .withIndex(1)
                                                 .withField(u"value")
                                                 .withField(u"scriptElement"));
    VVERIFY(bNode);
    // The parameter covers `b = 1`, offsets 25 to 29, so the default is included and the comma
    // before it is not.
    VCOMPARE(FileLocations::region(bNode, MainRegion), SourceLocation(25, 5, 2, 19));
    VCOMPARE(FileLocations::region(bNode, EqualTokenRegion), SourceLocation(27, 1, 2, 21));

    // Without statements the body is an empty block spanning the braces
    // ("{" of g at 62: line 3, column 18).
    const DomItem gBody = d.item.path(rootPath).path(u".methods[\"g\"][0].body.scriptElement");
    // Kind and region are both checked: the block must exist although there is nothing in it, and
    // it takes its region from the two braces.
    VCOMPARE(gBody.internalKind(), DomType::ScriptBlockStatement);
    VCOMPARE(gBody.field(u"statements").indexes(), vint64(0));
    const FileLocations::Tree gNode = d.node(rootPath.withField(u"methods")
                                                 .withKey(u"g")
                                                 .withIndex(0)
                                                 .withField(u"body")
                                                 .withField(u"scriptElement"));
    VVERIFY(gNode);
    VCOMPARE(FileLocations::region(gNode, MainRegion), SourceLocation(62, 2, 3, 18));

    // The binding after the methods has its element.
    VVERIFY(d.binding(u"x"_s).scriptExpressionValue()->scriptElement());
}

void TestZelDomScriptBuildFunctions::methodWithoutScriptBuilding()
{
    // The method is built the same, without script elements; nothing is
    // reported.
    const VString code = u"Item {\n    function f(a) { return a }\n}"_s;
    // The last argument switches script building off; in the other tests that build with
    // `build(code)` it keeps its default.
    const Doc d = build(code, nullptr, false);
    const DomItem f = d.item.path(rootPath).field(u"methods").key(u"f").index(0);
    VVERIFY(f);
    // The parameter itself comes from the method and not from a script element, so it must still
    // be there.
    VCOMPARE(f.field(u"parameters").indexes(), vint64(1));
    VVERIFY(!f.field(u"body").field(u"scriptElement"));
    VCOMPARE(d.messages(), VStringList());
}

void TestZelDomScriptBuildFunctions::functionScopes()
{
    // Under semantic analysis a function element carries the scope of its
    // body, which sees the function's parameters; the body of a method
    // carries the method's scope.
    const Doc d = buildWithSemantics(u"Item {\n"
                                     u"    function m(p) {\n"
                                     u"        let f = function (a, b) { return b }\n"
                                     u"        let g = (v, w) => w\n"
                                     u"        function h(t) { return t }\n"
                                     u"        return p\n"
                                     u"    }\n"
                                     u"    x: function (q) { return q }\n"
                                     u"}"_s);
    const DomItem body = d.item.path(rootPath).path(u".methods[\"m\"][0].body.scriptElement");
    VCOMPARE(body.internalKind(), DomType::ScriptBlockStatement);
    // This positive check comes first on purpose: it shows that the body has a scope, without
    // which the next line would pass for the wrong reason.
    VVERIFY(sees(body, u"p"_s));
    // `a` is a parameter of the function inside `m`. Names are seen from the inside outwards, so
    // the enclosing body must not find it.
    VVERIFY(!sees(body, u"a"_s));
    const DomItem statements = body.field(u"statements");
    // The count is settled before the statements are taken by index below: two declarations, the
    // nested function and the return.
    VCOMPARE(statements.indexes(), vint64(4));

    // The function is reached through the declaration statement, its first entry and that entry's
    // initializer.
    const DomItem f = statements.index(0).field(u"declarations").index(0).field(u"initializer");
    VCOMPARE(f.internalKind(), DomType::ScriptFunctionExpression);
    // The scope can be asked for at the function element as well as at its body; both must see the
    // parameters.
    VVERIFY(sees(f, u"b"_s));
    VVERIFY(sees(f.field(u"body"), u"b"_s));
    // The value is read from the identifier expression itself, one step earlier than in methods(),
    // and is the name there too.
    VCOMPARE(f.field(u"parameters").index(1).field(u"identifier").value(), VCborValue(u"b"_s));

    // The arrow's concise body is a block of one return statement.
    const DomItem g = statements.index(1).field(u"declarations").index(0).field(u"initializer");
    VCOMPARE(g.internalKind(), DomType::ScriptFunctionExpression);
    VVERIFY(sees(g, u"w"_s));
    VCOMPARE(g.field(u"body").field(u"statements").indexes(), vint64(1));
    VCOMPARE(g.field(u"body").field(u"statements").index(0).internalKind(),
             DomType::ScriptReturnStatement);

    // The nested declaration stands in the statement list itself, without a variable declaration
    // around it, and so carries its own name, unlike the two functions above.
    const DomItem h = statements.index(2);
    VCOMPARE(h.internalKind(), DomType::ScriptFunctionExpression);
    VCOMPARE(h.field(u"name").value(), VCborValue(u"h"_s));
    VVERIFY(sees(h, u"t"_s));
    VCOMPARE(statements.index(3).internalKind(), DomType::ScriptReturnStatement);

    // A function as a binding's value: anonymous, with its own scope.
    const DomItem x = d.item.path(rootPath).path(u".bindings[\"x\"][0].value.scriptElement");
    VCOMPARE(x.internalKind(), DomType::ScriptFunctionExpression);
    VVERIFY(!x.field(u"name"));
    VVERIFY(sees(x, u"q"_s));
}

using Run = std::function<void(VZelDomAstCreator &)>;

// The rows drive the creator by hand. A node is given children that are never visited, so their
// elements are missing from the stack, or something of the wrong sort is pushed in their place. A
// stack entry is either a single element or a list, and the rows cover both mix-ups as well as the
// empty stack. The nodes are locals of the lambda, so they live just as long as the calls that use
// them.
void TestZelDomScriptBuildFunctions::malformedStack_data()
{
    // The lambdas are wrapped in `Run` below so that what is streamed into a row has the type of
    // this column.
    VTest::addColumn<Run>("run");
    // The body has one statement, so closing the function looks for a statement list, but nothing
    // was pushed.
    VTest::newRow("function with a body finds the stack empty") << Run([](VZelDomAstCreator &c) {
        AST::EmptyStatement e;
        AST::StatementList l(&e);
        AST::FunctionExpression f(u"f", nullptr, l.finish());
        c.visit(&f);
        c.endVisit(&f);
    });
    // Now the body is null and the parameters are not. The single identifier expression lies where
    // the list of parameters is expected.
    VTest::newRow("function finds an element for its parameters") << Run([](VZelDomAstCreator &c) {
        AST::PatternElement p(u"p", nullptr);
        AST::FormalParameterList formals(&p);
        AST::FunctionExpression f(u"f", formals.finish(), nullptr);
        c.pushScriptElement(std::make_shared<ScriptElements::IdentifierExpression>());
        c.visit(&f);
        c.endVisit(&f);
    });
    // The property has a name node, but no element was pushed for it, so closing it finds the
    // stack empty.
    VTest::newRow("property finds no name") << Run([](VZelDomAstCreator &c) {
        AST::IdentifierPropertyName name(u"a");
        AST::PatternProperty p(&name);
        c.endVisit(&p);
    });
    // The array has one entry, so it needs a list of entries; a lone element must not be taken for
    // one.
    VTest::newRow("array finds an element for its entries") << Run([](VZelDomAstCreator &c) {
        AST::PatternElement e;
        AST::PatternElementList l(nullptr, &e);
        AST::ArrayPattern a(l.finish());
        c.pushScriptElement(std::make_shared<ScriptElements::IdentifierExpression>());
        c.endVisit(&a);
    });
    // The reverse mix-up: yield needs one element for its operand and finds a list, which is empty
    // as well.
    VTest::newRow("yield finds a list for its operand") << Run([](VZelDomAstCreator &c) {
        AST::IdentifierExpression operand(u"a");
        AST::YieldExpression y(&operand);
        c.pushScriptElement(ScriptElements::ScriptList());
        c.endVisit(&y);
    });
    // The class has no heritage, so the members are the one thing it needs from the stack. The
    // name `K` comes from the node and needs no entry.
    VTest::newRow("class finds an element for its members") << Run([](VZelDomAstCreator &c) {
        AST::IdentifierPropertyName name(u"m");
        AST::PatternProperty p(&name);
        AST::ClassElementList members(&p);
        AST::ClassExpression k(u"K", nullptr, members.finish());
        c.pushScriptElement(std::make_shared<ScriptElements::IdentifierExpression>());
        c.endVisit(&k);
    });
}

// The outcome is the same for the whole table, building has to stop, so the rows carry no expected
// value.
void TestZelDomScriptBuildFunctions::malformedStack()
{
    VFETCH(Run, run);
    checkBuildingStops(run);
}

VTEST_MAIN(TestZelDomScriptBuildFunctions)
