// Navigation inside and between loaded documents, inline objects' prototypes,
// semantic scopes, plain JavaScript documents, regression documents and load
// paths of an environment's semantic analysis.

#include "testdomitem.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/test/vtest.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "vyr/zelcompiler/vzeljsscope.h"

namespace VZelJS {
namespace Dom {

namespace {

using Option = DomEnvironment::Option;
using Options = DomEnvironment::Options;

// The target is written by reference and has to outlive the load. Until the callback runs it stays
// a default item, so a test reads it only after loadPendingDependencies.
Callback keepFile(DomItem &target)
{
    return [&target](const Path &, const DomItem &, const DomItem &newItem) {
        target = newItem.fileObject(GoTo::Strict);
    };
}

// Like keepFile, but steps on to the root object, whose scope and properties are then read
// directly.
Callback keepRootObject(DomItem &target)
{
    return [&target](const Path &, const DomItem &, const DomItem &newItem) {
        target = newItem.rootZelObject(GoTo::MostLikely);
    };
}

// Shared by the tests that need just the documents they name. semanticAnalysis and
// propertyDefinitionScopes use the default options instead.
Options singleThreadedNoDependencies()
{
    return Options(Option::SingleThreaded) | Option::NoDependencies;
}

// The prototype list of the object bound to the property `name` of root.
DomItem prototypesOfBoundObject(const DomItem &root, const VString &name)
{
    // Does not check the steps on the way. The caller tests the end of the chain for the Empty
    // kind, which covers a missing property, binding or value as well.
    return root.field(u"propertyInfos")
        .key(name)
        .field(u"bindings")
        .index(0)
        .field(u"value")
        .field(u"prototypes");
}

} // namespace

void TestDomItem::inlineObject()
{
    // With no import folders and no dependencies, the types of the bound objects are not looked
    // up. The test therefore compares the stored lookup paths as text.
    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        VStringList(), singleThreadedNoDependencies(), DomCreationOption::Plain);
    DomItem file;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, baseDir + u"/inlineObject.zel"),
                          keepFile(file));
    envPtrLocal->loadPendingDependencies();
    const DomItem root = file.rootZelObject(GoTo::MostLikely);

    const DomItem myItem = prototypesOfBoundObject(root, VString(u"myItem"));
    VVERIFY(myItem.internalKind() != DomType::Empty);
    VCOMPARE(myItem.indexes(), 1);
    // The prototype is held as a reference by name, so the path shows the type as it is to be
    // looked up.
    VCOMPARE(myItem.index(0).field(u"referredObjectPath").value().toString(),
             VString(u"@lookup.type[\"Item\"]"));

    const DomItem myItem2 = prototypesOfBoundObject(root, VString(u"myItem2"));
    VVERIFY(myItem2.internalKind() != DomType::Empty);
    VCOMPARE(myItem2.indexes(), 1);
    VCOMPARE(myItem2.index(0).field(u"referredObjectPath").value().toString(),
             VString(u"@lookup.type[\"IC\"]"));
}

// Checks that the semantic scope attached to the root object knows both the properties it declares
// and the bindings written for them.
void TestDomItem::scopesInDom()
{
    // Uses the import folder of the installed library and not importDirs of the test class.
    const std::shared_ptr<DomEnvironment> envPtrLocal =
        DomEnvironment::create(VStringList{VLibraryInfo::path(VLibraryInfo::ZelImportsPath)},
                               singleThreadedNoDependencies(), DomCreationOption::WithSemantics);
    DomItem file;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, baseDir + u"/checkScopes.zel"),
                          keepFile(file));
    envPtrLocal->loadPendingDependencies();

    const DomItem root = file.rootZelObject(GoTo::MostLikely);
    const ZelObject *rootObject = root.as<ZelObject>();
    // The cast gives null if the root is of another kind, so this has to hold before the scope is
    // read.
    VVERIFY(rootObject);
    const VDeferredSharedPointer<const VZelJSScope> scope = rootObject->semanticScope();
    VVERIFY(scope);
    // Only the scope's own entries count here, not those of a base type. Properties and bindings
    // are asked for separately, as one can exist without the other.
    VVERIFY(scope->hasOwnProperty(VString(u"myInt")));
    VVERIFY(scope->hasOwnProperty(VString(u"myInt2")));
    VVERIFY(scope->hasOwnPropertyBindings(VString(u"myInt")));
    VVERIFY(scope->hasOwnPropertyBindings(VString(u"myInt2")));
}

