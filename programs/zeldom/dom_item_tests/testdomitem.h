#pragma once

// The item model, the environment and universe, loading, imports, lazy
// population and navigation of the DOM, checked from the outside.
//
// initTestCase builds a fixture once: a universe "dummyUniverse", a
// single-threaded environment over it and a tree of mock objects registered
// in the environment as "testOwner". Slots that read documents build their own
// environments over the folder "../domdata/domitem", resolved against the
// working directory the program starts in.
//
// The slots are listed in the order the runner runs them; the slots of the
// script-element, file-location and comment tests go between them in the
// same meta block when they are written.

#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <memory>

namespace VZelJS {
namespace Dom {

// The statements of the body of the first method called `method` of an object.
DomItem methodBodyStatements(const DomItem &zelObject, VStringView method);

// A document's root object (the first object of its main component), reached
// from the document's file.
DomItem rootObjectOfFile(const DomItem &fileObject);

// The statements of the body of method f of a document's root object,
// reached from the document's file.
DomItem statementsOfF(const DomItem &fileObject);

class DomUniverse;
class DomEnvironment;
class MockOwner;

class TestDomItem : public VObject
{
    V_OBJECT_NAMED(TestDomItem, VObject, "VZelJS::Dom::TestDomItem")

public:
    TestDomItem() = default;

    // An element and its node in the location tree of its document.
    struct DomItemWithLocation
    {
        DomItem item;
        FileLocations::Tree fileLocation;
    };

    // The document file item of path, loaded into a new single-threaded
    // environment on dirs that loads no dependencies and builds with semantic
    // analysis; the empty item when it did not load.
    static DomItem parse(const VString &path, const VStringList &dirs);
    // parse(path, dirs), then its root object (most likely).
    static DomItem rootZelObjectFromFile(const VString &path, const VStringList &dirs);
    // The location of length characters at a 1-based line and column of code;
    // LF, CR LF and a lone CR each end a line.
    static SourceLocation fromText(VStringView code, vuint32 line, vuint32 column, vuint32 length);

private:
    void initTestCase();
    void testList();
    void testMap();
    void testMultiMap();
    void testReference();
    void testRefCache();
    void testEnvUniverse();
    void testTOwner();
    void testSubObj();
    void testEquality();
    void testLoadNoDep();
    void testLoadDep();
    void testImports();
    void testDeepCopy();
    void testInMemory();
    // Checks the local resolution of the alias properties of zelObj and of
    // its child objects against their names.
    void checkAliases(const DomItem &zelObj);
    void testAliasResolve_data();
    void testAliasResolve();
    void inlineComponents();
    void inlineObject();
    void scopesInDom();
    // Script elements, file locations and comments of documents.
    void propertyBindings();
    void variableDeclarations();
    void ifStatements();
    void returnStatement();
    void forStatements();
    void nullStatements();
    void switchStatement();
    void iterationStatements();
    void bindingAttachedOrGroupedProperties();
    void enumDeclarations();
    void tryStatements();
    void fileLocations_data();
    void fileLocations();
    void mapsKeyedByFileLocationRegion();
    void fileLocationsDebugDump();
    void continueStatement();
    void breakStatement();
    void emptyMethodBody();
    void objectBindings();
    void fileLocationRegions_data();
    void fileLocationRegions();
    void doNotCrashAtAstComments();
    void commentLocations();
    void templateLiteralExpression_data();
    void templateLiteralExpression();
    void templateLiteralExpressionParts_data();
    void templateLiteralExpressionParts();
    void templateLiteralStringParts_data();
    void templateLiteralStringParts();
    void methodSignature_data();
    void methodSignature();
    void commentsFileLocations();
    void doNotCrashEcmaScriptClass();
    void plainJSDOM_data();
    void plainJSDOM();
    void goToFile();
    void goUp();
    void crashes_data();
    void crashes();
    void semanticAnalysis();
    void propertyDefinitionScopes();
    void loadFileTwice();
    void populateLazyFileBeforeCommitToBase();
    void populateLazyFileAfterCommitToBase();
    void vyrbug_124799();
    void visitTreeFilter();
    void doNotCrashOnMissingLogger();
    // Expressions: calls, patterns, operators, new, member access, script
    // expressions, functions, generators, regular expressions and template
    // literals.
    void deconstruction();
    void callExpressions();
    void commaExpression();
    void conditionalExpression();
    void unaryExpression_data();
    void unaryExpression();
    void newExpression();
    void newMemberExpression();
    // Checks that actual is a chain of dotted accesses naming the members
    // of expected, left to right; the chain's leftmost operand is left to
    // the caller.
    void fieldMemberExpressionHelper(const DomItem &actual, const VList<VString> &expected);
    void fieldMemberExpression();
    void thisExpression();
    void superLiteral();
    void metaProperty();
    void scriptExpression();
    void finalizeScriptExpressions();
    // Checks that the location node of a function element records its
    // keyword function.
    void checkFunctionKeyword(const DomItem &item) const;
    void lambdas();
    void arrow();
    void lamdbaInBinding();
    void nestedFunction();
    void generatorDeclaration();
    void generatorExpression();
    void generatorDeclarationInZelObject();
    void traditionalLambda();
    void doNotCrashOnNestedFunction();
    void regexpLiteral();
    void regexpLiteralWithFlag();
    void templateLiteral();
    void emptyTemplateLiteral();
    void multiLineTemplateLiteral();
    void taggedTemplateLiteral();
    // The whole text of the file (UTF-8); a file that does not open fails the
    // running test and gives the empty text.
    VString fileContent(const VString &path);
    void environmentSetLoadPaths();

