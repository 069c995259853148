// Completion rows at positions inside JavaScript code: statements of
// function bodies, loops and their headers, conditions, switch clauses,
// declarations and destructuring, try, throw, labels, break and continue.

#include "zells_utils_tests.h"

#include "vyr/test/vtest.h"

using namespace Vyr::Literals;

namespace {

using ScriptExpected = zells_utils_tests::ExpectedCompletion;
using ScriptExpectedList = zells_utils_tests::ExpectedCompletions;
using ScriptKind = zells_utils_tests::CompletionItemKind;

// Builds one expected item. The text defaults to an empty string, which suits the rows that name a
// label and a kind; rows that also state the inserted text pass it as the third argument.
ScriptExpected scriptItem(const VString &label, ScriptKind kind, const VString &text = VString())
{
    return {label, kind, text};
}

// Only label and kind are compared.
ScriptExpected snippet(const VString &label)
{
    // The empty text keeps a row independent of what the snippet inserts. The inserted texts are
    // stated once, in the table below and in the forStatementLet row.
    return {label, ScriptKind::Snippet, VString()};
}

// The snippets of statement completion, with their texts.
ScriptExpectedList statementSnippetItems()
{
    // Each entry pairs the label shown to the user with the text to insert. In snippet syntax $1,
    // $2 and so on are the tab stops in visiting order, ${1:variable} is a stop with preset text,
    // and $0 is where the cursor ends. In the do entry the body is $1 and the condition $0, so the
    // body is filled in first although the condition looks like the head of the loop.
    static const char *const table[][2] = {
        {"let variable = value;", "let ${1:variable} = $0;"},
        {"const variable = value;", "const ${1:variable} = $0;"},
        {"var variable = value;", "var ${1:variable} = $0;"},
        {"{ statements... }", "{\n\t$0\n}"},
        {"if (condition) { statements }", "if ($1) {\n\t$0\n}"},
        {"do { statements } while (condition);", "do {\n\t$1\n} while ($0);"},
        {"while (condition) { statements...}", "while ($1) {\n\t$0\n}"},
        {"for (initializer; condition; increment) { statements... }", "for ($1;$2;$3) {\n\t$0\n}"},
        {"try { statements... } catch(error) { statements... }",
         "try {\n\t$1\n} catch($2) {\n\t$0\n}"},
        {"try { statements... } finally { statements... }", "try {\n\t$1\n} finally {\n\t$0\n}"},
        {"try { statements... } catch(error) { statements... } finally { statements... }",
         "try {\n\t$1\n} catch($2) {\n\t$3\n} finally {\n\t$0\n}"},
        {"for (property in object) { statements... }", "for ($1 in $2) {\n\t$0\n}"},
        {"for (element of array) { statements... }", "for ($1 of $2) {\n\t$0\n}"},
    };
    // A new list is built on each call from the static table, so a caller can extend its own copy
    // freely.
    ScriptExpectedList items;
    // The row is taken by reference, which keeps it an array of two pointers: index 0 is the label
    // and index 1 the text. The thirteen items come out in table order.
    for (const auto &row : table)
        items.append({VString::fromUtf8(row[0]), ScriptKind::Snippet, VString::fromUtf8(row[1])});
    return items;
}

} // namespace

