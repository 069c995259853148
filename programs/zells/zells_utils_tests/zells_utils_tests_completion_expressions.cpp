// Completion rows in JavaScript expressions, members after a dot, qualified
// control types and special documents: comments, a type reached through a
// resource file, a point made through the global object.

#include "zells_utils_tests.h"

#include "vyr/test/vtest.h"

using namespace Vyr::Literals;

void zells_utils_tests::addExpressionCompletionRows()
{
    using K = CompletionItemKind;
    using ExpectedList = ExpectedCompletions;
    const VString propSnippet = u"property type name: value;"_s;
    const VString letSnippet = u"let variable = value;"_s;
    const VString forSnippet = u"for (initializer; condition; increment) { statements... }"_s;

    // clang-format off
    VTest::newRow("commaExpression")
        << testFile("completions/commaExpression.zel") << 5 << 18 << ExpectedList{{u"a"_s, K::Variable, {}}, {u"b"_s, K::Variable, {}}, {u"c"_s, K::Variable, {}}}
        << VStringList{propSnippet};
    VTest::newRow("conditionalExpressionConsequence")
        << testFile("completions/conditionalExpression.zel") << 5 << 17 << ExpectedList{{u"a"_s, K::Variable, {}}, {u"b"_s, K::Variable, {}}, {u"c"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("conditionalExpressionAlternative")
        << testFile("completions/conditionalExpression.zel") << 5 << 30 << ExpectedList{{u"a"_s, K::Variable, {}}, {u"b"_s, K::Variable, {}}, {u"c"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("unaryMinus")
        << testFile("completions/unaryExpression.zel") << 5 << 10 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("unaryPlus")
        << testFile("completions/unaryExpression.zel") << 6 << 10 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("unaryTilde")
        << testFile("completions/unaryExpression.zel") << 7 << 10 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("unaryNot")
        << testFile("completions/unaryExpression.zel") << 8 << 10 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("typeof")
        << testFile("completions/unaryExpression.zel") << 9 << 16 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("delete")
        << testFile("completions/unaryExpression.zel") << 10 << 16 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("void")
        << testFile("completions/unaryExpression.zel") << 11 << 14 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("postDecrement")
        << testFile("completions/unaryExpression.zel") << 12 << 9 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("postIncrement")
        << testFile("completions/unaryExpression.zel") << 13 << 9 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("preDecrement")
        << testFile("completions/unaryExpression.zel") << 14 << 11 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("preIncrement")
        << testFile("completions/unaryExpression.zel") << 15 << 11 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("attachedPropertyAfterDot")
        << testFile("completions/attachedAndGroupedProperty.zel") << 8 << 15 << ExpectedList{{u"onCompleted"_s, K::Method, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"x"_s};
    VTest::newRow("attachedPropertyAfterDot2")
        << testFile("completions/attachedAndGroupedProperty.zel") << 13 << 34 << ExpectedList{{u"completed"_s, K::Method, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"progress"_s, u"status"_s, u"createObject"_s, u"x"_s};
    VTest::newRow("groupedPropertyAfterDot")
        << testFile("completions/attachedAndGroupedProperty.zel") << 10 << 14 << ExpectedList{{u"family"_s, K::Property, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"onCompleted"_s};
    VTest::newRow("attachedPropertyAfterDotMissingRHS")
        << testFile("completions/attachedPropertyMissingRHS.zel") << 7 << 16 << ExpectedList{{u"onCompleted"_s, K::Method, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s};
    VTest::newRow("VYRBUG-127586")
        << testFile("completions/attachedPropertyVYRBUG127586.zel") << 4 << 31 << ExpectedList{{u"completed"_s, K::Method, {}}, {u"destruction"_s, K::Method, {}}, {u"Asynchronous"_s, K::EnumMember, {}}, {u"loadFromModule"_s, K::Method, {}}}
        << VStringList{u"ItemClipsChildrenToState"_s, u"Top"_s, u"parent"_s};
    VTest::newRow("groupedPropertyAfterDotMissingRHS")
        << testFile("completions/groupedPropertyMissingRHS.zel") << 7 << 11 << ExpectedList{{u"family"_s, K::Property, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"onCompleted"_s};
    VTest::newRow("dotFollowedByDefaultBinding")
        << testFile("completions/afterDots.zel") << 11 << 31 << ExpectedList{{u"good"_s, K::Property, {}}}
        << VStringList{u"bad"_s, u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"onCompleted"_s};
    VTest::newRow("dotFollowedByBinding")
        << testFile("completions/afterDots.zel") << 13 << 32 << ExpectedList{{u"good"_s, K::Property, {}}}
        << VStringList{u"bad"_s, u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"onCompleted"_s};
    VTest::newRow("dotFollowedByForStatement")
        << testFile("completions/afterDots.zel") << 16 << 16 << ExpectedList{{u"good"_s, K::Property, {}}}
        << VStringList{u"bad"_s, u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"onCompleted"_s, forSnippet};
    VTest::newRow("qualifiedTypeCompletionWithoutQualifier")
        << testFile("completions/briskcontrols_and_brisktemplates/qualifiedTypesCompletion.zel") << 9 << 5 << ExpectedList{{u"T.Button"_s, K::Constructor, {}}, {u"Button"_s, K::Constructor, {}}, {u"Rectangle"_s, K::Constructor, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"bad"_s, u"onCompleted"_s};
    VTest::newRow("qualifiedTypeCompletionWithoutQualifier2")
        << testFile("completions/briskcontrols_and_brisktemplates/qualifiedTypesCompletion.zel") << 10 << 19 << ExpectedList{{u"T.Button"_s, K::Class, {}}, {u"Button"_s, K::Class, {}}, {u"Rectangle"_s, K::Class, {}}}
        << VStringList{u"VyrBrisk"_s, u"bad"_s, u"onCompleted"_s};
    VTest::newRow("qualifiedTypeCompletionWithQualifier")
        << testFile("completions/briskcontrols_and_brisktemplates/qualifiedTypesCompletion.zel") << 9 << 7 << ExpectedList{{u"Button"_s, K::Constructor, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"onCompleted"_s, u"T.Button"_s};
    VTest::newRow("qualifiedTypeCompletionWithQualifier2")
        << testFile("completions/briskcontrols_and_brisktemplates/qualifiedTypesCompletion.zel") << 10 << 21 << ExpectedList{{u"Button"_s, K::Class, {}}}
        << VStringList{u"VyrBrisk"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"onCompleted"_s, u"T.Button"_s};
    VTest::newRow("parenthesizedExpression")
        << testFile("completions/parenthesizedExpression.zel") << 8 << 10 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{u"VyrBrisk"_s, u"Rectangle"_s, forSnippet};
    VTest::newRow("behindParenthesizedExpression")
        << testFile("completions/parenthesizedExpression.zel") << 8 << 16 << ExpectedList()
        << VStringList{u"VyrBrisk"_s, u"Component"_s, u"Rectangle"_s, forSnippet, u"x"_s};
    VTest::newRow("assumeBoundComponentsIdFromParent")
        << testFile("completions/boundComponents.zel") << 14 << 33 << ExpectedList{{u"rootId"_s, K::Value, {}}}
        << VStringList{u"inRoot"_s};
    VTest::newRow("assumeBoundComponentsPropertyFromParent")
        << testFile("completions/boundComponents.zel") << 14 << 40 << ExpectedList{{u"inRoot"_s, K::Property, {}}}
        << VStringList{u"root"_s};
    VTest::newRow("insideTemplateLiteralExpression")
        << testFile("completions/templateLiterals.zel") << 9 << 27 << ExpectedList{{u"helloProperty"_s, K::Property, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideTemplateLiteralString")
        << testFile("completions/templateLiterals.zel") << 9 << 40 << ExpectedList()
        << VStringList{forSnippet};
    VTest::newRow("insideTaggedLiteralExpression")
        << testFile("completions/templateLiterals.zel") << 10 << 27 << ExpectedList{{u"helloProperty"_s, K::Property, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideTaggedLiteralString")
        << testFile("completions/templateLiterals.zel") << 10 << 40 << ExpectedList()
        << VStringList{forSnippet};
    VTest::newRow("insideRegularExpression")
        << testFile("completions/regularExpressions.zel") << 5 << 20 << ExpectedList()
        << VStringList();
    VTest::newRow("insideRegularExpressionFlag")
        << testFile("completions/regularExpressions.zel") << 5 << 25 << ExpectedList()
        << VStringList();
    VTest::newRow("insideNewMemberExpression")
        << testFile("completions/newExpressions.zel") << 5 << 13 << ExpectedList{{u"f"_s, K::Method, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideNewMemberExpressionArgument")
        << testFile("completions/newExpressions.zel") << 5 << 15 << ExpectedList{{u"f"_s, K::Method, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideNewExpression")
        << testFile("completions/newExpressions.zel") << 6 << 13 << ExpectedList{{u"f"_s, K::Method, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideSuperLiteral")
        << testFile("completions/superLiteral.zel") << 5 << 11 << ExpectedList()
        << VStringList{forSnippet, u"f"_s};
    VTest::newRow("insideSuperParameter")
        << testFile("completions/superLiteral.zel") << 5 << 15 << ExpectedList{{u"f"_s, K::Method, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideSuperField")
        << testFile("completions/superLiteral.zel") << 6 << 15 << ExpectedList()
        << VStringList{forSnippet, u"f"_s};
    VTest::newRow("insideSuperParameter2")
        << testFile("completions/superLiteral.zel") << 6 << 17 << ExpectedList{{u"f"_s, K::Method, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideThisExpression")
        << testFile("completions/thisExpression.zel") << 5 << 10 << ExpectedList()
        << VStringList{forSnippet, u"f"_s};
    VTest::newRow("insideThisField")
        << testFile("completions/thisExpression.zel") << 5 << 14 << ExpectedList()
        << VStringList{forSnippet, u"f"_s};
    VTest::newRow("unexistingSignalParameter")
        << testFile("completions/parameterTypeFromBinding.zel") << 8 << 46 << ExpectedList()
        << VStringList();
    VTest::newRow("signalParameter")
        << testFile("completions/parameterTypeFromBinding.zel") << 11 << 59 << ExpectedList{{u"helloData"_s, K::Property, {}}}
        << VStringList();
    VTest::newRow("signalParameter2")
        << testFile("completions/parameterTypeFromBinding.zel") << 11 << 38 << ExpectedList{{u"console"_s, K::Property, {}}}
        << VStringList();
    VTest::newRow("fakePropertyChangedSignal")
        << testFile("completions/parameterTypeFromBinding.zel") << 14 << 64 << ExpectedList{{u"helloData"_s, K::Property, {}}}
        << VStringList();
    VTest::newRow("enumMemberFromRoot")
        << testFile("completions/Enumerations.zel") << 12 << 52 << ExpectedList{{u"World"_s, K::EnumMember, {}}}
        << VStringList();
    VTest::newRow("enumMemberInRoot")
        << testFile("completions/Enumerations.zel") << 18 << 40 << ExpectedList{{u"World"_s, K::EnumMember, {}}}
        << VStringList();
    VTest::newRow("enumFromRoot")
        << testFile("completions/Enumerations.zel") << 12 << 46 << ExpectedList{{u"World"_s, K::EnumMember, {}}, {u"Hello"_s, K::Enum, {}}}
        << VStringList();
    VTest::newRow("enumInRoot")
        << testFile("completions/Enumerations.zel") << 18 << 34 << ExpectedList{{u"World"_s, K::EnumMember, {}}, {u"Hello"_s, K::Enum, {}}}
        << VStringList();
    VTest::newRow("viaResourceFile")
        << testFile("AdminDialogFromSource.zel") << 4 << 33 << ExpectedList{{u"LabelTitle"_s, K::Constructor, {}}}
        << VStringList();
    VTest::newRow("Vyr.Point")
        << testFile("completions/VyrPoint.zel") << 5 << 34 << ExpectedList{{u"y"_s, K::Property, {}}}
        << VStringList{u"f"_s, forSnippet};
    VTest::newRow("insideComment1")
        << testFile("completions/Comments.zel") << 4 << 9 << ExpectedList()
        << VStringList{u"f"_s, forSnippet};
    VTest::newRow("insideComment2")
        << testFile("completions/Comments.zel") << 6 << 9 << ExpectedList()
        << VStringList{u"x"_s, u"Item"_s, forSnippet};
    VTest::newRow("attachedSignalHandler")
        << testFile("completions/attachedSignalHandler.zel") << 5 << 9 << ExpectedList{{u"event"_s, K::Variable, {}}}
        << VStringList();
    // clang-format on
}