    VString baseDir;
    VStringList importDirs;
    std::shared_ptr<DomUniverse> universePtr;
    std::shared_ptr<DomEnvironment> envPtr;
    DomItem env;
    std::shared_ptr<MockOwner> mockOwnerPtr;
    DomItem tOwner;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(testList)
    V_SLOT(testMap)
    V_SLOT(testMultiMap)
    V_SLOT(testReference)
    V_SLOT(testRefCache)
    V_SLOT(testEnvUniverse)
    V_SLOT(testTOwner)
    V_SLOT(testSubObj)
    V_SLOT(testEquality)
    V_SLOT(testLoadNoDep)
    V_SLOT(testLoadDep)
    V_SLOT(testImports)
    V_SLOT(testDeepCopy)
    V_SLOT(testInMemory)
    V_SLOT(checkAliases)
    V_SLOT(testAliasResolve_data)
    V_SLOT(testAliasResolve)
    V_SLOT(inlineComponents)
    V_SLOT(inlineObject)
    V_SLOT(scopesInDom)
    V_SLOT(propertyBindings)
    V_SLOT(variableDeclarations)
    V_SLOT(ifStatements)
    V_SLOT(returnStatement)
    V_SLOT(forStatements)
    V_SLOT(nullStatements)
    V_SLOT(switchStatement)
    V_SLOT(iterationStatements)
    V_SLOT(bindingAttachedOrGroupedProperties)
    V_SLOT(enumDeclarations)
    V_SLOT(tryStatements)
    V_SLOT(fileLocations_data)
    V_SLOT(fileLocations)
    V_SLOT(mapsKeyedByFileLocationRegion)
    V_SLOT(fileLocationsDebugDump)
    V_SLOT(continueStatement)
    V_SLOT(breakStatement)
    V_SLOT(emptyMethodBody)
    V_SLOT(objectBindings)
    V_SLOT(fileLocationRegions_data)
    V_SLOT(fileLocationRegions)
    V_SLOT(doNotCrashAtAstComments)
    V_SLOT(commentLocations)
    V_SLOT(templateLiteralExpression_data)
    V_SLOT(templateLiteralExpression)
    V_SLOT(templateLiteralExpressionParts_data)
    V_SLOT(templateLiteralExpressionParts)
    V_SLOT(templateLiteralStringParts_data)
    V_SLOT(templateLiteralStringParts)
    V_SLOT(methodSignature_data)
    V_SLOT(methodSignature)
    V_SLOT(commentsFileLocations)
    V_SLOT(doNotCrashEcmaScriptClass)
    V_SLOT(plainJSDOM_data)
    V_SLOT(plainJSDOM)
    V_SLOT(goToFile)
    V_SLOT(goUp)
    V_SLOT(crashes_data)
    V_SLOT(crashes)
    V_SLOT(semanticAnalysis)
    V_SLOT(propertyDefinitionScopes)
    V_SLOT(loadFileTwice)
    V_SLOT(populateLazyFileBeforeCommitToBase)
    V_SLOT(populateLazyFileAfterCommitToBase)
    V_SLOT(vyrbug_124799)
    V_SLOT(visitTreeFilter)
    V_SLOT(doNotCrashOnMissingLogger)
    V_SLOT(deconstruction)
    V_SLOT(callExpressions)
    V_SLOT(commaExpression)
    V_SLOT(conditionalExpression)
    V_SLOT(unaryExpression_data)
    V_SLOT(unaryExpression)
    V_SLOT(newExpression)
    V_SLOT(newMemberExpression)
    V_SLOT(fieldMemberExpression)
    V_SLOT(thisExpression)
    V_SLOT(superLiteral)
    V_SLOT(metaProperty)
    V_SLOT(scriptExpression)
    V_SLOT(finalizeScriptExpressions)
    V_SLOT(lambdas)
    V_SLOT(arrow)
    V_SLOT(lamdbaInBinding)
    V_SLOT(nestedFunction)
    V_SLOT(generatorDeclaration)
    V_SLOT(generatorExpression)
    V_SLOT(generatorDeclarationInZelObject)
    V_SLOT(traditionalLambda)
    V_SLOT(doNotCrashOnNestedFunction)
    V_SLOT(regexpLiteral)
    V_SLOT(regexpLiteralWithFlag)
    V_SLOT(templateLiteral)
    V_SLOT(emptyTemplateLiteral)
    V_SLOT(multiLineTemplateLiteral)
    V_SLOT(taggedTemplateLiteral)
    V_SLOT(fileContent)
    V_SLOT(environmentSetLoadPaths)
    V_META_END
};

} // namespace Dom
} // namespace VZelJS