// Adds the rows for positions in JavaScript code, with the same five values per row as the
// expression rows: document, line, character, wanted items, unwanted labels. Labels, items and two
// pairs of lists are prepared first and then shared, so a changed label or kind is corrected in
// one place. Most contrasts are made by neighbouring rows: a position where a statement may start
// wants the snippets, while one inside an expression wants names and rejects the declarations.
void zells_utils_tests::addScriptCompletionRows()
{
    using K = ScriptKind;
    // The short forms of the labels the rows name.
    const VString let = u"let variable = value;"_s;
    // The trailing underscore is needed because const, var's neighbours for, if, case and default
    // are C++ keywords; var_ follows the same pattern.
    const VString const_ = u"const variable = value;"_s;
    const VString var_ = u"var variable = value;"_s;
    const VString for_ = u"for (initializer; condition; increment) { statements... }"_s;
    const VString prop = u"property type name: value;"_s;
    const VString if_ = u"if (condition) statement"_s;
    const VString case_ = u"case value: statements..."_s;
    const VString default_ = u"default: statements..."_s;

    // The leading :: is required. The local variable is already in scope inside its own
    // initializer and hides the function of the same name, so without the qualifier the call would
    // be applied to the variable and not compile.
    const ScriptExpectedList statementSnippetItems = ::statementSnippetItems();
    // Items that recur in many rows, each tying a label to the kind it must have. The text stays
    // empty.
    const ScriptExpected x = scriptItem(u"x"_s, K::Variable);
    const ScriptExpected f = scriptItem(u"f"_s, K::Method);
    const ScriptExpected i = scriptItem(u"i"_s, K::Variable);
    const ScriptExpected hello = scriptItem(u"hello"_s, K::Variable);
    const ScriptExpected helloJSStatements = scriptItem(u"helloJSStatements"_s, K::Method);
    const ScriptExpected myProperty = scriptItem(u"myProperty"_s, K::Property);
    const ScriptExpected data = scriptItem(u"data"_s, K::Method);
    const ScriptExpected good = scriptItem(u"good"_s, K::Property);
    const ScriptExpected breakKeyword = scriptItem(u"break"_s, K::Keyword);
    const ScriptExpected continueKeyword = scriptItem(u"continue"_s, K::Keyword);

    // Where a name is declared nothing is proposed; in an initializer or a
    // default value the function's parameter and the object's method are.
    const ScriptExpectedList initializerItems{x, data};
    // The names x and data are left out here because they are exactly what an initializer has to
    // offer.
    const VStringList notInInitializer{prop, let};
    // The mirror image of the initializer lists: x and data, wanted behind an equals sign, are
    // unwanted where the user is inventing a new name.
    const VStringList notAtDeclaredName{prop, let, u"x"_s, u"data"_s};

    // Every row below depends on fixed lines and characters in these documents. An edit that
    // shifts text in one of them moves the cursor of all its later rows into different code.
    const VString yyy = testFile("Yyy.zel");
    const VString returnStatement = testFile("completions/returnStatement.zel");
    const VString missingRHS = testFile("completions/missingRHS.zel");
    const VString missingRHSParserFail = testFile("completions/missingRHS.parserfail.zel");
    const VString tryStatements = testFile("completions/tryStatements.zel");
    const VString switchStatements = testFile("completions/switchStatements.zel");
    const VString variableDeclaration = testFile("completions/variableDeclaration.zel");
    const VString throwStatement = testFile("completions/throwStatement.zel");
    const VString labelledStatement = testFile("completions/labelledStatement.zel");
    const VString continueAndBreak = testFile("completions/continueAndBreakStatement.zel");
    const VString functionBody = testFile("completions/functionBody.zel");
    const VString suggestContinueAndBreak = testFile("completions/suggestContinueAndBreak.zel");

    // clang-format off
    // Statements of a function of the main document: loops and their heads,
    // conditions, returns and a member access.
    VTest::newRow("jsStatements") << yyy << 104 << 1 << (statementSnippetItems + ScriptExpectedList{continueKeyword, breakKeyword}) << VStringList{case_, u"case value: { statements... }"_s, default_, u"default: { statements... }"_s};
    // In the first part of a for header the declarations are wanted without their semicolon,
    // because the header supplies its own separator. The usual forms ending in a semicolon are
    // therefore listed as unwanted, and the full inserted texts are stated to show that they lack
    // it too.
    VTest::newRow("forStatementLet") << yyy << 103 << 13 << ScriptExpectedList{scriptItem(u"let variable = value"_s, K::Snippet, u"let ${1:variable} = $0"_s), scriptItem(u"const variable = value"_s, K::Snippet, u"const ${1:variable} = $0"_s), scriptItem(u"var variable = value"_s, K::Snippet, u"var ${1:variable} = $0"_s), helloJSStatements} << VStringList{u"property"_s, u"readonly"_s, u"required"_s, for_, if_, let, const_, var_};
    // The condition, at 25, and the increment, at 30, are expressions: the loop variable i is
    // visible but no declaration may start there.
    VTest::newRow("forStatementCondition") << yyy << 103 << 25 << ScriptExpectedList{helloJSStatements, i} << VStringList{u"property"_s, u"readonly"_s, u"required"_s, for_, if_, var_, let, const_};
    VTest::newRow("forStatementIncrement") << yyy << 103 << 30 << ScriptExpectedList{helloJSStatements, i} << VStringList{u"property"_s, u"readonly"_s, u"required"_s, for_, if_, var_, let, const_};
    VTest::newRow("forStatementIncrement2") << yyy << 103 << 33 << ScriptExpectedList{helloJSStatements} << VStringList{u"property"_s, u"readonly"_s, u"required"_s, for_, if_, var_, let, const_};
    // A loop body without braces is still a statement, so the snippets return and the loop
    // variable j is visible.
    VTest::newRow("forStatementWithoutBlock") << yyy << 107 << 12 << ScriptExpectedList{snippet(let), snippet(const_), snippet(var_), helloJSStatements, scriptItem(u"j"_s, K::Variable), snippet(for_)} << VStringList{prop};
    // Characters 36 and 37 lie on either side of the opening brace. Statement snippets are wanted
    // on both, since a body may start at the first and a statement at the second; the loop
    // variable i is named only for the first.
    VTest::newRow("blockStatementBeforeBracket") << yyy << 103 << 36 << ScriptExpectedList{snippet(let), snippet(const_), snippet(var_), helloJSStatements, i, snippet(for_)} << VStringList{prop};
    VTest::newRow("blockStatementAfterBracket") << yyy << 103 << 37 << ScriptExpectedList{snippet(let), snippet(const_), snippet(var_), helloJSStatements, snippet(for_)} << VStringList{prop};
    // The condition takes an expression and rejects declarations. The next two rows probe both
    // branches, where the same declarations become wanted.
    VTest::newRow("ifStatementCondition") << yyy << 110 << 15 << ScriptExpectedList{hello} << VStringList{prop, let, const_};
    VTest::newRow("ifStatementConsequence") << yyy << 111 << 12 << ScriptExpectedList{snippet(let), snippet(const_), snippet(var_), hello} << VStringList{prop};
    VTest::newRow("ifStatementAlternative") << yyy << 113 << 12 << ScriptExpectedList{snippet(let), snippet(const_), snippet(var_), hello} << VStringList{prop};
    // On the same line as ifStatementAlternative, but nine characters further, inside a binary
    // expression. The statement has already begun, so the for snippet is no longer allowed.
    VTest::newRow("binaryExpressionCompletionInsideStatement") << yyy << 113 << 21 << ScriptExpectedList{hello} << VStringList{prop, for_};
    // The condition of an else if follows the rule of the first condition: hello, but no let.
    VTest::newRow("elseIfStatement") << yyy << 121 << 18 << ScriptExpectedList{hello} << VStringList{prop, let, if_};
    VTest::newRow("returnStatement") << yyy << 125 << 16 << ScriptExpectedList{hello} << VStringList{prop, let};
    VTest::newRow("returnStatement2") << returnStatement << 8 << 15 << ScriptExpectedList{x} << VStringList{prop, let};
    // The condition at 16 and the body at 22 share a line, yet let is unwanted in one and wanted
    // in the other.
    VTest::newRow("whileCondition") << yyy << 128 << 16 << ScriptExpectedList{hello} << VStringList{prop, let};
    VTest::newRow("whileConsequence") << yyy << 128 << 22 << ScriptExpectedList{hello, snippet(let)} << VStringList{prop};
    // In a do loop the condition follows the body, so here the larger character, 30, is the
    // expression and 12 the statement.
    VTest::newRow("doWhileCondition") << yyy << 131 << 30 << ScriptExpectedList{hello} << VStringList{prop, let};
    VTest::newRow("doWhileConsequence") << yyy << 131 << 12 << ScriptExpectedList{hello, snippet(let)} << VStringList{prop};
    VTest::newRow("forInStatementLet") << yyy << 134 << 13 << ScriptExpectedList{snippet(let), snippet(const_), snippet(var_), helloJSStatements} << VStringList{u"property"_s, u"readonly"_s, u"required"_s, for_, if_};
    VTest::newRow("forOfStatementLet") << yyy << 135 << 13 << ScriptExpectedList{snippet(let), snippet(const_), snippet(var_), helloJSStatements} << VStringList{u"property"_s, u"readonly"_s, u"required"_s, for_, if_};
    // The part after in or of is an expression that names the object or array to walk, so hello is
    // wanted and all three declarations are rejected.
    VTest::newRow("forInStatementTarget") << yyy << 134 << 25 << ScriptExpectedList{helloJSStatements, hello} << VStringList{u"property"_s, u"readonly"_s, u"required"_s, for_, if_, var_, let, const_};
    VTest::newRow("forOfStatementTarget") << yyy << 135 << 24 << ScriptExpectedList{helloJSStatements, hello} << VStringList{u"property"_s, u"readonly"_s, u"required"_s, for_, if_, var_, let, const_};
    // The bodies of both loops are statement positions again, now with the variables and the for
    // snippet together.
    VTest::newRow("forInStatementConsequence") << yyy << 134 << 31 << ScriptExpectedList{snippet(let), snippet(const_), snippet(var_), helloJSStatements, hello, snippet(for_)} << VStringList{prop};
    VTest::newRow("forOfStatementConsequence") << yyy << 135 << 30 << ScriptExpectedList{snippet(let), snippet(const_), snippet(var_), helloJSStatements, hello, snippet(for_)} << VStringList{prop};
    // The wanted and unwanted names swap between this row and the next. After the dot log and
    // error are members of the object and width or layer must stay out; at the left operand it is
    // the other way round.
    VTest::newRow("binaryExpressionRHS") << yyy << 138 << 17 << ScriptExpectedList{scriptItem(u"log"_s, K::Method), scriptItem(u"error"_s, K::Method)} << VStringList{prop, u"helloVarVariable"_s, u"test1"_s, u"width"_s, u"height"_s, u"layer"_s, u"left"_s, for_};
    VTest::newRow("binaryExpressionLHS") << yyy << 138 << 12 << ScriptExpectedList{scriptItem(u"qualifiedScriptIdentifiers"_s, K::Method), scriptItem(u"width"_s, K::Property), scriptItem(u"layer"_s, K::Property)} << VStringList{u"log"_s, u"error"_s, for_};

    // Operators whose right-hand side is still missing: the parser repairs the
    // first document, not the second.
    VTest::newRow("binaryExpressionMissingRHS") << missingRHS << 12 << 25 << ScriptExpectedList{good} << VStringList{prop, u"bad"_s};
    // The default property helloSubItem stands after the unfinished operator here. It must not be
    // read as the right-hand side, so it is unwanted while the sibling property good is wanted.
    VTest::newRow("binaryExpressionMissingRHSWithDefaultProperty") << missingRHS << 14 << 33 << ScriptExpectedList{good} << VStringList{prop, u"bad"_s, u"helloSubItem"_s};
    // Two ways for the operator to be cut short, at the same character 22 on consecutive lines: by
    // a semicolon, then by a following statement. Both must still lead to good.
    VTest::newRow("binaryExpressionMissingRHSWithSemicolon") << missingRHSParserFail << 5 << 22 << ScriptExpectedList{good} << VStringList{prop, u"bad"_s, u"helloSubItem"_s};
    VTest::newRow("binaryExpressionMissingRHSWithStatement") << missingRHSParserFail << 6 << 22 << ScriptExpectedList{good} << VStringList{prop, u"bad"_s, u"helloSubItem"_s};

    // Try statements.
    VTest::newRow("tryStatements") << tryStatements << 5 << 14 << ScriptExpectedList{snippet(let), snippet(for_)} << VStringList();
    // The catch parameter declares a name, so nothing is expected between its parentheses. The
    // blocks around it, at 14, 27 and 39 on the same line, are statement positions.
    VTest::newRow("tryStatementsCatchParameter") << tryStatements << 5 << 23 << ScriptExpectedList() << VStringList{let, for_};
    VTest::newRow("tryStatementsCatchBlock") << tryStatements << 5 << 27 << ScriptExpectedList{snippet(let), snippet(for_)} << VStringList();
    VTest::newRow("tryStatementsFinallyBlock") << tryStatements << 5 << 39 << ScriptExpectedList{snippet(let), snippet(for_)} << VStringList();

    // Switch statements: the expression, the clauses and between them.
    VTest::newRow("inSwitchExpression") << switchStatements << 10 << 16 << ScriptExpectedList{x, myProperty} << VStringList{let, prop};
    // Directly inside the switch, before the first clause, JavaScript allows just a case or a
    // default. Statements and even visible names are therefore unwanted.
    VTest::newRow("beforeCaseStatement") << switchStatements << 11 << 1 << ScriptExpectedList{snippet(case_), scriptItem(u"case value: { statements... }"_s, K::Snippet), snippet(default_), scriptItem(u"default: { statements... }"_s, K::Snippet)} << VStringList{let, prop, u"x"_s, u"myProperty"_s};
    // After the word case an expression is due, so names are wanted and a second case label is
    // not.
    VTest::newRow("inCaseExpression") << switchStatements << 12 << 14 << ScriptExpectedList{x, f, myProperty} << VStringList{let, prop, case_};
    // Within a clause the next line may continue its statements or open another clause, so both
    // the names and the clause snippets are wanted. The keywords break and return are wanted as
    // ordinary ways out of a clause.
    VTest::newRow("inCaseStatementList") << switchStatements << 13 << 1 << ScriptExpectedList{x, f, snippet(case_), snippet(default_), snippet(let), breakKeyword, scriptItem(u"return"_s, K::Keyword), myProperty} << VStringList{prop};
    VTest::newRow("inDefaultStatementList") << switchStatements << 24 << 1 << ScriptExpectedList{x, f, snippet(case_), snippet(default_), snippet(let), breakKeyword, scriptItem(u"return"_s, K::Keyword), myProperty} << VStringList{prop};
    VTest::newRow("inMoreCasesStatementList") << switchStatements << 26 << 1 << ScriptExpectedList{x, f, snippet(case_), snippet(default_), snippet(let), breakKeyword, scriptItem(u"return"_s, K::Keyword), myProperty} << VStringList{prop};
    // Characters 23 and 24 are one step apart, before and after the brace of a block. Before it a
    // new clause is still possible; the row after it no longer asks for the clause snippets.
    VTest::newRow("inCaseBeforeBlock") << switchStatements << 14 << 23 << ScriptExpectedList{x, f, snippet(case_), snippet(default_), snippet(let), myProperty} << VStringList{prop};
    VTest::newRow("inCaseBeforeBlock2") << switchStatements << 14 << 24 << ScriptExpectedList{x, f, snippet(let), myProperty} << VStringList{prop};
    // Inside a nested block the clause snippets are explicitly unwanted, because a case label
    // cannot belong to the outer switch from there.
    VTest::newRow("inCaseNestedStatement") << switchStatements << 16 << 1 << ScriptExpectedList{x, f, snippet(let), myProperty} << VStringList{prop, case_, default_};
    // Once the block is closed, the cursor is back in the clause list and case and default are
    // wanted again.
    VTest::newRow("inCaseAfterBlock") << switchStatements << 22 << 1 << ScriptExpectedList{x, f, snippet(case_), snippet(default_), snippet(let), myProperty} << VStringList{prop};
    VTest::newRow("inCaseBeforeDefault") << switchStatements << 23 << 1 << ScriptExpectedList{x, f, snippet(case_), snippet(default_), snippet(let), myProperty} << VStringList{prop};
    VTest::newRow("inCaseAfterDefault") << switchStatements << 25 << 1 << ScriptExpectedList{x, f, snippet(case_), snippet(default_), snippet(let), myProperty} << VStringList{prop};
    // Same rule as beforeCaseStatement: no clause is open yet, so x, f and myProperty have no
    // place here.
    VTest::newRow("beforeAnyCase") << switchStatements << 20 << 1 << ScriptExpectedList{snippet(case_), snippet(default_)} << VStringList{prop, let, u"myProperty"_s, u"x"_s, u"f"_s};
    VTest::newRow("beforeAnyDefault") << switchStatements << 32 << 1 << ScriptExpectedList{snippet(case_), snippet(default_)} << VStringList{prop, let, u"myProperty"_s, u"x"_s, u"f"_s};
    // A default clause does not end the switch, so further clauses must still be offered after it.
    VTest::newRow("inDefaultAfterDefault") << switchStatements << 33 << 1 << ScriptExpectedList{x, f, snippet(case_), snippet(default_), snippet(let), myProperty} << VStringList{prop};

    // Declarations and destructuring.
    VTest::newRow("letStatement") << variableDeclaration << 7 << 13 << ScriptExpectedList() << notAtDeclaredName;
    // The second variable of one let statement. The character moves from 26, where its name is
    // declared, to 28 in the next row, behind the equals sign, and the expectation turns from
    // nothing to x and data.
    VTest::newRow("letStatement2") << variableDeclaration << 7 << 26 << ScriptExpectedList() << notAtDeclaredName;
    VTest::newRow("letStatementBehindEqual") << variableDeclaration << 7 << 28 << initializerItems << notInInitializer;
    VTest::newRow("letStatementBehindEqual2") << variableDeclaration << 7 << 33 << initializerItems << notInInitializer;
    // The const and var rows repeat the let pattern: nothing at the name, initializer items behind
    // the equals sign.
    VTest::newRow("constStatement") << variableDeclaration << 8 << 19 << ScriptExpectedList() << notAtDeclaredName;
    VTest::newRow("constStatementBehindEqual") << variableDeclaration << 8 << 32 << initializerItems << notInInitializer;
    VTest::newRow("varStatement") << variableDeclaration << 9 << 17 << ScriptExpectedList() << notAtDeclaredName;
    VTest::newRow("varStatementBehindEqual") << variableDeclaration << 9 << 28 << initializerItems << notInInitializer;
    // A name inside an object pattern is declared just like a plain variable, so existing names
    // are unwanted.
    VTest::newRow("objectDeconstruction") << variableDeclaration << 13 << 20 << ScriptExpectedList() << notAtDeclaredName;
    // Two positions behind equals signs on one line. Both take an expression, so they expect the
    // same initializer items.
    VTest::newRow("objectDeconstructionAloneBehindEqual") << variableDeclaration << 14 << 51 << initializerItems << notInInitializer;
    VTest::newRow("objectDeconstructionAloneBehindEqual2") << variableDeclaration << 14 << 58 << initializerItems << notInInitializer;
    VTest::newRow("objectDeconstruction2BehindEqual") << variableDeclaration << 15 << 83 << initializerItems << notInInitializer;
    VTest::newRow("objectDeconstruction2BehindEqual2") << variableDeclaration << 15 << 90 << initializerItems << notInInitializer;
    VTest::newRow("objectDeconstruction3BehindEqual") << variableDeclaration << 15 << 140 << initializerItems << notInInitializer;
    VTest::newRow("objectDeconstructionBehindComma") << variableDeclaration << 15 << 143 << ScriptExpectedList() << notAtDeclaredName;
    VTest::newRow("objectDeconstructionBetweenObjects") << variableDeclaration << 15 << 50 << ScriptExpectedList() << notAtDeclaredName;
    VTest::newRow("objectDeconstructionBetweenDeconstructions") << variableDeclaration << 15 << 97 << ScriptExpectedList() << notAtDeclaredName;
    VTest::newRow("arrayDeconstructionAlone") << variableDeclaration << 19 << 24 << ScriptExpectedList() << notAtDeclaredName;
    VTest::newRow("arrayDeconstructionAloneBehindEqual") << variableDeclaration << 19 << 33 << initializerItems << notInInitializer;
    VTest::newRow("arrayDeconstruction2") << variableDeclaration << 21 << 71 << ScriptExpectedList() << notAtDeclaredName;
    VTest::newRow("arrayDeconstruction2BehindEqual") << variableDeclaration << 21 << 83 << initializerItems << notInInitializer;
    VTest::newRow("arrayDeconstruction3") << variableDeclaration << 21 << 125 << ScriptExpectedList() << notAtDeclaredName;
    VTest::newRow("arrayDeconstruction3BehindEqual") << variableDeclaration << 21 << 139 << initializerItems << notInInitializer;
    VTest::newRow("arrayDeconstructionIn_Wildcard") << variableDeclaration << 25 << 64 << ScriptExpectedList() << notAtDeclaredName;
    // The cursor follows a plus sign inside an initializer, so the expression is half written and
    // its right operand should be completed like a fresh one.
    VTest::newRow("arrayDeconstructionBehind+") << variableDeclaration << 25 << 132 << initializerItems << notInInitializer;
    VTest::newRow("objectDeconstructionForNeedle") << variableDeclaration << 29 << 111 << initializerItems << notInInitializer;
    // An array pattern nested in an object pattern. Character 44 is in an initializer and wants
    // names; 26, on the same line, is a property name and wants none.
    VTest::newRow("arrayInObjectDeconstructionInObjectInitializer") << variableDeclaration << 33 << 44 << initializerItems << notInInitializer;
    VTest::newRow("arrayInObjectDeconstructionInObjectPropertyName") << variableDeclaration << 33 << 26 << ScriptExpectedList() << notAtDeclaredName;

    // Throw and labelled statements, labels after break and continue.
    VTest::newRow("throwStatement") << throwStatement << 8 << 15 << ScriptExpectedList{x, f} << VStringList{prop, let};
    // What is thrown is an expression, hence the variable and the function but no declaration.
    VTest::newRow("throwStatement2") << throwStatement << 9 << 20 << ScriptExpectedList{x, f} << VStringList{prop, let};
    // A label is followed by a full statement, so snippets are wanted after it. The rows below
    // check this for labels nested in one another and for several labels in a row.
    VTest::newRow("labelledStatement") << labelledStatement << 5 << 16 << ScriptExpectedList{x, f, snippet(let), snippet(for_)} << VStringList{prop};
    VTest::newRow("nestedLabel") << labelledStatement << 7 << 22 << ScriptExpectedList{x, f, snippet(let), snippet(for_)} << VStringList{prop};
    VTest::newRow("nestedLabel2") << labelledStatement << 8 << 26 << ScriptExpectedList{x, f, snippet(let), snippet(for_)} << VStringList{prop};
    VTest::newRow("multiLabel") << labelledStatement << 15 << 21 << ScriptExpectedList{x, f, snippet(let), snippet(for_)} << VStringList{prop};
    VTest::newRow("multiLabel2") << labelledStatement << 16 << 21 << ScriptExpectedList{x, f, snippet(let), snippet(for_)} << VStringList{prop};
    // After continue or break only a label can follow, so x and f are unwanted. Both enclosing
    // labels are wanted, with kind Value, while multiLabel1 marks another statement and cannot be
    // a target from here.
    VTest::newRow("continueNested") << continueAndBreak << 12 << 26 << ScriptExpectedList{scriptItem(u"nestedLabel1"_s, K::Value), scriptItem(u"nestedLabel2"_s, K::Value)} << VStringList{prop, u"x"_s, u"f"_s, u"multiLabel1"_s};
    VTest::newRow("breakNested") << continueAndBreak << 13 << 23 << ScriptExpectedList{scriptItem(u"nestedLabel1"_s, K::Value), scriptItem(u"nestedLabel2"_s, K::Value)} << VStringList{prop, u"x"_s, u"f"_s, u"multiLabel1"_s};
    // Both labels are wanted together here, and a label of the nested group is not.
    VTest::newRow("continueMulti") << continueAndBreak << 20 << 22 << ScriptExpectedList{scriptItem(u"multiLabel1"_s, K::Value), scriptItem(u"multiLabel2"_s, K::Value)} << VStringList{prop, u"x"_s, u"f"_s, u"nestedLabel1"_s};
    VTest::newRow("breakMulti") << continueAndBreak << 21 << 19 << ScriptExpectedList{scriptItem(u"multiLabel1"_s, K::Value), scriptItem(u"multiLabel2"_s, K::Value)} << VStringList{prop, u"x"_s, u"f"_s, u"nestedLabel1"_s};
    // No label encloses these two positions. Those defined elsewhere in the document must not be
    // offered, since a jump can target just a label around it.
    VTest::newRow("continueNoLabel") << continueAndBreak << 25 << 22 << ScriptExpectedList() << VStringList{prop, u"x"_s, u"f"_s, u"nestedLabel1"_s, u"multiLabel1"_s};
    VTest::newRow("breakNoLabel") << continueAndBreak << 26 << 19 << ScriptExpectedList() << VStringList{prop, u"x"_s, u"f"_s, u"nestedLabel1"_s, u"multiLabel1"_s};

    // Method and arrow bodies.
    VTest::newRow("insideMethodBody") << functionBody << 5 << 1 << ScriptExpectedList{x, snippet(for_)} << VStringList{prop};
    // Members of the object before the dot are wanted, and the for snippet is ruled out because
    // the statement has already begun.
    VTest::newRow("insideMethodBody2") << functionBody << 11 << 11 << ScriptExpectedList{scriptItem(u"helloProperty"_s, K::Property)} << VStringList{u"badProperty"_s, for_};
    // An arrow function's body without braces is an expression: x is wanted but the for snippet is
    // not.
    VTest::newRow("insideArrow") << functionBody << 12 << 22 << ScriptExpectedList{x} << VStringList{prop, for_};
    VTest::newRow("insideArrow2") << functionBody << 12 << 26 << ScriptExpectedList{scriptItem(u"helloProperty"_s, K::Property)} << VStringList{u"badProperty"_s, for_};
    // This row and the next start a statement on the lines probed above. At character 1 there is
    // no object yet, so helloProperty, wanted after the dot at 11 and 26, is now unwanted.
    VTest::newRow("insideMethodBodyStart") << functionBody << 11 << 1 << ScriptExpectedList{x, snippet(for_)} << VStringList{u"helloProperty"_s};
    VTest::newRow("insideMethodBodyEnd") << functionBody << 12 << 1 << ScriptExpectedList{x, snippet(for_)} << VStringList{u"helloProperty"_s};
    // A variable visible inside the arrow's body is wanted, while the member name helloProperty is
    // not.
    VTest::newRow("insideArrowBody") << functionBody << 14 << 24 << ScriptExpectedList{scriptItem(u"xxx"_s, K::Variable)} << VStringList{u"helloProperty"_s};

    // Where break and continue are proposed.
    VTest::newRow("noBreakInMethodBody") << suggestContinueAndBreak << 8 << 8 << ScriptExpectedList{x} << VStringList{u"break"_s, u"continue"_s};
    // Inside a loop both keywords apply. In the row above, in a plain method body, neither has
    // anything to act on.
    VTest::newRow("breakAndContinueInForLoop") << suggestContinueAndBreak << 11 << 12 << ScriptExpectedList{breakKeyword, continueKeyword} << VStringList();
    // Directly inside a switch no statement may stand, so even break is unwanted until a clause
    // has been opened.
    VTest::newRow("noBreakInSwitch") << suggestContinueAndBreak << 15 << 12 << ScriptExpectedList{snippet(case_)} << VStringList{u"continue"_s, u"break"_s};
    // A switch clause can be left with break, but continue needs a loop, which is missing here.
    // The default clause and a second clause follow the same rule.
    VTest::newRow("breakInSwitchCase") << suggestContinueAndBreak << 17 << 12 << ScriptExpectedList{x, breakKeyword} << VStringList{u"continue"_s};
    VTest::newRow("breakInSwitchDefault") << suggestContinueAndBreak << 19 << 12 << ScriptExpectedList{x, breakKeyword} << VStringList{u"continue"_s};
    VTest::newRow("breakInSwitchSecondCase") << suggestContinueAndBreak << 21 << 12 << ScriptExpectedList{x, breakKeyword} << VStringList{u"continue"_s};
    // A labelled statement can be left with break even when it is not a loop; continue still needs
    // one.
    VTest::newRow("breakInLabel") << suggestContinueAndBreak << 25 << 12 << ScriptExpectedList{x, breakKeyword} << VStringList{u"continue"_s};
    // With a loop inside the label, continue becomes possible. The next row adds a switch inside
    // that loop, and continue must stay, because it passes through the switch to the loop.
    VTest::newRow("forLoopInsideOfLabel") << suggestContinueAndBreak << 33 << 1 << ScriptExpectedList{x, breakKeyword, continueKeyword} << VStringList();
    VTest::newRow("switchInsideForLoopInsideOfLabel") << suggestContinueAndBreak << 36 << 1 << ScriptExpectedList{x, breakKeyword, continueKeyword} << VStringList();
    VTest::newRow("switchInsideOfLabel") << suggestContinueAndBreak << 45 << 1 << ScriptExpectedList{x, breakKeyword} << VStringList{u"continue"_s};
    VTest::newRow("forLoopInSwitchInsideOfLabel") << suggestContinueAndBreak << 47 << 1 << ScriptExpectedList{x, breakKeyword, continueKeyword} << VStringList();
    // clang-format on
}
