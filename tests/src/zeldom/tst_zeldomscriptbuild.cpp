// Script building in the document builder: the script elements of binding
// values (one table per family of statements and operators, each row with the expected
// element tree: kinds, fields in order, values and regions), their hand-over
// to script expressions and document elements, and what happens when the
// script stack has the wrong shape.

#include "zeldomscriptdump.h"

#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace ZelDomScriptDump;

// Checks the script elements that VZelDomAstCreator builds while it walks a document. Five table
// tests share the body statements(), which fetches a snippet and its expected dump and compares
// them; the slots that follow look into a built document for regions, owners, names and the effect
// of switching building off. malformedStack() and declarations() drive a creator by hand instead:
// they push what child visits would leave on the script stack, call endVisit on small syntax nodes
// and inspect the result. Such pushes must come in walk order, since a parent finds its children
// on the stack by position.
class TestZelDomScriptBuild : public VObject
{
    V_OBJECT(TestZelDomScriptBuild, VObject)

private:
    void blocksAndJumps_data();
    void loops_data();
    void switchAndTry_data();
    void skippedStatements_data();
    // Shared body of the five table tests. It fetches the columns of the current row, so it makes
    // sense only when called from a slot that has a matching _data function, and for that reason
    // it is not listed among the slots below.
    V_TEST_HELPER void statements();
    void blocksAndJumps() { statements(); }
    void loops() { statements(); }
    void switchAndTry() { statements(); }
    void skippedStatements() { statements(); }
    void operators_data();
    void operators() { statements(); }
    void multiLineRegions();
    void handOver();
    void documentElementNames();
    void buildingOff();
    void strayElementStopsBuilding();
    void malformedStack_data();
    void malformedStack();
    void declarations();
    void deepNesting();

    // A test needs an entry here as well as its declaration above, and a table test needs two, one
    // for the test and one for its _data partner. statements() has no entry because it is only a
    // helper.
    V_META_BEGIN
    V_SLOT(blocksAndJumps_data)
    V_SLOT(blocksAndJumps)
    V_SLOT(loops_data)
    V_SLOT(loops)
    V_SLOT(switchAndTry_data)
    V_SLOT(switchAndTry)
    V_SLOT(skippedStatements_data)
    V_SLOT(skippedStatements)
    V_SLOT(operators_data)
    V_SLOT(operators)
    V_SLOT(multiLineRegions)
    V_SLOT(handOver)
    V_SLOT(documentElementNames)
    V_SLOT(buildingOff)
    V_SLOT(strayElementStopsBuilding)
    V_SLOT(malformedStack_data)
    V_SLOT(malformedStack)
    V_SLOT(declarations)
    V_SLOT(deepNesting)
    V_META_END
};

// In an expected dump "2+4" is a region of length 4 at offset 2, counted from the start of the
// snippet, and "-" stands for a region that is recorded but has no place in the source. Each level
// of the tree is indented by two more spaces, and the regions after an element's main region are
// listed by name, not by position.
void TestZelDomScriptBuild::blocksAndJumps_data()
{
    addSnippetColumns();
    VTest::newRow("expression") << u"a"_s
                                << lines({u"scriptElement: ScriptIdentifierExpression 0+1 "
                                          u"identifier=\"a\""});
    // An empty block still has its "statements" list, with no entries and no region. Code reading
    // the tree can therefore rely on the field for a block, which does not hold for the statements
    // of a case clause.
    VTest::newRow("empty block") << u"{}"_s
                                 << lines({u"scriptElement: ScriptBlockStatement 0+2",
                                           u"  statements: List -"});
    // An expression used as a statement adds no element of its own: the identifier sits directly
    // in the list, and its region 2+1 leaves out the semicolon at offset 3. The list spans from
    // its first to its last statement, here offsets 2 up to 6, which gives 2+4.
    VTest::newRow("block of two") << u"{ a; 1 }"_s
                                  << lines({u"scriptElement: ScriptBlockStatement 0+8",
                                            u"  statements: List 2+4",
                                            u"    [0]: ScriptIdentifierExpression 2+1 "
                                            u"identifier=\"a\"",
                                            u"    [1]: ScriptLiteral 5+1 value=1"});
    VTest::newRow("literals") << u"{ \"s\"; true; null }"_s
                              << lines({u"scriptElement: ScriptBlockStatement 0+19",
                                        u"  statements: List 2+15",
                                        u"    [0]: ScriptLiteral 2+3 value=\"s\"",
                                        u"    [1]: ScriptLiteral 7+4 value=true",
                                        u"    [2]: ScriptLiteral 13+4 value=null"});
    // A lone semicolon does get an element, unlike the semicolon that ends an expression. Its main
    // region and its token region are the same single character.
    VTest::newRow("empty statement")
        << u"{ ; }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+5", u"  statements: List 2+1",
                  u"    [0]: ScriptEmptyStatement 2+1 SemicolonToken 2+1"});
    // The else keyword is still recorded when there is no else, with an empty region shown as "-",
    // while the alternative is left out as a field. A reader of the tree should test the field,
    // not the presence of the region's name.
    VTest::newRow("if without else")
        << u"{ if (a) b }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+12", u"  statements: List 2+8",
                  u"    [0]: ScriptIfStatement 2+8 ElseKeyword - IfKeyword 2+2 "
                  u"LeftParenthesis 5+1 RightParenthesis 7+1",
                  u"      condition: ScriptIdentifierExpression 6+1 identifier=\"a\"",
                  u"      consequence: ScriptIdentifierExpression 9+1 identifier=\"b\""});
    // The semicolon at offset 10 belongs neither to the consequence (9+1) nor to a region of its
    // own, but it lies inside the if statement, which runs from 2 to the end of "c" at 18 and so
    // has length 16.
    VTest::newRow("if with else")
        << u"{ if (a) b; else c }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+20", u"  statements: List 2+16",
                  u"    [0]: ScriptIfStatement 2+16 ElseKeyword 12+4 IfKeyword 2+2 "
                  u"LeftParenthesis 5+1 RightParenthesis 7+1",
                  u"      condition: ScriptIdentifierExpression 6+1 identifier=\"a\"",
                  u"      consequence: ScriptIdentifierExpression 9+1 identifier=\"b\"",
                  u"      alternative: ScriptIdentifierExpression 17+1 identifier=\"c\""});
    VTest::newRow("return") << u"{ return a }"_s
                            << lines({u"scriptElement: ScriptBlockStatement 0+12",
                                      u"  statements: List 2+8",
                                      u"    [0]: ScriptReturnStatement 2+8 ReturnKeyword 2+6",
                                      u"      expression: ScriptIdentifierExpression 9+1 "
                                      u"identifier=\"a\""});
    // Here the statement's region includes its semicolon: "return" covers 2 up to 8 and the
    // semicolon makes it 2+7. That differs from an expression statement, whose element ends before
    // the semicolon.
    VTest::newRow("return without value")
        << u"{ return; }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+11", u"  statements: List 2+7",
                  u"    [0]: ScriptReturnStatement 2+7 ReturnKeyword 2+6"});
    VTest::newRow("throw") << u"{ throw \"e\" }"_s
                           << lines({u"scriptElement: ScriptBlockStatement 0+13",
                                     u"  statements: List 2+9",
                                     u"    [0]: ScriptThrowStatement 2+9 ThrowKeyword 2+5",
                                     u"      expression: ScriptLiteral 8+3 value=\"e\""});
    // Covers the two uses of a label, as a declaration and as a jump target; both are plain
    // identifier elements. "break l;" takes its semicolon in (17+8), whereas "continue" has none
    // and ends with its keyword (26+8), so the list closes at 34 and measures 17+17.
    VTest::newRow("labelled loop with break and continue")
        << u"{ l: while (a) { break l; continue } }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+38", u"  statements: List 2+34",
                  u"    [0]: ScriptLabelledStatement 2+34 ColonToken 3+1",
                  u"      label: ScriptIdentifierExpression 2+1 identifier=\"l\"",
                  u"      statement: ScriptWhileStatement 5+31 LeftParenthesis 11+1 "
                  u"RightParenthesis 13+1 WhileKeyword 5+5",
                  u"        body: ScriptBlockStatement 15+21", u"          statements: List 17+17",
                  u"            [0]: ScriptBreakStatement 17+8 BreakKeyword 17+5",
                  u"              label: ScriptIdentifierExpression 23+1 identifier=\"l\"",
                  u"            [1]: ScriptContinueStatement 26+8 ContinueKeyword 26+8",
                  u"        expression: ScriptIdentifierExpression 12+1 identifier=\"a\""});
}

