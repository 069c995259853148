// The script elements built for functions written in script code: function
// expressions, arrows, handlers, nested declarations and generators, with
// their parameters, bodies, scopes and keyword locations.

#include "testdomitem.h"

#include "zeldom/vzeldomfilelocations.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/test/vtest.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <string>

namespace VZelJS {
namespace Dom {

namespace {

// The root object of lambdas.zel, reached from its file.
DomItem lambdasRootObject(const VString &baseDir, const VStringList &importDirs)
{
    return TestDomItem::rootZelObjectFromFile(baseDir + u"/lambdas.zel", importDirs)
        .fileObject(GoTo::Strict)
        .field(u"components")
        .key(VString())
        .index(0)
        .field(u"objects")
        .index(0);
}

DomItem methodStatements(const DomItem &rootObject, VStringView method)
{
    return rootObject.field(u"methods")
        .key(method)
        .index(0)
        .field(u"body")
        .field(u"scriptElement")
        .field(u"statements");
}

DomItem firstDeclarator(const DomItem &statement)
{
    return statement.field(u"declarations").index(0).field(u"initializer");
}

VString functionName(const DomItem &function)
{
    return function.field(u"name").value().toString();
}

vint64 parameterCount(const DomItem &function)
{
    return function.field(u"parameters").indexes();
}

VString parameterName(const DomItem &function, int i)
{
    return function.field(u"parameters").index(i).field(u"identifier").value().toString();
}

bool scopeSees(const VDeferredSharedPointer<const VZelJSScope> &scope, const char16_t *name)
{
    return scope->jsIdentifier(VString(name)).has_value();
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
        methodStatements(lambdasRootObject(baseDir, importDirs), u"method").index(1));
    VVERIFY(lambda);
    VCOMPARE(lambda.internalKind(), DomType::ScriptFunctionExpression);
    VCOMPARE(functionName(lambda), VString(u"myLambda"));
    VCOMPARE(parameterCount(lambda), 2);
    VCOMPARE(parameterName(lambda, 0), VString(u"a"));
    VCOMPARE(parameterName(lambda, 1), VString(u"b"));
    const VDeferredSharedPointer<const VZelJSScope> scope = lambda.semanticScope();
    VVERIFY(scope);
    VVERIFY(scopeSees(scope, u"b"));
    checkFunctionKeyword(lambda);
    VCOMPARE(lambda.field(u"body").internalKind(), DomType::ScriptBlockStatement);
}

void TestDomItem::arrow()
{
    // let myArrow = (v, w) => { return v + w }: named after its variable.
    const DomItem arrowFunction = firstDeclarator(
        methodStatements(lambdasRootObject(baseDir, importDirs), u"method").index(2));
    VVERIFY(arrowFunction);
    VCOMPARE(arrowFunction.internalKind(), DomType::ScriptFunctionExpression);
    VCOMPARE(functionName(arrowFunction), VString(u"myArrow"));
    VCOMPARE(parameterCount(arrowFunction), 2);
    VCOMPARE(parameterName(arrowFunction, 0), VString(u"v"));
    VCOMPARE(parameterName(arrowFunction, 1), VString(u"w"));
    const VDeferredSharedPointer<const VZelJSScope> scope = arrowFunction.semanticScope();
    VVERIFY(scope);
    VVERIFY(scopeSees(scope, u"w"));
    const DomItem body = arrowFunction.field(u"body");
    VCOMPARE(body.internalKind(), DomType::ScriptBlockStatement);
    VCOMPARE(body.field(u"statements").indexes(), 1);
    VCOMPARE(body.field(u"statements").index(0).internalKind(), DomType::ScriptReturnStatement);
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
    VVERIFY(lambda);
    VCOMPARE(lambda.internalKind(), DomType::ScriptFunctionExpression);
    VCOMPARE(functionName(lambda), VString());
    VCOMPARE(parameterCount(lambda), 3);
    VCOMPARE(parameterName(lambda, 0), VString(u"x"));
    VCOMPARE(parameterName(lambda, 2), VString(u"z"));
    const VDeferredSharedPointer<const VZelJSScope> scope = lambda.semanticScope();
    VVERIFY(scope);
    VVERIFY(scopeSees(scope, u"z"));
    checkFunctionKeyword(lambda);
    VCOMPARE(lambda.field(u"body").internalKind(), DomType::ScriptBlockStatement);
}

void TestDomItem::nestedFunction()
{
    // A declaration statement gives the same kind as a function expression.
    const DomItem nested =
        methodStatements(lambdasRootObject(baseDir, importDirs), u"testNestedFunctions").index(0);
    VVERIFY(nested);
    VCOMPARE(nested.internalKind(), DomType::ScriptFunctionExpression);
    VCOMPARE(functionName(nested), VString(u"nested"));
    VCOMPARE(parameterCount(nested), 3);
    VCOMPARE(parameterName(nested, 0), VString(u"tic"));
    VCOMPARE(parameterName(nested, 2), VString(u"toe"));
    VCOMPARE(nested.field(u"body").internalKind(), DomType::ScriptBlockStatement);
    const VDeferredSharedPointer<const VZelJSScope> scope = nested.semanticScope();
    VVERIFY(scope);
    VVERIFY(scopeSees(scope, u"toe"));
    checkFunctionKeyword(nested);
}

void TestDomItem::generatorDeclaration()
{
    // function* myGeneratorDeclaration(a, b) { yield 5; ... }
    const DomItem generator =
        methodStatements(lambdasRootObject(baseDir, importDirs), u"generators").index(0);
    VVERIFY(generator);
    VCOMPARE(generator.internalKind(), DomType::ScriptFunctionExpression);
    VCOMPARE(functionName(generator), VString(u"myGeneratorDeclaration"));
    VCOMPARE(parameterCount(generator), 2);
    VCOMPARE(parameterName(generator, 0), VString(u"a"));
    VCOMPARE(parameterName(generator, 1), VString(u"b"));
    const DomItem body = generator.field(u"body");
    VCOMPARE(body.internalKind(), DomType::ScriptBlockStatement);
    const VDeferredSharedPointer<const VZelJSScope> scope = generator.semanticScope();
    VVERIFY(scope);
    VVERIFY(scopeSees(scope, u"b"));
    // A yield statement is the yield element itself.
    const DomItem yieldExpression = body.field(u"statements").index(0);
    VCOMPARE(yieldExpression.internalKind(), DomType::ScriptYieldExpression);
    VCOMPARE(yieldExpression.field(u"expression").value().toInteger(), 5);
}

void TestDomItem::generatorExpression()
{
    // let myGenerator = function*(tic, tac, toe) { ... }
    const DomItem generator = firstDeclarator(
        methodStatements(lambdasRootObject(baseDir, importDirs), u"generators").index(1));
    VVERIFY(generator);
    VCOMPARE(generator.internalKind(), DomType::ScriptFunctionExpression);
    VCOMPARE(functionName(generator), VString(u"myGenerator"));
    VCOMPARE(parameterCount(generator), 3);
    VCOMPARE(parameterName(generator, 0), VString(u"tic"));
    VCOMPARE(parameterName(generator, 2), VString(u"toe"));
    VCOMPARE(generator.field(u"body").internalKind(), DomType::ScriptBlockStatement);
    const VDeferredSharedPointer<const VZelJSScope> scope = generator.semanticScope();
    VVERIFY(scope);
    VVERIFY(scopeSees(scope, u"toe"));
}

void TestDomItem::generatorDeclarationInZelObject()
{
    const DomItem statements =
        methodStatements(lambdasRootObject(baseDir, importDirs), u"generatorInZelObject");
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
        methodStatements(lambdasRootObject(baseDir, importDirs), u"traditionalLambda").index(0));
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
