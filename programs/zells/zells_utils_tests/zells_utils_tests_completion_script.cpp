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

ScriptExpected scriptItem(const VString &label, ScriptKind kind, const VString &text = VString())
{
    return {label, kind, text};
}

} // namespace

void zells_utils_tests::addScriptCompletionRows()
{
    using K = ScriptKind;
    // The short forms of the labels the rows name.
    const VString let = u"let variable = value;"_s;
    const VString for_ = u"for (initializer; condition; increment) { statements... }"_s;
    const VString prop = u"property type name: value;"_s;

    const ScriptExpected x = scriptItem(u"x"_s, K::Variable);
    const ScriptExpected f = scriptItem(u"f"_s, K::Method);

    const VString returnStatement = testFile("completions/returnStatement.zel");
    const VString tryStatements = testFile("completions/tryStatements.zel");
    const VString throwStatement = testFile("completions/throwStatement.zel");
    const VString labelledStatement = testFile("completions/labelledStatement.zel");
    const VString continueAndBreak = testFile("completions/continueAndBreakStatement.zel");

    const ScriptExpectedList letAndFor{scriptItem(let, K::Snippet), scriptItem(for_, K::Snippet)};
    const ScriptExpectedList labelled{x, f, scriptItem(let, K::Snippet),
                                      scriptItem(for_, K::Snippet)};
    const ScriptExpectedList nestedLabels{scriptItem(u"nestedLabel1"_s, K::Value),
                                          scriptItem(u"nestedLabel2"_s, K::Value)};
    const ScriptExpectedList multiLabels{scriptItem(u"multiLabel1"_s, K::Value),
                                         scriptItem(u"multiLabel2"_s, K::Value)};

    // clang-format off
    VTest::newRow("returnStatement2") << returnStatement << 8 << 15 << ScriptExpectedList{x} << VStringList{prop, let};

    VTest::newRow("tryStatements") << tryStatements << 5 << 14 << letAndFor << VStringList();
    VTest::newRow("tryStatementsCatchParameter") << tryStatements << 5 << 23 << ScriptExpectedList() << VStringList{let, for_};
    VTest::newRow("tryStatementsCatchBlock") << tryStatements << 5 << 27 << letAndFor << VStringList();
    VTest::newRow("tryStatementsFinallyBlock") << tryStatements << 5 << 39 << letAndFor << VStringList();

    VTest::newRow("throwStatement") << throwStatement << 8 << 15 << ScriptExpectedList{x, f} << VStringList{prop, let};
    VTest::newRow("throwStatement2") << throwStatement << 9 << 20 << ScriptExpectedList{x, f} << VStringList{prop, let};
    VTest::newRow("labelledStatement") << labelledStatement << 5 << 16 << labelled << VStringList{prop};
    VTest::newRow("nestedLabel") << labelledStatement << 7 << 22 << labelled << VStringList{prop};
    VTest::newRow("nestedLabel2") << labelledStatement << 8 << 26 << labelled << VStringList{prop};
    VTest::newRow("multiLabel") << labelledStatement << 15 << 21 << labelled << VStringList{prop};
    VTest::newRow("multiLabel2") << labelledStatement << 16 << 21 << labelled << VStringList{prop};
    VTest::newRow("continueNested") << continueAndBreak << 12 << 26 << nestedLabels << VStringList{prop, u"x"_s, u"f"_s, u"multiLabel1"_s};
    VTest::newRow("breakNested") << continueAndBreak << 13 << 23 << nestedLabels << VStringList{prop, u"x"_s, u"f"_s, u"multiLabel1"_s};
    VTest::newRow("continueMulti") << continueAndBreak << 20 << 22 << multiLabels << VStringList{prop, u"x"_s, u"f"_s, u"nestedLabel1"_s};
    VTest::newRow("breakMulti") << continueAndBreak << 21 << 19 << multiLabels << VStringList{prop, u"x"_s, u"f"_s, u"nestedLabel1"_s};
    // clang-format on
}