void TestZelDomScriptBuild::loops_data()
{
    addSnippetColumns();
    // All three header parts are optional and leave no field behind, yet both semicolons keep
    // their regions. The end-visit must look at which parts the syntax node has, because taking
    // three elements regardless would consume ones that belong to something else on the stack.
    VTest::newRow("for with empty parts")
        << u"{ for (;;) {} }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+15", u"  statements: List 2+11",
                  u"    [0]: ScriptForStatement 2+11 FirstSemicolonToken 7+1 ForKeyword 2+3 "
                  u"LeftParenthesis 6+1 RightParenthesis 9+1 SecondSemicolon 8+1",
                  u"      body: ScriptBlockStatement 11+2", u"        statements: List -"});
    // With all parts present the four elements must land in the right fields although they look
    // alike on the stack; the different names a to d would expose a swap. The dump follows the for
    // statement's own field order, with the body last.
    VTest::newRow("for with expressions")
        << u"{ for (a; b; c) d }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+19", u"  statements: List 2+15",
                  u"    [0]: ScriptForStatement 2+15 FirstSemicolonToken 8+1 ForKeyword 2+3 "
                  u"LeftParenthesis 6+1 RightParenthesis 14+1 SecondSemicolon 11+1",
                  u"      initializer: ScriptIdentifierExpression 7+1 identifier=\"a\"",
                  u"      condition: ScriptIdentifierExpression 10+1 identifier=\"b\"",
                  u"      expression: ScriptIdentifierExpression 13+1 identifier=\"c\"",
                  u"      body: ScriptIdentifierExpression 16+1 identifier=\"d\""});
    // for-in and for-of share one element kind, and InOfToken holds the written word, here "in" at
    // 9+2. This kind is a generic element, so its fields appear in order of their names: the body
    // at offset 15 comes before the expression at offset 12.
    VTest::newRow("for-in over a variable")
        << u"{ for (a in b) c }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+18", u"  statements: List 2+14",
                  u"    [0]: ScriptForEachStatement 2+14 ForKeyword 2+3 InOfToken 9+2 "
                  u"LeftParenthesis 6+1 RightParenthesis 13+1",
                  u"      bindingElement: ScriptIdentifierExpression 7+1 identifier=\"a\"",
                  u"      body: ScriptIdentifierExpression 15+1 identifier=\"c\"",
                  u"      expression: ScriptIdentifierExpression 12+1 identifier=\"b\""});
    // The fields are again shown by name, so the body is printed before the condition although it
    // follows it in the source. The condition is stored under "expression", not "condition" as in
    // an if statement.
    VTest::newRow("while") << u"{ while (a) b }"_s
                           << lines({u"scriptElement: ScriptBlockStatement 0+15",
                                     u"  statements: List 2+11",
                                     u"    [0]: ScriptWhileStatement 2+11 LeftParenthesis 8+1 "
                                     u"RightParenthesis 10+1 WhileKeyword 2+5",
                                     u"      body: ScriptIdentifierExpression 12+1 "
                                     u"identifier=\"b\"",
                                     u"      expression: ScriptIdentifierExpression 9+1 "
                                     u"identifier=\"a\""});
    // The body is walked first, the condition is taken first.
    VTest::newRow("do-while")
        << u"{ do a; while (b) }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+19", u"  statements: List 2+15",
                  u"    [0]: ScriptDoWhileStatement 2+15 DoKeyword 2+2 LeftParenthesis 14+1 "
                  u"RightParenthesis 16+1 WhileKeyword 8+5",
                  u"      body: ScriptIdentifierExpression 5+1 identifier=\"a\"",
                  u"      expression: ScriptIdentifierExpression 15+1 identifier=\"b\""});
}