// Passes if the document can be read up to a root object. What the object contains is not
// examined.
void TestDomItem::doNotCrashEcmaScriptClass()
{
    const DomItem file = parse(baseDir + u"/ecmaScriptClass.zel", importDirs);
    VVERIFY(file.rootZelObject(GoTo::MostLikely));
}

// The content column repeats the whole document on disk, with its final line end, so a change to
// one of these files needs the same change here.
void TestDomItem::plainJSDOM_data()
{
    VTest::addColumn<VString>("filename");
    VTest::addColumn<VString>("content");
    VTest::newRow("simplestJSStatement")
        << VString(u"simplestJSStatement.js") << VString(u"let v=1;\n");
    VTest::newRow("import") << VString(u"import.js")
                            << VString(u".import \"main.js\" as Main\nconsole.log(Main.a);\n");
    VTest::newRow("simplestJSmodule")
        << VString(u"simplestJSmodule.mjs") << VString(u"export function entry() {}\n");
}

void TestDomItem::plainJSDOM()
{
    VFETCH(VString, filename);
    VFETCH(VString, content);
    const DomItem dom = parse(baseDir + u"/" + filename, importDirs);
    VVERIFY(dom);
    // Both endings used in the rows, .js and .mjs, have to give this kind of file.
    VCOMPARE(dom.internalKind(), DomType::JsFile);
    const std::shared_ptr<JsFile> jsFile = dom.fileObject(GoTo::Strict).ownerAs<JsFile>();
    VVERIFY(jsFile);
    VVERIFY(jsFile->isValid());
    VString code = dom.field(u"expression").field(u"code").value().toString();
    VVERIFY(!code.isEmpty());
    // Lets the documents have CR LF on disk, while the expected content is written with LF.
    code.replace(VString(u"\r\n"), VString(u"\n"));
    VCOMPARE(code, content);
}

// Checks that one loaded document can be used to reach another one. Both have to be loaded into
// the same environment for that.
void TestDomItem::goToFile()
{
    const VString pathA = baseDir + u"/nullStatements.zel";
    const VString pathB = baseDir + u"/propertyBindings.zel";
    // goToFile is given the canonical path, which is how the environment files its documents.
    const VString canonicalFilePathB = VFileInfo(pathB).canonicalFilePath();
    VVERIFY(!canonicalFilePathB.isEmpty());

    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        importDirs, singleThreadedNoDependencies(), DomCreationOption::WithSemantics);
    DomItem fileA;
    DomItem fileB;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, pathA), keepFile(fileA));
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, pathB), keepFile(fileB));
    envPtrLocal->loadPendingDependencies();
    // Without this check, two empty items would compare equal and the test would pass with nothing
    // loaded.
    VVERIFY(fileB);
    VCOMPARE(fileA.goToFile(canonicalFilePathB), fileB);
}

// Checks the ways upward: directParent for one step, goUp for a number of path components and
// component for the nearest component around an item.
void TestDomItem::goUp()
{
    const VString pathA = baseDir + u"/nullStatements.zel";
    VVERIFY(!VFileInfo(pathA).canonicalFilePath().isEmpty());
    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        importDirs, singleThreadedNoDependencies(), DomCreationOption::WithSemantics);
    DomItem fileA;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, pathA), keepFile(fileA));
    envPtrLocal->loadPendingDependencies();
    VVERIFY(fileA);

    // Nothing is above the top.
    VCOMPARE(fileA.top().goUp(1), DomItem());
    VCOMPARE(fileA.top().directParent(), DomItem());

    const DomItem component = fileA.field(u"components").key(VString()).index(0);
    VVERIFY(component);
    const DomItem forStatement = component.field(u"objects")
                                     .index(0)
                                     .field(u"methods")
                                     .key(u"testForNull")
                                     .index(0)
                                     .field(u"body")
                                     .field(u"scriptElement")
                                     .field(u"statements")
                                     .index(0)
                                     .field(u"body");
    VVERIFY(forStatement);
    // The last of eleven steps below the component. The ten before it are objects, 0, methods,
    // testForNull, 0, body, scriptElement, statements, 0 and body. List positions and map keys
    // count as steps of their own, so adding one to the chain changes the number given to goUp
    // below.
    const DomItem forStatementBlock = forStatement.field(u"statements");
    VVERIFY(forStatementBlock);
    VCOMPARE(forStatementBlock.directParent(), forStatement);
    VCOMPARE(forStatementBlock.goUp(1), forStatement);
    // Eleven path components lie between the block's statements and the
    // component.
    VCOMPARE(forStatementBlock.goUp(11), component);
    // Finds the component by its kind, with no count of steps.
    VCOMPARE(forStatement.component(GoTo::Strict), component);
}

