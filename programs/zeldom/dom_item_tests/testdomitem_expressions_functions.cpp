// The script elements built for functions written in script code: function
// expressions, arrows, handlers, nested declarations and generators, with
// their parameters, bodies, scopes and keyword locations.

#include "testdomitem.h"

#include "zeldom/vzeldomfilelocations.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/test/vtest.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <initializer_list>
#include <string>

namespace VZelJS {
namespace Dom {

namespace {

// The root object of lambdas.zel, reached from its file.
DomItem lambdasRootObject(const VString &baseDir, const VStringList &importDirs)
{
    return rootObjectOfFile(
        TestDomItem::rootZelObjectFromFile(baseDir + u"/lambdas.zel", importDirs)
            .fileObject(GoTo::Strict));
}

DomItem firstDeclarator(const DomItem &statement)
{
    return statement.field(u"declarations").index(0).field(u"initializer");
}

struct NamedParameter
{
    int index;
    const char16_t *name;
};

// A function element with its name, its parameter count, the names of the
// parameters listed, a block body, and a scope that knows the last listed
// parameter. Stops at the first failed check (the caller asks
// VTest::currentTestFailed()).
void checkFunction(const DomItem &function, const char16_t *name, vint64 parameterCount,
                   std::initializer_list<NamedParameter> parameters)
{
    VVERIFY(function);
    VCOMPARE(function.internalKind(), DomType::ScriptFunctionExpression);
    VCOMPARE(function.field(u"name").value().toString(), VString(name));
    const DomItem parameterList = function.field(u"parameters");
    VCOMPARE(parameterList.indexes(), parameterCount);
    for (const NamedParameter &parameter : parameters) {
        VCOMPARE(parameterList.index(parameter.index).field(u"identifier").value().toString(),
                 VString(parameter.name));
    }
    VCOMPARE(function.field(u"body").internalKind(), DomType::ScriptBlockStatement);
    // The scope is the function's own, not its body's.
    const VDeferredSharedPointer<const VZelJSScope> scope = function.semanticScope();
    VVERIFY(scope);
    VVERIFY(scope->jsIdentifier(VString((parameters.end() - 1)->name)));
}

} // namespace

void TestDomItem::checkFunctionKeyword(const DomItem &item) const
{
    const FileLocations::Tree tree = FileLocations::treeOf(item);
    VVERIFY(tree);
    const auto fileLocationRegions = tree->info().regions;
    VVERIFY(fileLocationRegions.contains(FileLocationRegion::FunctionKeywordRegion));
    VCOMPARE(fileLocationRegions[FileLocationRegion::FunctionKeywordRegion].length,
             std::char_traits<char>::length("function"));
}

void TestDomItem::lambdas()
{
    // let myLambda = function myLambda(a, b) { ... }
    const DomItem lambda = firstDeclarator(
        methodBodyStatements(lambdasRootObject(baseDir, importDirs), u"method").index(1));
    checkFunction(lambda, u"myLambda", 2, {{0, u"a"}, {1, u"b"}});
    if (VTest::currentTestFailed())
        return;
    checkFunctionKeyword(lambda);
}

void TestDomItem::arrow()
{
    // let myArrow = (v, w) => { return v + w }: named after its variable.
    const DomItem arrowFunction = firstDeclarator(
        methodBodyStatements(lambdasRootObject(baseDir, importDirs), u"method").index(2));
    checkFunction(arrowFunction, u"myArrow", 2, {{0, u"v"}, {1, u"w"}});
    if (VTest::currentTestFailed())
        return;
    const DomItem statements = arrowFunction.field(u"body").field(u"statements");
    VCOMPARE(statements.indexes(), 1);
    VCOMPARE(statements.index(0).internalKind(), DomType::ScriptReturnStatement);
}

void TestDomItem::lamdbaInBinding()
{
    // onHelloSignal: function(x, y, z) { ... }: the handler's name is not
    // the function's.
    const DomItem lambda = lambdasRootObject(baseDir, importDirs)
                               .field(u"bindings")
                               .key(u"onHelloSignal")
                               .index(0)
                               .field(u"value")
                               .field(u"scriptElement");
    checkFunction(lambda, u"", 3, {{0, u"x"}, {2, u"z"}});
    if (VTest::currentTestFailed())
        return;
    checkFunctionKeyword(lambda);
}

void TestDomItem::nestedFunction()
{
    // A declaration statement gives the same kind as a function expression.
    const DomItem nested =
        methodBodyStatements(lambdasRootObject(baseDir, importDirs), u"testNestedFunctions")
            .index(0);
    checkFunction(nested, u"nested", 3, {{0, u"tic"}, {2, u"toe"}});
    if (VTest::currentTestFailed())
        return;
    checkFunctionKeyword(nested);
}

void TestDomItem::generatorDeclaration()
{
    // function* myGeneratorDeclaration(a, b) { yield 5; ... }
    const DomItem generator =
        methodBodyStatements(lambdasRootObject(baseDir, importDirs), u"generators").index(0);
    checkFunction(generator, u"myGeneratorDeclaration", 2, {{0, u"a"}, {1, u"b"}});
    if (VTest::currentTestFailed())
        return;
    // A yield statement is the yield element itself.
    const DomItem yieldExpression = generator.field(u"body").field(u"statements").index(0);
    VCOMPARE(yieldExpression.internalKind(), DomType::ScriptYieldExpression);
    VCOMPARE(yieldExpression.field(u"expression").value().toInteger(), 5);
}

void TestDomItem::generatorExpression()
{
    // let myGenerator = function*(tic, tac, toe) { ... }
    const DomItem generator = firstDeclarator(
        methodBodyStatements(lambdasRootObject(baseDir, importDirs), u"generators").index(1));
    checkFunction(generator, u"myGenerator", 3, {{0, u"tic"}, {2, u"toe"}});
}

void TestDomItem::generatorDeclarationInZelObject()
{
    const DomItem statements =
        methodBodyStatements(lambdasRootObject(baseDir, importDirs), u"generatorInZelObject");
    const DomItem nested = statements.index(0);
    VVERIFY(nested);
    VCOMPARE(nested.internalKind(), DomType::ScriptFunctionExpression);
    const DomItem nested2 = statements.index(1);
    VVERIFY(nested2);
    VCOMPARE(nested2.internalKind(), DomType::ScriptFunctionExpression);
    // yield and yield* have one kind.
    const DomItem yield = statements.index(2);
    VVERIFY(yield);
    VCOMPARE(yield.internalKind(), DomType::ScriptYieldExpression);
    const DomItem yieldStar = statements.index(3);
    VVERIFY(yieldStar);
    VCOMPARE(yieldStar.internalKind(), DomType::ScriptYieldExpression);
}

void TestDomItem::traditionalLambda()
{
    // let lambda = (function(a) { ... }): the parentheses stay.
    const DomItem initializer = firstDeclarator(
        methodBodyStatements(lambdasRootObject(baseDir, importDirs), u"traditionalLambda")
            .index(0));
    VVERIFY(initializer);
    VCOMPARE(initializer.internalKind(), DomType::ScriptParenthesizedExpression);
    const DomItem lambda = initializer.field(u"expression");
    VVERIFY(lambda);
    VCOMPARE(lambda.internalKind(), DomType::ScriptFunctionExpression);
}

void TestDomItem::doNotCrashOnNestedFunction()
{
    // A function declared in the block of a handler.
    const DomItem lambda = lambdasRootObject(baseDir, importDirs)
                               .field(u"bindings")
                               .key(u"Component.onCompleted")
                               .index(0)
                               .field(u"value")
                               .field(u"scriptElement")
                               .field(u"statements")
                               .index(0);
    VVERIFY(lambda);
    VCOMPARE(lambda.internalKind(), DomType::ScriptFunctionExpression);
}

} // namespace Dom
} // namespace VZelJS
