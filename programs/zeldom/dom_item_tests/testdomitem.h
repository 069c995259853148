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

#include "zeldom/vzeldomitem.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <memory>

namespace VZelJS {
namespace Dom {

// Why slots are skipped while the DOM lacks what they check.
namespace MissingInDom {
inline constexpr const char *semanticBuild =
    "a document loaded with semantic analysis is filled lazily on first use, and that fill is not "
    "there yet: it stays without components, semantic scopes or type resolver";
inline constexpr const char *importDependencies =
    "the document builder queues no module dependencies for a document's imports, so the "
    "imported modules are never loaded";
inline constexpr const char *semanticBuildAndScriptElements =
    "a document loaded with semantic analysis is not filled yet on first use, and the DOM builds "
    "no script elements yet";
inline constexpr const char *semanticBuildAndImportDependencies =
    "a document loaded with semantic analysis is not filled yet on first use, and the document "
    "builder queues no module dependencies for a document's imports";
} // namespace MissingInDom

class DomUniverse;
class DomEnvironment;
class MockOwner;

class TestDomItem : public VObject
{
    V_OBJECT_NAMED(TestDomItem, VObject, "VZelJS::Dom::TestDomItem")

public:
    TestDomItem() = default;

    // The document file item of path, loaded into a new single-threaded
    // environment on dirs that loads no dependencies and builds with semantic
    // analysis; the empty item when it did not load.
    static DomItem parse(const VString &path, const VStringList &dirs);
    // parse(path, dirs), then its root object (most likely).
    static DomItem rootZelObjectFromFile(const VString &path, const VStringList &dirs);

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
    V_SLOT(fileContent)
    V_SLOT(environmentSetLoadPaths)
    V_META_END
};

} // namespace Dom
} // namespace VZelJS
