// Completion rows in JavaScript expressions, members after a dot, qualified
// control types and special documents: comments, a type reached through a
// resource file, a point made through the global object.

#include "zells_utils_tests.h"

#include "vyr/test/vtest.h"

using namespace Vyr::Literals;

// Adds one named row per cursor position. Each row streams a document, a line, a character, the
// completions that must be offered and the labels that must not be, in that order. Line and
// character are both plain integers, so swapping them still compiles and silently moves the
// cursor. The expected list is a sample of the answer, which is why a separate list of unwanted
// labels is needed. Positions are fixed numbers, so adding or removing text above or before one in
// its document means changing the row too.
void zells_utils_tests::addExpressionCompletionRows()
{
    using K = CompletionItemKind;
    using ExpectedList = ExpectedCompletions;
    // These labels serve in the lists of unwanted completions. They must match the offered label
    // character for character: a misspelt unwanted label is simply absent from the answer, and its
    // row then passes without checking anything.
    const VString propSnippet = u"property type name: value;"_s;
    const VString letSnippet = u"let variable = value;"_s;
    const VString forSnippet = u"for (initializer; condition; increment) { statements... }"_s;
    // Documents used by two or more rows are resolved once here; a document with a single row is
    // resolved inside that row.
    const VString conditionalExpression = testFile("completions/conditionalExpression.zel");
    const VString unaryExpression = testFile("completions/unaryExpression.zel");
    const VString attachedAndGroupedProperty =
        testFile("completions/attachedAndGroupedProperty.zel");
    const VString afterDots = testFile("completions/afterDots.zel");
    const VString qualifiedTypesCompletion =
        testFile("completions/briskcontrols_and_brisktemplates/qualifiedTypesCompletion.zel");
    const VString parenthesizedExpression = testFile("completions/parenthesizedExpression.zel");
    const VString boundComponents = testFile("completions/boundComponents.zel");
    const VString templateLiterals = testFile("completions/templateLiterals.zel");
    const VString regularExpressions = testFile("completions/regularExpressions.zel");
    const VString newExpressions = testFile("completions/newExpressions.zel");
    const VString superLiteral = testFile("completions/superLiteral.zel");
    const VString thisExpression = testFile("completions/thisExpression.zel");
    const VString parameterTypeFromBinding = testFile("completions/parameterTypeFromBinding.zel");
    const VString enumerations = testFile("completions/Enumerations.zel");
    const VString comments = testFile("completions/Comments.zel");

    // clang-format off
    VTest::newRow("commaExpression")
        << testFile("completions/commaExpression.zel") << 5 << 18 << ExpectedList{{u"a"_s, K::Variable, {}}, {u"b"_s, K::Variable, {}}, {u"c"_s, K::Variable, {}}}
        << VStringList{propSnippet};
    VTest::newRow("conditionalExpressionConsequence")
        << conditionalExpression << 5 << 17 << ExpectedList{{u"a"_s, K::Variable, {}}, {u"b"_s, K::Variable, {}}, {u"c"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("conditionalExpressionAlternative")
        << conditionalExpression << 5 << 30 << ExpectedList{{u"a"_s, K::Variable, {}}, {u"b"_s, K::Variable, {}}, {u"c"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    // The unary rows walk down one document, an operator per line. The characters fit an indent of
    // eight with columns counted from 1: the operand of a one-character operator is at 10, of
    // typeof and delete at 16 (8 + 6 + 1 + 1), and of void at 14.
    VTest::newRow("unaryMinus")
        << unaryExpression << 5 << 10 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("unaryPlus")
        << unaryExpression << 6 << 10 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("unaryTilde")
        << unaryExpression << 7 << 10 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("unaryNot")
        << unaryExpression << 8 << 10 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("typeof")
        << unaryExpression << 9 << 16 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("delete")
        << unaryExpression << 10 << 16 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("void")
        << unaryExpression << 11 << 14 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    // In the postfix forms the operand comes first, hence character 9; in the prefix forms below,
    // two operator characters push it to 11.
    VTest::newRow("postDecrement")
        << unaryExpression << 12 << 9 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("postIncrement")
        << unaryExpression << 13 << 9 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("preDecrement")
        << unaryExpression << 14 << 11 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    VTest::newRow("preIncrement")
        << unaryExpression << 15 << 11 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{propSnippet, letSnippet};
    // At this position the attached signal is wanted under its handler name, onCompleted. Type
    // names are unwanted because the dot has already chosen the object whose members count.
    VTest::newRow("attachedPropertyAfterDot")
        << attachedAndGroupedProperty << 8 << 15 << ExpectedList{{u"onCompleted"_s, K::Method, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"x"_s};
    // Here the same signal goes by its plain name, completed, not by the handler name of the row
    // above. The names progress, status and createObject must stay out as well.
    VTest::newRow("attachedPropertyAfterDot2")
        << attachedAndGroupedProperty << 13 << 34 << ExpectedList{{u"completed"_s, K::Method, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"progress"_s, u"status"_s, u"createObject"_s, u"x"_s};
    // Same document as the two attached rows, but the name before the dot is a grouped property.
    // Its member family is wanted, and the attached handler onCompleted must not leak in.
    VTest::newRow("groupedPropertyAfterDot")
        << attachedAndGroupedProperty << 10 << 14 << ExpectedList{{u"family"_s, K::Property, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"onCompleted"_s};
    // Nothing has been typed after the dot yet, so the completion must come from the part before
    // it alone. The grouped counterpart is groupedPropertyAfterDotMissingRHS.
    VTest::newRow("attachedPropertyAfterDotMissingRHS")
        << testFile("completions/attachedPropertyMissingRHS.zel") << 7 << 16 << ExpectedList{{u"onCompleted"_s, K::Method, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s};
    // One position must offer members of different kinds together: signals and a method as Method,
    // and Asynchronous as an enum member. Checking the kind along with the label keeps them apart.
    VTest::newRow("VYRBUG-127586")
        << testFile("completions/attachedPropertyVYRBUG127586.zel") << 4 << 31 << ExpectedList{{u"completed"_s, K::Method, {}}, {u"destruction"_s, K::Method, {}}, {u"Asynchronous"_s, K::EnumMember, {}}, {u"loadFromModule"_s, K::Method, {}}}
        << VStringList{u"ItemClipsChildrenToState"_s, u"Top"_s, u"parent"_s};
    VTest::newRow("groupedPropertyAfterDotMissingRHS")
        << testFile("completions/groupedPropertyMissingRHS.zel") << 7 << 11 << ExpectedList{{u"family"_s, K::Property, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"onCompleted"_s};
    // In these three rows the unfinished member access is followed by more code: a default
    // binding, a binding, then a for statement. That code must not be taken for the missing
    // member, so good is wanted and bad is not.
    VTest::newRow("dotFollowedByDefaultBinding")
        << afterDots << 11 << 31 << ExpectedList{{u"good"_s, K::Property, {}}}
        << VStringList{u"bad"_s, u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"onCompleted"_s};
    VTest::newRow("dotFollowedByBinding")
        << afterDots << 13 << 32 << ExpectedList{{u"good"_s, K::Property, {}}}
        << VStringList{u"bad"_s, u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"onCompleted"_s};
    // The for snippet is unwanted although a statement follows, since the cursor still belongs to
    // the member access.
    VTest::newRow("dotFollowedByForStatement")
        << afterDots << 16 << 16 << ExpectedList{{u"good"_s, K::Property, {}}}
        << VStringList{u"bad"_s, u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"onCompleted"_s, forSnippet};
    VTest::newRow("qualifiedTypeCompletionWithoutQualifier")
        << qualifiedTypesCompletion << 9 << 5 << ExpectedList{{u"T.Button"_s, K::Constructor, {}}, {u"Button"_s, K::Constructor, {}}, {u"Rectangle"_s, K::Constructor, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"bad"_s, u"onCompleted"_s};
    VTest::newRow("qualifiedTypeCompletionWithoutQualifier2")
        << qualifiedTypesCompletion << 10 << 19 << ExpectedList{{u"T.Button"_s, K::Class, {}}, {u"Button"_s, K::Class, {}}, {u"Rectangle"_s, K::Class, {}}}
        << VStringList{u"VyrBrisk"_s, u"bad"_s, u"onCompleted"_s};
    // Once "T." is typed the label must be the bare Button. Offering T.Button here would repeat
    // the qualifier, and Rectangle is not reached through it.
    VTest::newRow("qualifiedTypeCompletionWithQualifier")
        << qualifiedTypesCompletion << 9 << 7 << ExpectedList{{u"Button"_s, K::Constructor, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"onCompleted"_s, u"T.Button"_s};
    VTest::newRow("qualifiedTypeCompletionWithQualifier2")
        << qualifiedTypesCompletion << 10 << 21 << ExpectedList{{u"Button"_s, K::Class, {}}}
        << VStringList{u"VyrBrisk"_s, u"Component"_s, u"Rectangle"_s, u"bad"_s, u"onCompleted"_s, u"T.Button"_s};
    VTest::newRow("parenthesizedExpression")
        << parenthesizedExpression << 8 << 10 << ExpectedList{{u"x"_s, K::Variable, {}}}
        << VStringList{u"VyrBrisk"_s, u"Rectangle"_s, forSnippet};
    // Past the parenthesized expression no new operand can start, so x, wanted at character 10, is
    // unwanted at 16.
    VTest::newRow("behindParenthesizedExpression")
        << parenthesizedExpression << 8 << 16 << ExpectedList()
        << VStringList{u"VyrBrisk"_s, u"Component"_s, u"Rectangle"_s, forSnippet, u"x"_s};
    // The id is wanted at character 33 with kind Value. The next row is seven characters further,
    // the length of "rootId.", and wants the property of that object instead.
    VTest::newRow("assumeBoundComponentsIdFromParent")
        << boundComponents << 14 << 33 << ExpectedList{{u"rootId"_s, K::Value, {}}}
        << VStringList{u"inRoot"_s};
    VTest::newRow("assumeBoundComponentsPropertyFromParent")
        << boundComponents << 14 << 40 << ExpectedList{{u"inRoot"_s, K::Property, {}}}
        << VStringList{u"root"_s};
    // Inside the embedded expression names are completed as usual; at character 40, in the string
    // part of the same literal, nothing is expected. The tagged rows repeat both columns one line
    // lower.
    VTest::newRow("insideTemplateLiteralExpression")
        << templateLiterals << 9 << 27 << ExpectedList{{u"helloProperty"_s, K::Property, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideTemplateLiteralString")
        << templateLiterals << 9 << 40 << ExpectedList()
        << VStringList{forSnippet};
    VTest::newRow("insideTaggedLiteralExpression")
        << templateLiterals << 10 << 27 << ExpectedList{{u"helloProperty"_s, K::Property, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideTaggedLiteralString")
        << templateLiterals << 10 << 40 << ExpectedList()
        << VStringList{forSnippet};
    // Both lists are empty for the two regular expression rows, so they name no label either way.
    VTest::newRow("insideRegularExpression")
        << regularExpressions << 5 << 20 << ExpectedList()
        << VStringList();
    VTest::newRow("insideRegularExpressionFlag")
        << regularExpressions << 5 << 25 << ExpectedList()
        << VStringList();
    // The function f is wanted both as the operand of new, at 13, and as an argument, at 15; one
    // character for f and one for the parenthesis lie between.
    VTest::newRow("insideNewMemberExpression")
        << newExpressions << 5 << 13 << ExpectedList{{u"f"_s, K::Method, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideNewMemberExpressionArgument")
        << newExpressions << 5 << 15 << ExpectedList{{u"f"_s, K::Method, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideNewExpression")
        << newExpressions << 6 << 13 << ExpectedList{{u"f"_s, K::Method, {}}}
        << VStringList{forSnippet};
    // On the word super itself and on a field after it, a function in scope such as f is not a
    // candidate. Inside the argument list ordinary expression completion applies again, so f moves
    // from the unwanted to the expected list.
    VTest::newRow("insideSuperLiteral")
        << superLiteral << 5 << 11 << ExpectedList()
        << VStringList{forSnippet, u"f"_s};
    VTest::newRow("insideSuperParameter")
        << superLiteral << 5 << 15 << ExpectedList{{u"f"_s, K::Method, {}}}
        << VStringList{forSnippet};
    VTest::newRow("insideSuperField")
        << superLiteral << 6 << 15 << ExpectedList()
        << VStringList{forSnippet, u"f"_s};
    VTest::newRow("insideSuperParameter2")
        << superLiteral << 6 << 17 << ExpectedList{{u"f"_s, K::Method, {}}}
        << VStringList{forSnippet};
    // Neither the word this nor the member after its dot may bring in f, which is a name from the
    // scope and not a member.
    VTest::newRow("insideThisExpression")
        << thisExpression << 5 << 10 << ExpectedList()
        << VStringList{forSnippet, u"f"_s};
    VTest::newRow("insideThisField")
        << thisExpression << 5 << 14 << ExpectedList()
        << VStringList{forSnippet, u"f"_s};
    VTest::newRow("unexistingSignalParameter")
        << parameterTypeFromBinding << 8 << 46 << ExpectedList()
        << VStringList();
    // The parameter of a handler takes its type from the signal it is bound to, so its member
    // helloData can be found. The row above uses a signal that does not exist and therefore
    // expects nothing.
    VTest::newRow("signalParameter")
        << parameterTypeFromBinding << 11 << 59 << ExpectedList{{u"helloData"_s, K::Property, {}}}
        << VStringList();
    VTest::newRow("signalParameter2")
        << parameterTypeFromBinding << 11 << 38 << ExpectedList{{u"console"_s, K::Property, {}}}
        << VStringList();
    // Same expectation as signalParameter, for a handler of a property change.
    VTest::newRow("fakePropertyChangedSignal")
        << parameterTypeFromBinding << 14 << 64 << ExpectedList{{u"helloData"_s, K::Property, {}}}
        << VStringList();
    // Character 52 lies six past the 46 of enumFromRoot, the length of "Hello.", so only the enum
    // member is named here. The pair inside the root differs by the same six: 34 and 40.
    VTest::newRow("enumMemberFromRoot")
        << enumerations << 12 << 52 << ExpectedList{{u"World"_s, K::EnumMember, {}}}
        << VStringList();
    VTest::newRow("enumMemberInRoot")
        << enumerations << 18 << 40 << ExpectedList{{u"World"_s, K::EnumMember, {}}}
        << VStringList();
    // Before the enum name is typed, both the enum and its member are wanted, since the member can
    // also be reached without naming the enum.
    VTest::newRow("enumFromRoot")
        << enumerations << 12 << 46 << ExpectedList{{u"World"_s, K::EnumMember, {}}, {u"Hello"_s, K::Enum, {}}}
        << VStringList();
    VTest::newRow("enumInRoot")
        << enumerations << 18 << 34 << ExpectedList{{u"World"_s, K::EnumMember, {}}, {u"Hello"_s, K::Enum, {}}}
        << VStringList();
    // The document lies outside the completions folder. LabelTitle has to be found through a
    // resource file, and with kind Constructor.
    VTest::newRow("viaResourceFile")
        << testFile("AdminDialogFromSource.zel") << 4 << 33 << ExpectedList{{u"LabelTitle"_s, K::Constructor, {}}}
        << VStringList();
    VTest::newRow("Vyr.Point")
        << testFile("completions/VyrPoint.zel") << 5 << 34 << ExpectedList{{u"y"_s, K::Property, {}}}
        << VStringList{u"f"_s, forSnippet};
    // Inside a comment neither names from the scope nor snippets may appear; the two rows cover
    // different comments of one document.
    VTest::newRow("insideComment1")
        << comments << 4 << 9 << ExpectedList()
        << VStringList{u"f"_s, forSnippet};
    VTest::newRow("insideComment2")
        << comments << 6 << 9 << ExpectedList()
        << VStringList{u"x"_s, u"Item"_s, forSnippet};
    // The handler's own parameter has to be visible, as a Variable, within its body.
    VTest::newRow("attachedSignalHandler")
        << testFile("completions/attachedSignalHandler.zel") << 5 << 9 << ExpectedList{{u"event"_s, K::Variable, {}}}
        << VStringList();
    // clang-format on
}