void TestZelDomScriptBuild::switchAndTry_data()
{
    addSnippetColumns();
    // The default clause splits the cases into caseClauses before it and moreCaseClauses after it.
    // The statement list of "case 1" is 23+2 because it includes the semicolon, while the
    // identifier in it stays 23+1. The default clause and "case 2" are empty and have no
    // "statements" field, unlike an empty block.
    VTest::newRow("switch around its default")
        << u"{ switch (a) { case 1: b; default: case 2: } }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+46", u"  statements: List 2+42",
                  u"    [0]: ScriptSwitchStatement 2+42 LeftParenthesis 9+1 RightParenthesis "
                  u"11+1 SwitchKeyword 2+6",
                  u"      caseBlock: ScriptCaseBlock 13+31 LeftBrace 13+1 RightBrace 43+1",
                  u"        caseClauses: List 15+10",
                  u"          [0]: ScriptCaseClause 15+10 CaseKeyword 15+4 ColonToken 21+1",
                  u"            expression: ScriptLiteral 20+1 value=1",
                  u"            statements: List 23+2",
                  u"              [0]: ScriptIdentifierExpression 23+1 identifier=\"b\"",
                  u"        defaultClause: ScriptDefaultClause 26+8 ColonToken 33+1 "
                  u"DefaultKeyword 26+7",
                  u"        moreCaseClauses: List 35+7",
                  u"          [0]: ScriptCaseClause 35+7 CaseKeyword 35+4 ColonToken 41+1",
                  u"            expression: ScriptLiteral 40+1 value=2",
                  u"      expression: ScriptIdentifierExpression 10+1 identifier=\"a\""});
    // Without a default, every case goes into caseClauses and moreCaseClauses does not appear. A
    // case that falls through, as "case 1" does, ends at its colon: 15 up to 22 gives 15+7. The
    // list runs from there to the end of "b" at 32, which gives 15+17.
    VTest::newRow("switch without default")
        << u"{ switch (a) { case 1: case 2: b } }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+36", u"  statements: List 2+32",
                  u"    [0]: ScriptSwitchStatement 2+32 LeftParenthesis 9+1 RightParenthesis "
                  u"11+1 SwitchKeyword 2+6",
                  u"      caseBlock: ScriptCaseBlock 13+21 LeftBrace 13+1 RightBrace 33+1",
                  u"        caseClauses: List 15+17",
                  u"          [0]: ScriptCaseClause 15+7 CaseKeyword 15+4 ColonToken 21+1",
                  u"            expression: ScriptLiteral 20+1 value=1",
                  u"          [1]: ScriptCaseClause 23+9 CaseKeyword 23+4 ColonToken 29+1",
                  u"            expression: ScriptLiteral 28+1 value=2",
                  u"            statements: List 31+1",
                  u"              [0]: ScriptIdentifierExpression 31+1 identifier=\"b\"",
                  u"      expression: ScriptIdentifierExpression 10+1 identifier=\"a\""});
    // The case block is present for its braces alone, and it has no list of clauses at all, not
    // even an empty one.
    VTest::newRow("empty switch")
        << u"{ switch (a) {} }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+17", u"  statements: List 2+13",
                  u"    [0]: ScriptSwitchStatement 2+13 LeftParenthesis 9+1 RightParenthesis "
                  u"11+1 SwitchKeyword 2+6",
                  u"      caseBlock: ScriptCaseBlock 13+2 LeftBrace 13+1 RightBrace 14+1",
                  u"      expression: ScriptIdentifierExpression 10+1 identifier=\"a\""});
    // The catch here has no parameter, so its parentheses are recorded with empty regions. The
    // three blocks are taken from the stack in the reverse of the order they were walked, and the
    // names a, b and c show that each ends up in its own field.
    VTest::newRow("try, catch and finally")
        << u"{ try { a } catch { b } finally { c } }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+39", u"  statements: List 2+35",
                  u"    [0]: ScriptTryCatchStatement 2+35 CatchKeyword 12+5 FinallyKeyword "
                  u"24+7 LeftParenthesis - RightParenthesis - TryKeyword 2+3",
                  u"      block: ScriptBlockStatement 6+5", u"        statements: List 8+1",
                  u"          [0]: ScriptIdentifierExpression 8+1 identifier=\"a\"",
                  u"      catchBlock: ScriptBlockStatement 18+5", u"        statements: List 20+1",
                  u"          [0]: ScriptIdentifierExpression 20+1 identifier=\"b\"",
                  u"      finallyBlock: ScriptBlockStatement 32+5",
                  u"        statements: List 34+1",
                  u"          [0]: ScriptIdentifierExpression 34+1 identifier=\"c\""});
    // When there is no catch clause, its keyword and parentheses are missing from the regions
    // altogether, in contrast to the row above where the parentheses are listed as "-". Both
    // remaining blocks are empty and keep their empty lists.
    VTest::newRow("try and finally")
        << u"{ try {} finally {} }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+21", u"  statements: List 2+17",
                  u"    [0]: ScriptTryCatchStatement 2+17 FinallyKeyword 9+7 TryKeyword 2+3",
                  u"      block: ScriptBlockStatement 6+2", u"        statements: List -",
                  u"      finallyBlock: ScriptBlockStatement 17+2", u"        statements: List -"});
}

void TestZelDomScriptBuild::skippedStatements_data()
{
    // `with` and `debugger` statements have no element: they are left out
    // exactly, and the elements around them keep their places.
    addSnippetColumns();
    // The entries close up: "b" becomes index 1, not 2. The region of the list is still that of
    // the source, from "a" at 2 to the end of "b" at 16.
    VTest::newRow("debugger in a block")
        << u"{ a; debugger; b }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+18", u"  statements: List 2+14",
                  u"    [0]: ScriptIdentifierExpression 2+1 identifier=\"a\"",
                  u"    [1]: ScriptIdentifierExpression 15+1 identifier=\"b\""});
    // The list has no entries but keeps the region of the statement that was left out, 2+8. This
    // tells it apart from the list of an empty block, which has no region.
    VTest::newRow("debugger alone")
        << u"{ debugger }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+12", u"  statements: List 2+8"});
    // Leaving out a with statement means dropping the elements of its parts too: "o" and "c" have
    // been walked, and if either stayed on the stack the list would pick it up in place of "b" or
    // find one element too many.
    VTest::newRow("with in a block")
        << u"{ with (o) c; b }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+17", u"  statements: List 2+13",
                  u"    [0]: ScriptIdentifierExpression 14+1 identifier=\"b\""});
    // The skipped consequence must not shift the other branch: "b" stays the alternative and the
    // consequence field is absent. If the end-visit went only by what it finds on the stack, "b"
    // could be taken for the consequence.
    VTest::newRow("debugger as a branch")
        << u"{ if (a) debugger; else b }"_s
        << lines({u"scriptElement: ScriptBlockStatement 0+27", u"  statements: List 2+23",
                  u"    [0]: ScriptIfStatement 2+23 ElseKeyword 19+4 IfKeyword 2+2 "
                  u"LeftParenthesis 5+1 RightParenthesis 7+1",
                  u"      condition: ScriptIdentifierExpression 6+1 identifier=\"a\"",
                  u"      alternative: ScriptIdentifierExpression 24+1 identifier=\"b\""});
    // When the whole value is a skipped statement, the binding has no script element, which is a
    // normal result and not an error. The expected text is the fixed wording used for that case,
    // so it is written without lines().
    VTest::newRow("with as the value") << u"with (o) c"_s << u"(no script element)"_s;
}