void TestDomItem::crashes_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::newRow("inactiveVisitorMarkerCrash")
        << VString(baseDir + u"/inactiveVisitorMarkerCrash.zel");
    VTest::newRow("templateStrings") << VString(baseDir + u"/crashes/templateStrings.zel");
    VTest::newRow("lambda") << VString(baseDir + u"/crashes/lambda.zel");
    VTest::newRow("bracketsInBinding") << VString(baseDir + u"/crashes/bracketsInBinding.zel");
}

// Gets through if loading with semantics ends normally and leaves a root object. The rows differ
// only in the document.
void TestDomItem::crashes()
{
    VFETCH(VString, filePath);
    const DomItem file = parse(filePath, importDirs);
    VVERIFY(file.rootZelObject(GoTo::MostLikely));
}

void TestDomItem::semanticAnalysis()
{
    // Unlike most tests here, this one switches neither threads nor dependencies off.
    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        importDirs, Options(Option::Default), DomCreationOption::WithSemantics);
    DomItem baseItem;
    DomItem derivedItem;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, baseDir + u"/Base.zel"),
                          keepRootObject(baseItem));
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, baseDir + u"/Derived.zel"),
                          keepRootObject(derivedItem));
    envPtrLocal->loadPendingDependencies();

    // Read only after loadPendingDependencies, since the callbacks have to have filled both items
    // by then.
    const VDeferredSharedPointer<const VZelJSScope> baseScope = baseItem.semanticScope();
    const VDeferredSharedPointer<const VZelJSScope> derivedScope = derivedItem.semanticScope();
    VVERIFY(baseScope);
    VVERIFY(derivedScope);
    // Compares addresses: the base type of Derived has to be the very scope object of Base, not a
    // second one with equal content.
    VVERIFY(derivedScope->baseType().get() == baseScope.get());
}

// Checks that a property definition answers with a scope of its kind ZELScope, for two properties
// of the same document.
void TestDomItem::propertyDefinitionScopes()
{
    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        importDirs, Options(Option::Default), DomCreationOption::WithSemantics);
    DomItem root;
    envPtrLocal->loadFile(
        FileToLoad::fromFileSystem(envPtrLocal, baseDir + u"/propertyBindings.zel"),
        keepRootObject(root));
    envPtrLocal->loadPendingDependencies();

    const VDeferredSharedPointer<const VZelJSScope> scopeA =
        root.field(u"propertyDefs").key(u"a").index(0).semanticScope();
    VVERIFY(scopeA);
    VCOMPARE(scopeA->scopeType(), VZelJSScope::ZELScope);
    const VDeferredSharedPointer<const VZelJSScope> scopeB =
        root.field(u"propertyDefs").key(u"b").index(0).semanticScope();
    VVERIFY(scopeB);
    VCOMPARE(scopeB->scopeType(), VZelJSScope::ZELScope);
}

void TestDomItem::environmentSetLoadPaths()
{
    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        VStringList(), singleThreadedNoDependencies(), DomCreationOption::WithSemantics);
    // Held by value: it shares its resource-file mapper with the environment.
    const DomEnvironment::SemanticAnalysis semanticAnalysis = envPtrLocal->semanticAnalysis();
    VVERIFY(semanticAnalysis.m_mapper);
    // Empty at first, so that what the mapper knows at the end can only have come from
    // setLoadPaths.
    VVERIFY(semanticAnalysis.m_mapper->isEmpty());

    envPtrLocal->setLoadPaths(VStringList{baseDir + u"/buildFolderWithVrc"});
    // The same mapper object now knows the build folder's resources.
    VVERIFY(!semanticAnalysis.m_mapper->isEmpty());
    // This is a path inside the resources and not on disk, so it is found only through the mapping
    // read from the build folder.
    VVERIFY(semanticAnalysis.m_mapper->isFile(VString(u"/vyr/zel/MyModule/zel/HelloWorld.zel")));
}

} // namespace Dom
} // namespace VZelJS