void TestZelDomScriptBuild::operators_data()
{
    addSnippetColumns();
    // The written operator is kept only as OperatorToken: two binary
    // operators give equal elements apart from that region.
    const VString plus = lines({u"scriptElement: ScriptBinaryExpression 0+5 OperatorToken 2+1 "
                                u"operation=255",
                                u"  left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                                u"  right: ScriptIdentifierExpression 4+1 identifier=\"b\""});
    // The same expected tree serves three operators. Each is one character long at offset 2, and
    // both operands are at the same offsets, so the dumps have to match to the letter; a longer
    // operator needs its own row.
    VTest::newRow("addition") << u"a + b"_s << plus;
    VTest::newRow("multiplication") << u"a * b"_s << plus;
    VTest::newRow("assignment") << u"a = b"_s << plus;
    // A three-character operator moves the right operand to offset 6 and widens the token to 2+3,
    // while the operation value stays the same as for the other operators.
    VTest::newRow("strict inequality")
        << u"a !== b"_s
        << lines({u"scriptElement: ScriptBinaryExpression 0+7 OperatorToken 2+3 operation=255",
                  u"  left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                  u"  right: ScriptIdentifierExpression 6+1 identifier=\"b\""});
    // Parentheses make an element of their own, so the whole is 0+6 and the comma expression
    // inside it 1+4. The comma here is a binary operator; in an argument list it only separates
    // entries.
    VTest::newRow("comma in parentheses")
        << u"(a, b)"_s
        << lines({u"scriptElement: ScriptParenthesizedExpression 0+6 LeftParenthesis 0+1 "
                  u"RightParenthesis 5+1",
                  u"  expression: ScriptBinaryExpression 1+4 OperatorToken 2+1 operation=255",
                  u"    left: ScriptIdentifierExpression 1+1 identifier=\"a\"",
                  u"    right: ScriptIdentifierExpression 4+1 identifier=\"b\""});
    // Member access is a binary expression too, but it has its own operation value, 0, where the
    // arithmetic, assignment and comma rows have 255. That value, not the token, is what tells a
    // member from other operators.
    VTest::newRow("member by name")
        << u"a.b"_s
        << lines({u"scriptElement: ScriptBinaryExpression 0+3 OperatorToken 1+1 operation=0",
                  u"  left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                  u"  right: ScriptIdentifierExpression 2+1 identifier=\"b\""});
    // For an index the operator token is the opening bracket alone, at 1+1. The closing bracket
    // has no region of its own but counts towards the main region, 0+4. The operation value is 1,
    // which keeps a[1] distinct from a.b.
    VTest::newRow("member by index")
        << u"a[1]"_s
        << lines({u"scriptElement: ScriptBinaryExpression 0+4 OperatorToken 1+1 operation=1",
                  u"  left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                  u"  right: ScriptLiteral 2+1 value=1"});
    // The fields are listed by name, so the order in the dump is alternative, condition,
    // consequence, while the source order is c, 1, 2. The regions show the true places: 0, 4 and
    // 8.
    VTest::newRow("conditional")
        << u"c ? 1 : 2"_s
        << lines({u"scriptElement: ScriptConditionalExpression 0+9 ColonToken 6+1 "
                  u"QuestionMarkToken 2+1",
                  u"  alternative: ScriptLiteral 8+1 value=2",
                  u"  condition: ScriptIdentifierExpression 0+1 identifier=\"c\"",
                  u"  consequence: ScriptLiteral 4+1 value=1"});
    // The arguments form a list whose region lies between the parentheses, from the "1" at 2 to
    // the end of "b" at 6. The comma at 3 is inside it and has no region of its own.
    VTest::newRow("call") << u"f(1, b)"_s
                          << lines({u"scriptElement: ScriptCallExpression 0+7 LeftParenthesis 1+1 "
                                    u"RightParenthesis 6+1",
                                    u"  arguments: List 2+4", u"    [0]: ScriptLiteral 2+1 value=1",
                                    u"    [1]: ScriptIdentifierExpression 5+1 identifier=\"b\"",
                                    u"  callee: ScriptIdentifierExpression 0+1 identifier=\"f\""});
    // With no arguments the list is still there, and its region becomes that of the parentheses
    // themselves, 1+2. An empty list with a region is therefore normal here, unlike in an empty
    // block.
    VTest::newRow("call without arguments")
        << u"f()"_s
        << lines({u"scriptElement: ScriptCallExpression 0+3 LeftParenthesis 1+1 "
                  u"RightParenthesis 2+1",
                  u"  arguments: List 1+2",
                  u"  callee: ScriptIdentifierExpression 0+1 identifier=\"f\""});
    // The callee may be a whole expression. "a.b" is finished before the call, so it is one
    // element on the stack by the time the call takes its parts.
    VTest::newRow("method call")
        << u"a.b(c)"_s
        << lines({u"scriptElement: ScriptCallExpression 0+6 LeftParenthesis 3+1 "
                  u"RightParenthesis 5+1",
                  u"  arguments: List 4+1",
                  u"    [0]: ScriptIdentifierExpression 4+1 identifier=\"c\"",
                  u"  callee: ScriptBinaryExpression 0+3 OperatorToken 1+1 operation=0",
                  u"    left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                  u"    right: ScriptIdentifierExpression 2+1 identifier=\"b\""});
    VTest::newRow("new with arguments")
        << u"new A(1)"_s
        << lines({u"scriptElement: ScriptNewMemberExpression 0+8 LeftParenthesis 5+1 "
                  u"NewKeyword 0+3 RightParenthesis 7+1",
                  u"  arguments: List 6+1", u"    [0]: ScriptLiteral 6+1 value=1",
                  u"  base: ScriptIdentifierExpression 4+1 identifier=\"A\""});
    // Unlike a call, a new expression with empty parentheses has no "arguments" field. Both kinds
    // of parentheses keep their regions, so the written form can still be recognised.
    VTest::newRow("new with empty parentheses")
        << u"new A()"_s
        << lines({u"scriptElement: ScriptNewMemberExpression 0+7 LeftParenthesis 5+1 "
                  u"NewKeyword 0+3 RightParenthesis 6+1",
                  u"  base: ScriptIdentifierExpression 4+1 identifier=\"A\""});
    // Without parentheses the element has another kind, and the type is stored under "expression",
    // not "base". Code that handles new expressions has to deal with both shapes.
    VTest::newRow("new without parentheses")
        << u"new A"_s
        << lines({u"scriptElement: ScriptNewExpression 0+5 NewKeyword 0+3",
                  u"  expression: ScriptIdentifierExpression 4+1 identifier=\"A\""});
    // Prefix operators share one kind; only the token tells them apart.
    const VString negated = lines({u"scriptElement: ScriptUnaryExpression 0+2 OperatorToken 0+1",
                                   u"  expression: ScriptIdentifierExpression 1+1 "
                                   u"identifier=\"a\""});
    VTest::newRow("unary minus") << u"-a"_s << negated;
    VTest::newRow("logical not") << u"!a"_s << negated;
    VTest::newRow("bitwise not") << u"~a"_s << negated;
    // The prefix form is a unary expression like the minus above, with a token of two characters
    // that moves the operand to offset 2.
    VTest::newRow("prefix increment")
        << u"++a"_s
        << lines({u"scriptElement: ScriptUnaryExpression 0+3 OperatorToken 0+2",
                  u"  expression: ScriptIdentifierExpression 2+1 identifier=\"a\""});
    // The postfix form has a kind of its own. Its operand comes first, so the token starts at 1,
    // and that kind is what separates a++ from ++a.
    VTest::newRow("postfix increment")
        << u"a++"_s
        << lines({u"scriptElement: ScriptPostExpression 0+3 OperatorToken 1+2",
                  u"  expression: ScriptIdentifierExpression 0+1 identifier=\"a\""});
    VTest::newRow("postfix decrement")
        << u"a--"_s
        << lines({u"scriptElement: ScriptPostExpression 0+3 OperatorToken 1+2",
                  u"  expression: ScriptIdentifierExpression 0+1 identifier=\"a\""});
    // A keyword operator is stored in OperatorToken as well, with its full length of 6, and gets
    // no separate keyword region.
    VTest::newRow("typeof")
        << u"typeof a"_s
        << lines({u"scriptElement: ScriptUnaryExpression 0+8 OperatorToken 0+6",
                  u"  expression: ScriptIdentifierExpression 7+1 identifier=\"a\""});
    // The operand is the complete member access 7+3, so the delete wraps the binary expression and
    // does not bind to "a" alone.
    VTest::newRow("delete of a member")
        << u"delete a.b"_s
        << lines({u"scriptElement: ScriptUnaryExpression 0+10 OperatorToken 0+6",
                  u"  expression: ScriptBinaryExpression 7+3 OperatorToken 8+1 operation=0",
                  u"    left: ScriptIdentifierExpression 7+1 identifier=\"a\"",
                  u"    right: ScriptIdentifierExpression 9+1 identifier=\"b\""});
    VTest::newRow("this") << u"this"_s
                          << lines({u"scriptElement: ScriptThisExpression 0+4 ThisKeyword 0+4"});
    VTest::newRow("member of this")
        << u"this.a"_s
        << lines({u"scriptElement: ScriptBinaryExpression 0+6 OperatorToken 4+1 operation=0",
                  u"  left: ScriptThisExpression 0+4 ThisKeyword 0+4",
                  u"  right: ScriptIdentifierExpression 5+1 identifier=\"a\""});
    // The flags are the parser's bits, kept as one integer.
    VTest::newRow("regular expression")
        << u"/ab+c/gi"_s
        << u"scriptElement: ScriptRegExpLiteral 0+8 regExpFlags="_s +
               VString::number(int(RegExp_Global | RegExp_IgnoreCase)) +
               u" regExpPattern=\"ab+c\"\n"_s;
    // The two minus signs look the same but give different kinds: the one at 2 is binary and the
    // one at 4 is unary. The inner element must be finished and on the stack before the outer one
    // takes it as its right operand.
    VTest::newRow("nested operands")
        << u"a - -b"_s
        << lines({u"scriptElement: ScriptBinaryExpression 0+6 OperatorToken 2+1 operation=255",
                  u"  left: ScriptIdentifierExpression 0+1 identifier=\"a\"",
                  u"  right: ScriptUnaryExpression 4+2 OperatorToken 4+1",
                  u"    expression: ScriptIdentifierExpression 5+1 identifier=\"b\""});
}

// The column names fetched here have to match the ones that addSnippetColumns() sets up for the
// five tables.
void TestZelDomScriptBuild::statements()
{
    VFETCH(VString, code);
    VFETCH(VString, expected);
    checkSnippet(code, expected);
}

// The table rows are single-line snippets, so lines and columns are checked here. The value starts
// on a different line from the statement inside it, and the statement ends on yet another.
void TestZelDomScriptBuild::multiLineRegions()
{
    const VString code = u"Item {\n"
                         u"  x: {\n"
                         u"    if (a)\n"
                         u"      b\n"
                         u"  }\n"
                         u"}"_s;
    const Doc d = build(code);
    // The path names the same fields as the dump: the block is the script element of the value,
    // and the if statement is entry 0 of its statements.
    const FileLocations::Tree ifNode = d.node(bindingPath.withField(u"value")
                                                  .withField(u"scriptElement")
                                                  .withField(u"statements")
                                                  .withIndex(0));
    // The lookup yields an empty tree when the node is missing, so this stops the test before
    // regions are read from nothing. The if statement runs from 18 to the end of "b" at 32, hence
    // the length of 14, newline included.
    VVERIFY(ifNode);
    // "if" at offset 18 (line 3, column 5); "b" at offset 31 (line 4, column 7).
    VCOMPARE(FileLocations::region(ifNode, MainRegion), SourceLocation(18, 14, 3, 5));
    VCOMPARE(FileLocations::region(ifNode, IfKeywordRegion), SourceLocation(18, 2, 3, 5));
    // The line starts at offset 14, and columns count from 1, so offset 23 is column 10.
    VCOMPARE(FileLocations::region(ifNode, RightParenthesisRegion), SourceLocation(23, 1, 3, 10));
    const FileLocations::Tree bNode = FileLocations::find(ifNode, Path::fromField(u"consequence"));
    VVERIFY(bNode);
    VCOMPARE(FileLocations::region(bNode, MainRegion), SourceLocation(31, 1, 4, 7));
}

// Follows a finished element to each kind of place that receives one: a binding's value, a
// property's initial value and the value of an id. It then reads one back through the item view.
void TestZelDomScriptBuild::handOver()
{
    const VString code = u"Item {\n"
                         u"    id: root\n"
                         u"    property int p: q\n"
                         u"    x: a\n"
                         u"}"_s;
    const Doc d = build(code);
    VCOMPARE(d.messages(), VStringList());

    // The element of a binding value: at "scriptElement" below its
    // expression, its regions below the binding's "value" node.
    const ScriptElementVariant x = d.binding(u"x"_s).scriptExpressionValue()->scriptElement();
    // The conversion to a concrete type gives null for another kind, so this check covers both
    // that an element arrived and that it is an identifier.
    VVERIFY(x.as<ScriptElements::IdentifierExpression>());
    // The path is relative to the owner, which is the script expression, so it is a single step
    // and does not mention the binding. The regions, in contrast, are looked up from the
    // document's tree with the longer path below.
    VCOMPARE(x.base()->pathFromOwner(), Path::fromField(u"scriptElement"));
    const FileLocations::Tree xNode =
        d.node(bindingPath.withField(u"value").withField(u"scriptElement"));
    VVERIFY(xNode);
    // "a" at offset 49: line 4, column 8.
    VCOMPARE(FileLocations::region(xNode, MainRegion), SourceLocation(49, 1, 4, 8));

    // The initial value of a property declaration.
    const ScriptElementVariant p = d.binding(u"p"_s).scriptExpressionValue()->scriptElement();
    VVERIFY(p.as<ScriptElements::IdentifierExpression>());
    VCOMPARE(p.as<ScriptElements::IdentifierExpression>()->name(), u"q"_s);

    // The value of an id.
    const ZelComponent &comp =
        *valueFromMultimap(std::as_const(*d.file).components(), VString(), 0);
    // Ids are kept per component, so the lookup goes through the component and not through the
    // object.
    const Id &id = *comp.ids().constFind(u"root"_s);
    VVERIFY(id.value);
    VVERIFY(id.value->scriptElement().as<ScriptElements::IdentifierExpression>());

    // The item view reaches the element.
    const DomItem element = d.item.path(bindingPath).field(u"value").field(u"scriptElement");
    VCOMPARE(element.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(element.field(u"identifier").value(), VCborValue(u"a"_s));
}

// Names of types, properties and bindings are script elements as well, but they belong to document
// elements instead of to a script expression. They have paths from the document file, as the
// checks on rootPath show.
void TestZelDomScriptBuild::documentElementNames()
{
    const VString code = u"Item {\n"
                         u"    property Vyr.Point p\n"
                         u"    anchors.fill: a\n"
                         u"    component C: Item {}\n"
                         u"}"_s;
    const Doc d = build(code);
    const ZelObject &root = d.root();

    // The object's type name: a ScriptType with the identifier "Item".
    const auto type = root.nameIdentifiers().as<ScriptElements::GenericScriptElement>();
    VVERIFY(type);
    VCOMPARE(type->kind(), DomType::ScriptType);
    const Path rootPath = Path::fromString(u".components[\"\"][0].objects[0]");
    VCOMPARE(type->pathFromOwner(), rootPath.withField(u"nameIdentifiers"));
    // A child of a generic element is either a single element or a list, held in a variant.
    // std::get has to name the right alternative, since it throws std::bad_variant_access for the
    // other; compare the ScriptList used for "declarations" further down.
    const auto typeName = std::get<ScriptElementVariant>(type->children().at(u"typeName"_s))
                              .as<ScriptElements::IdentifierExpression>();
    VVERIFY(typeName);
    VCOMPARE(typeName->name(), u"Item"_s);
    const FileLocations::Tree typeNode =
        d.node(rootPath.withField(u"nameIdentifiers").withField(u"typeName"));
    VVERIFY(typeNode);
    VCOMPARE(FileLocations::region(typeNode, MainRegion), SourceLocation(0, 4, 1, 1));

    // A dotted property type: member access of Point on Vyr, the dot as its
    // operator token. "Vyr" at offset 20 (line 2, column 14).
    const PropertyDefinition &pd = *root.propertyDefs().constFind(u"p"_s);
    const auto pType = pd.nameIdentifiers.as<ScriptElements::GenericScriptElement>();
    VVERIFY(pType);
    // The type covers the whole dotted name "Vyr.Point", nine characters, not only its last part.
    VCOMPARE(pType->mainRegion(), SourceLocation(20, 9, 2, 14));
    const auto access = std::get<ScriptElementVariant>(pType->children().at(u"typeName"_s))
                            .as<ScriptElements::BinaryExpression>();
    VVERIFY(access);
    VCOMPARE(int(access->op), int(ScriptElements::BinaryExpression::FieldAccess));
    VCOMPARE(access->left.as<ScriptElements::IdentifierExpression>()->name(), u"Vyr"_s);
    VCOMPARE(access->right.as<ScriptElements::IdentifierExpression>()->name(), u"Point"_s);
    // The regions of an element are kept in the order they were added: entry 0 is the main region
    // and entry 1 the dot, at offset 23, just after the three letters of "Vyr".
    VCOMPARE(access->locations().at(1).first, OperatorTokenRegion);
    VCOMPARE(access->locations().at(1).second, SourceLocation(23, 1, 2, 17));

    // The dotted name of a binding: at "bindingIdentifiers" of the binding.
    const Binding &fill = *root.bindings().constFind(u"anchors.fill"_s);
    const auto names = fill.bindingIdentifiers().as<ScriptElements::BinaryExpression>();
    VVERIFY(names);
    // "anchors.fill" begins at offset 36, after the indentation of the third line, which starts at
    // 32; column 5 follows from 36 - 32 + 1.
    VCOMPARE(names->mainRegion(), SourceLocation(36, 12, 3, 5));
    // The parts of a name get their own nodes in the location tree, not only the name as a whole.
    // The index 0 is needed because several bindings can share one key.
    VVERIFY(d.node(rootPath.withField(u"bindings")
                       .withKey(u"anchors.fill")
                       .withIndex(0)
                       .withField(u"bindingIdentifiers")
                       .withField(u"right")));

    // An inline component's name.
    const ZelComponent &inlineC =
        *valueFromMultimap(std::as_const(*d.file).components(), u"C"_s, 0);
    const auto cType = inlineC.nameIdentifiers().as<ScriptElements::GenericScriptElement>();
    VVERIFY(cType);
    VCOMPARE(cType->kind(), DomType::ScriptType);
    VCOMPARE(std::get<ScriptElementVariant>(cType->children().at(u"typeName"_s))
                 .as<ScriptElements::IdentifierExpression>()
                 ->name(),
             u"C"_s);
}

// Builds the same source with building off and on, so the second document is the yardstick for the
// first. Turning building off must remove the script elements and nothing else.
void TestZelDomScriptBuild::buildingOff()
{
    const VString code = u"Item {\n    property int p: 1\n    x: { if (a) b }\n}"_s;
    const Doc off = build(code, nullptr, false);
    const Doc on = build(code);
    VVERIFY(!off.binding(u"x"_s).scriptExpressionValue()->scriptElement());
    VVERIFY(!off.root().nameIdentifiers());
    VVERIFY(on.binding(u"x"_s).scriptExpressionValue()->scriptElement());
    // Switching building off by choice is silent; the warning belongs to the case where a broken
    // stack forces it off.
    VCOMPARE(off.messages(), VStringList());
    // The document elements are the same.
    VCOMPARE(off.root().bindings().keys(), on.root().bindings().keys());
    VCOMPARE(off.root().propertyDefs().keys(), on.root().propertyDefs().keys());
    // The text of the expression is stored apart from its script element, so it is there in both
    // documents.
    VCOMPARE(off.binding(u"x"_s).scriptExpressionValue()->code(),
             on.binding(u"x"_s).scriptExpressionValue()->code());
}

void TestZelDomScriptBuild::strayElementStopsBuilding()
{
    // An element left on the stack: the first hand-over finds two, building
    // stops, with one warning on the document; the later bindings and the
    // document's other elements are still built, without script elements.
    const VString code = u"Item {\n    x: a\n    y: b\n    Rectangle { z: c }\n}"_s;
    // The callback gets the creator and puts one element on its stack that no later visit accounts
    // for.
    const Doc d = build(code, [](VZelDomAstCreator &c) {
        c.pushScriptElement(std::make_shared<ScriptElements::IdentifierExpression>());
    });
    // The failure turns the creator's own switch off, and the switch stays off for the rest of the
    // walk.
    VVERIFY(!d.enabledAfter);
    VVERIFY(!d.binding(u"x"_s).scriptExpressionValue()->scriptElement());
    VVERIFY(!d.binding(u"y"_s).scriptExpressionValue()->scriptElement());
    // The nested object shows that the walk goes on past the failure: Rectangle is there with its
    // binding "z", but neither its name nor its value has script elements.
    const ZelObject &rect = d.root().children().first();
    VVERIFY(!rect.bindings().constFind(u"z"_s)->scriptExpressionValue()->scriptElement());
    VVERIFY(!rect.nameIdentifiers());
    // The comparison is with the full list, so a second warning from y, z or Rectangle would fail
    // it as well.
    VCOMPARE(d.messages(), VStringList{buildingStopped});
}

using StackSetup = std::function<void(VZelDomAstCreator &)>;
using Run = std::function<void(VZelDomAstCreator &)>;

// A row has two steps: "setup" leaves a wrong stack and "run" ends the visit of a node that
// expects something else on it. The lambdas are wrapped in StackSetup and Run so that the cells
// have exactly the types of their columns.
void TestZelDomScriptBuild::malformedStack_data()
{
    VTest::addColumn<StackSetup>("setup");
    VTest::addColumn<Run>("run");

    // Pushes a single element. Together with "list" below it provides the two kinds of entry the
    // stack can hold, so a row can offer one where the other is expected.
    auto element = [](VZelDomAstCreator &c) {
        c.pushScriptElement(std::make_shared<ScriptElements::IdentifierExpression>());
    };
    auto list = [](VZelDomAstCreator &c) { c.pushScriptElement(ScriptElements::ScriptList()); };

    // The syntax node says there is a condition and a consequence, so the end-visit asks for two
    // entries while the stack has none.
    VTest::newRow("if finds the stack empty")
        << StackSetup([](VZelDomAstCreator &) {}) << Run([](VZelDomAstCreator &c) {
               AST::IdentifierExpression a(u"a");
               AST::EmptyStatement then;
               AST::IfStatement s(&a, &then);
               c.endVisit(&s);
           });
    // The last pushed entry is taken first: the element passes as the consequence, and the list
    // below it is then met where the condition should be. The failure thus comes after part of the
    // work is done.
    VTest::newRow("if finds a list for its condition")
        << StackSetup([list, element](VZelDomAstCreator &c) {
               list(c);
               element(c);
           })
        << Run([](VZelDomAstCreator &c) {
               AST::IdentifierExpression a(u"a");
               AST::EmptyStatement then;
               AST::IfStatement s(&a, &then);
               c.endVisit(&s);
           });
    // A block expects the finished list of its statements. The visitor is given the list that
    // finish() returns, not the link the chain was built from, here and in the rows below.
    VTest::newRow("block finds an element for its list")
        << StackSetup(element) << Run([](VZelDomAstCreator &c) {
               AST::EmptyStatement e;
               AST::StatementList l(&e);
               AST::Block b(l.finish());
               c.endVisit(&b);
           });
    // The chain has two links but the stack only one entry, so the shortage shows up part way
    // through collecting the items.
    VTest::newRow("list of two items over one element")
        << StackSetup(element) << Run([](VZelDomAstCreator &c) {
               AST::EmptyStatement e1;
               AST::EmptyStatement e2;
               AST::StatementList l1(&e1);
               AST::StatementList l2(&l1, &e2);
               c.endVisit(l2.finish());
           });
    // The reverse of the block row: the clauses are to be collected as single elements, and a list
    // is found instead. The clause needs neither an expression nor statements for this.
    VTest::newRow("case clauses find a list") << StackSetup(list) << Run([](VZelDomAstCreator &c) {
        AST::CaseClause clause(nullptr, nullptr);
        AST::CaseClauses clauses(&clause);
        c.endVisit(clauses.finish());
    });
}

// Uses a second creator on an already built document, so the visits can be made one at a time and
// the warning still arrives among that document's messages.
void TestZelDomScriptBuild::malformedStack()
{
    VFETCH(StackSetup, setup);
    VFETCH(Run, run);
    Doc d = build(u"Item {}"_s);
    VZelDomAstCreator creator{MutableDomItem(d.item)};
    // Building is turned on explicitly, since the test is about the creator turning it off by
    // itself.
    creator.setScriptExpressionsEnabled(true);
    setup(creator);
    run(creator);
    VVERIFY(!creator.scriptExpressionsEnabled());
    // The failure also empties the stack, including entries that were not part of the mismatch, so
    // nothing half-built can reach a later element.
    VCOMPARE(creator.scriptStackSize(), vsizetype(0));
    VCOMPARE(d.messages(), VStringList{buildingStopped});
    // Once off, nothing more is built or reported.
    run(creator);
    VCOMPARE(creator.scriptStackSize(), vsizetype(0));
    VCOMPARE(d.messages().size(), vsizetype(1));
}

namespace {

SourceLocation at(vuint32 offset, vuint32 length)
{
    return SourceLocation(offset, length, 1, offset + 1);
}

// What the end-visit of a declared variable leaves on the stack.
void pushPattern(VZelDomAstCreator &c, vuint32 offset)
{
    auto p = std::make_shared<ScriptElements::GenericScriptElement>(at(offset, 1), at(offset, 1));
    p->setKind(DomType::ScriptPattern);
    c.pushScriptElement(p);
}

// Stands for the end-visit of an identifier used as an expression. The name is set so that the
// checks can see which field the element went to.
void pushIdentifier(VZelDomAstCreator &c, const char16_t *name, vuint32 offset)
{
    auto id = std::make_shared<ScriptElements::IdentifierExpression>(at(offset, 1), at(offset, 1));
    id->setName(VStringView(name));
    c.pushScriptElement(id);
}

// Gives a fixed text for an element of another kind, so a misplaced element fails the comparison
// with a readable value and no null pointer is followed.
VString nameOf(const ScriptElementVariant &v)
{
    const auto id = v.as<ScriptElements::IdentifierExpression>();
    return id ? id->name() : u"(not an identifier)"_s;
}

} // namespace

// Declarations take the elements of their declared variables (built by the
// pattern end-visits) from the stack; the walk is played here by pushing
// what each child would leave, in walk order.
void TestZelDomScriptBuild::declarations()
{
    using ScriptElements::GenericScriptElement;
    using ScriptElements::ScriptList;
    using Regions = VList<ScriptElements::RegionLocation>;
    Doc d = build(u"Item {}"_s);
    VZelDomAstCreator c{MutableDomItem(d.item)};
    c.setScriptExpressionsEnabled(true);

    // let a, b
    {
        // The offsets follow the text "let a, b": the keyword is at 0, "a" at 4 and "b" at 7. They
        // have to agree with the pushes below, as both the node tokens and the stack elements
        // contribute regions.
        AST::PatternElement a(u"a", nullptr);
        a.identifierToken = at(4, 1);
        AST::PatternElement b(u"b", nullptr);
        b.identifierToken = at(7, 1);
        AST::VariableDeclarationList l1(&a);
        AST::VariableDeclarationList l2(&l1, &b);
        AST::VariableDeclarationList *list = l2.finish();
        AST::VariableStatement statement(list);
        statement.declarationKindToken = at(0, 3);
        pushPattern(c, 4);
        pushPattern(c, 7);
        // Ending the list turns the two patterns into declaration entries; ending the statement
        // then adds the keyword. Together they must reduce the stack to a single element, which
        // the size check confirms.
        c.endVisit(list);
        c.endVisit(&statement);
        VCOMPARE(c.scriptStackSize(), vsizetype(1));
        const auto decl = c.currentScriptNodeEl().takeVariant().as<GenericScriptElement>();
        // The stack has to be clean before the next case, which shares this creator and also
        // expects exactly one element at its end.
        c.removeCurrentScriptNode();
        VVERIFY(decl);
        VCOMPARE(decl->kind(), DomType::ScriptVariableDeclaration);
        // The declaration reaches from the keyword to the end of "b", 0+8, and the "let" itself is
        // kept as the type identifier region. The list checked next covers only the variables,
        // 4+4.
        VCOMPARE(decl->locations(),
                 (Regions{{MainRegion, at(0, 8)}, {TypeIdentifierRegion, at(0, 3)}}));
        const ScriptList &entries = std::get<ScriptList>(decl->children().at(u"declarations"_s));
        VCOMPARE(entries.mainRegion(), at(4, 4));
        VCOMPARE(entries.entries().size(), vsizetype(2));
        for (vsizetype i = 0; i < 2; ++i) {
            const auto entry = entries.entries().at(i).as<GenericScriptElement>();
            VCOMPARE(entry->kind(), DomType::ScriptVariableDeclarationEntry);
            VCOMPARE(entry->mainRegion().offset, vuint32(i == 0 ? 4 : 7));
        }
    }

    // for (let i; c; d) e
    {
        AST::PatternElement i(u"i", nullptr);
        i.identifierToken = at(9, 1);
        // In a loop header no variable statement surrounds the list, so the keyword's place is
        // carried by the pattern itself.
        i.declarationKindToken = at(5, 3);
        AST::VariableDeclarationList l(&i);
        AST::VariableDeclarationList *list = l.finish();
        AST::IdentifierExpression cond(u"c");
        AST::IdentifierExpression update(u"d");
        AST::IdentifierExpression body(u"e");
        // The body gets a token because the loop's region ends with it: 18 + 1 gives the length
        // 19. The condition and the update need none, since their regions come with the pushed
        // elements.
        body.identifierToken = at(18, 1);
        AST::ExpressionStatement bodyStatement(&body);
        AST::ForStatement statement(list, &cond, &update, &bodyStatement);
        statement.forToken = at(0, 3);
        statement.lparenToken = at(4, 1);
        statement.firstSemicolonToken = at(10, 1);
        statement.secondSemicolonToken = at(13, 1);
        statement.rparenToken = at(16, 1);
        pushPattern(c, 9);
        // The declaration list is finished before the other parts are pushed, as in the real walk,
        // so it lies at the bottom of this loop's four entries.
        c.endVisit(list);
        pushIdentifier(c, u"c", 12);
        pushIdentifier(c, u"d", 15);
        pushIdentifier(c, u"e", 18);
        c.endVisit(&statement);
        VCOMPARE(c.scriptStackSize(), vsizetype(1));
        const auto loop = c.currentScriptNodeEl().takeVariant().as<ScriptElements::ForStatement>();
        c.removeCurrentScriptNode();
        VVERIFY(loop);
        // The order counts here, as the list is compared as stored. The "let" at 5+3 is recorded
        // on the loop, while the declaration inside it covers just the variable, 9+1.
        VCOMPARE(loop->locations(), (Regions{{MainRegion, at(0, 19)},
                                             {ForKeywordRegion, at(0, 3)},
                                             {LeftParenthesisRegion, at(4, 1)},
                                             {FirstSemicolonTokenRegion, at(10, 1)},
                                             {SecondSemicolonRegion, at(13, 1)},
                                             {RightParenthesisRegion, at(16, 1)},
                                             {TypeIdentifierRegion, at(5, 3)}}));
        VCOMPARE(nameOf(loop->condition), u"c"_s);
        VCOMPARE(nameOf(loop->expression), u"d"_s);
        VCOMPARE(nameOf(loop->body), u"e"_s);
        // A declaration and a plain expression in the first header part go to different fields,
        // and only one of them is filled.
        VVERIFY(!loop->initializer);
        const auto decl = loop->declarations.as<GenericScriptElement>();
        VVERIFY(decl);
        VCOMPARE(decl->kind(), DomType::ScriptVariableDeclaration);
        VCOMPARE(decl->mainRegion(), at(9, 1));
        const ScriptList &entries = std::get<ScriptList>(decl->children().at(u"declarations"_s));
        VCOMPARE(entries.entries().size(), vsizetype(1));
        VCOMPARE(entries.entries().first().base()->kind(), DomType::ScriptVariableDeclarationEntry);
    }

    // for (const x of y) z
    {
        AST::PatternElement x(u"x", nullptr);
        x.identifierToken = at(11, 1);
        x.declarationKindToken = at(5, 5);
        AST::IdentifierExpression y(u"y");
        AST::IdentifierExpression z(u"z");
        z.identifierToken = at(19, 1);
        AST::ExpressionStatement body(&z);
        AST::ForEachStatement statement(&x, &y, &body);
        statement.forToken = at(0, 3);
        statement.lparenToken = at(4, 1);
        statement.inOfToken = at(13, 2);
        statement.rparenToken = at(17, 1);
        // A for-of loop has a single variable and no declaration list, so the pattern is pushed
        // and the loop takes it directly, without a list visit in between.
        pushPattern(c, 11);
        pushIdentifier(c, u"y", 16);
        pushIdentifier(c, u"z", 19);
        c.endVisit(&statement);
        VCOMPARE(c.scriptStackSize(), vsizetype(1));
        const auto loop = c.currentScriptNodeEl().takeVariant().as<GenericScriptElement>();
        c.removeCurrentScriptNode();
        VVERIFY(loop);
        VCOMPARE(loop->kind(), DomType::ScriptForEachStatement);
        VCOMPARE(loop->locations(), (Regions{{MainRegion, at(0, 20)},
                                             {ForKeywordRegion, at(0, 3)},
                                             {InOfTokenRegion, at(13, 2)},
                                             {LeftParenthesisRegion, at(4, 1)},
                                             {RightParenthesisRegion, at(17, 1)},
                                             {TypeIdentifierRegion, at(5, 5)}}));
        const auto binding =
            std::get<ScriptElementVariant>(loop->children().at(u"bindingElement"_s));
        // The variable stays a bare pattern, not wrapped in a declaration or an entry as in the
        // other two cases. Its "const" is found on the loop, as the type identifier region 5+5.
        VCOMPARE(binding.base()->kind(), DomType::ScriptPattern);
        VCOMPARE(nameOf(std::get<ScriptElementVariant>(loop->children().at(u"expression"_s))),
                 u"y"_s);
        VCOMPARE(nameOf(std::get<ScriptElementVariant>(loop->children().at(u"body"_s))), u"z"_s);
    }
    // Shows that no visit above met a stack it did not expect, since a mismatch would have turned
    // building off and left a message.
    VVERIFY(c.scriptExpressionsEnabled());
    VCOMPARE(d.messages(), VStringList());
}

void TestZelDomScriptBuild::deepNesting()
{
    // A long sum nests its additions to the left, beyond the walk's limit:
    // with script building on the walk enters it, records one error, and
    // the bindings before and after are built.
    const int terms = 5000;
    // Starts with one term and the loop adds 4999 more, so the sum has 5000 terms and 4999 nested
    // additions. The bindings "a" and "c" are there to see what happens on either side of it.
    VString code = u"Item {\n    a: 1\n    b: 1"_s;
    for (int i = 1; i < terms; ++i)
        code += u" + 1"_s;
    code += u"\n    c: 3\n}"_s;
    const Doc d = build(code);
    // If the parser itself gives up on the sum, there is no valid document to walk, and the test
    // is skipped instead of failing on something it does not examine.
    if (!d.file->isValid())
        VSKIP("the parser refuses expressions nested this deep");
    // Counts this one message and ignores others. The limit must be reported once for the whole
    // sum, not once for each addition beyond it.
    VCOMPARE(
        d.messages().count(u"Maximum statement or expression depth exceeded in ZelDomAstCreator"_s),
        vsizetype(1));
    VVERIFY(d.root().bindings().contains(u"a"_s));
    VVERIFY(d.root().bindings().contains(u"c"_s));
    // The element of "a" was handed over before the deep sum was reached and must survive it. For
    // "c", which comes after the sum, the test asks only that the binding exists.
    VVERIFY(d.binding(u"a"_s).scriptExpressionValue()->scriptElement());
}

VTEST_MAIN(TestZelDomScriptBuild)
