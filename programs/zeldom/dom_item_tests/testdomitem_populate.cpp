// Lazily filled documents across environment copies and commits, alias
// resolution, inline components and the logger of a document's type resolver.

#include "testdomitem.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/test/vtest.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljsscope.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

namespace VZelJS {
namespace Dom {

namespace {

using Option = DomEnvironment::Option;
using Options = DomEnvironment::Options;

// The callback writes through a reference, so the target has to outlive every load that may still
// call it. The tests declare the item next to the environment, before loadFile(), and read it
// after loadPendingDependencies().
Callback keepFile(DomItem &target)
{
    // The path and the second item are ignored. What is kept is the file object reached from the
    // new item, so that a test can go on with ownerAs<ZelFile>() or rootZelObject().
    return [&target](const Path &, const DomItem &, const DomItem &newItem) {
        target = newItem.fileObject(GoTo::Strict);
    };
}

// Semantics are switched on here because the tests built on it read resolved prototypes and the
// type resolver of a file.
std::shared_ptr<DomEnvironment> baseEnvironment(const VStringList &importDirs)
{
    return DomEnvironment::create(importDirs, Options(Option::SingleThreaded),
                                  DomCreationOption::WithSemantics);
}

// A new environment layered over base.
std::shared_ptr<DomEnvironment> childEnvironment(const std::shared_ptr<DomEnvironment> &base)
{
    // The shared pointer taken from the copy keeps the new environment alive after the local item
    // is gone.
    const MutableDomItem copy = DomItem(base).makeCopy(DomItem::CopyOption::BindToEnvironment);
    return copy.item().ownerAs<DomEnvironment>();
}

// The list of main components of the document at path, seen from envItem.
DomItem mainComponentOf(const DomItem &envItem, const VString &path)
{
    // Going through currentItem counts as a use of the document, so a call to this function
    // decides in which environment a lazy document gets filled.
    return envItem.field(u"zelFileWithPath")
        .key(path)
        .field(u"currentItem")
        .field(u"components")
        .key(VString());
}

// The text of the module file uri that the root object's type comes from.
VString loadedZeldirOf(const DomItem &mainComponent)
{
    // The chain takes the first component, its first object and that object's first prototype,
    // then follows the reference with get to reach the uri of what it points to.
    return mainComponent[0][u"objects"][0][u"prototypes"][0][u"get"][u"uri"].value().toString();
}

} // namespace

// The document is filled while only the child knows it, then committed. The base must afterwards
// show the type that was found through the child's import path.
void TestDomItem::populateLazyFileBeforeCommitToBase()
{
    const std::shared_ptr<DomEnvironment> base = baseEnvironment(importDirs);
    const VString testFile = baseDir + u"/NeedsImportPath.zel";
    const std::shared_ptr<DomEnvironment> child = childEnvironment(base);
    VVERIFY(child);
    // ImportPath goes in front of the base's paths and is set on the child alone, so a type found
    // there proves that the child's paths were used.
    VStringList childPaths{baseDir + u"/ImportPath"};
    childPaths.append(base->loadPaths());
    child->setLoadPaths(childPaths);
    DomItem loaded;
    child->loadFile(FileToLoad::fromFileSystem(child, testFile), keepFile(loaded), std::nullopt,
                    ErrorHandler());
    child->loadPendingDependencies();

    // First use in the child.
    VVERIFY(mainComponentOf(DomItem(child), testFile));
    child->commitToBase(DomItem(child), nullptr);

    // From here on the lookup starts at the base, so it succeeds only if the commit has carried
    // the document over.
    const DomItem mainComponent = mainComponentOf(DomItem(base), testFile);
    VVERIFY(mainComponent);
    const VString loadedZeldir = loadedZeldirOf(mainComponent);
    // The quotation marks are part of the value. With a baseDir of /data the expected text is
    // "/data/ImportPath/MyModule/zeldir", quotes included.
    VCOMPARE(loadedZeldir, VString(u"\"%1/ImportPath/MyModule/zeldir\"").arg(baseDir));
    // The base's own load paths stay as they were.
    VCOMPARE(base->loadPaths(), importDirs);
}

// The counterpart of populateLazyFileBeforeCommitToBase(), with no lookup ahead of the commit.
// Adding one would fill the document in the child and turn this into the other test.
void TestDomItem::populateLazyFileAfterCommitToBase()
{
    const std::shared_ptr<DomEnvironment> base = baseEnvironment(importDirs);
    VString testFile = baseDir;
    testFile.append(u"/NeedsImportPath.zel");
    const std::shared_ptr<DomEnvironment> child = childEnvironment(base);
    VVERIFY(child);
    VStringList childPaths{baseDir + u"/ImportPath"};
    childPaths.append(base->loadPaths());
    child->setLoadPaths(childPaths);
    DomItem loaded;
    child->loadFile(FileToLoad::fromFileSystem(child, testFile), keepFile(loaded), std::nullopt,
                    ErrorHandler());
    child->loadPendingDependencies();
    // Nothing has used the document yet: it is filled in the base.
    child->commitToBase(DomItem(child), nullptr);

    // This is the first use of the document. The base has no ImportPath of its own, yet the module
    // must still be found there.
    const DomItem mainComponent = mainComponentOf(DomItem(base), testFile);
    VVERIFY(mainComponent);
    const VString loadedZeldir = loadedZeldirOf(mainComponent);
    VCOMPARE(loadedZeldir, VString(u"\"%1/ImportPath/MyModule/zeldir\"").arg(baseDir));
}

// A deferred scope taken from one child environment must still be usable after that child is gone
// and a second child has committed other content for the same path.
void TestDomItem::vyrbug_124799()
{
    const std::shared_ptr<DomEnvironment> base = baseEnvironment(importDirs);
    const VString testFile = VDir::cleanPath(baseDir + u"/propertyBindings.zel");
    // Declared outside both blocks so that it outlives the two child environments.
    VDeferredSharedPointer<const VZelJSScope> populateAfterEnvironmentDestruction;
    {
        // The inner block bounds the life of the child, the loaded item, the file and the resolver
        // held by this test; they are released at its closing brace.
        const std::shared_ptr<DomEnvironment> child = childEnvironment(base);
        VVERIFY(child);
        DomItem loaded;
        child->loadFile(FileToLoad::fromFileSystem(child, testFile), keepFile(loaded), std::nullopt,
                        ErrorHandler());
        child->loadPendingDependencies();
        const std::shared_ptr<ZelFile> filePtr = loaded.ownerAs<ZelFile>();
        VVERIFY(filePtr);
        const std::shared_ptr<VZelJSTypeResolver> typeResolver = filePtr->typeResolver();
        VVERIFY(typeResolver);
        const auto derived = typeResolver->importedTypes().constFind(VString(u"Derived"));
        // The iterator is dereferenced just below, so the test has to stop here if the name
        // Derived was not imported.
        VVERIFY(derived != typeResolver->importedTypes().constEnd());
        // Taken without being loaded.
        populateAfterEnvironmentDestruction = derived.value().scope;
        child->commitToBase(DomItem(child), nullptr);
    }
    {
        const std::shared_ptr<DomEnvironment> child = childEnvironment(base);
        VVERIFY(child);
        VFile file(testFile);
        VVERIFY(file.open(VIODevice::ReadOnly));
        VString content = VString::fromUtf8(file.readAll());
        // The trailing comment makes the text differ from the file on disk without changing what
        // it declares.
        content += VString(u"  // important comment here ");
        DomItem loaded;
        // Loading from memory under the same path makes this commit meet the document that the
        // first child has already put into the base.
        child->loadFile(FileToLoad::fromMemory(child, testFile, content), keepFile(loaded),
                        std::nullopt, ErrorHandler());
        child->loadPendingDependencies();
        child->commitToBase(DomItem(child), nullptr);
    }
    VVERIFY(populateAfterEnvironmentDestruction);
    // Reading filePath() goes through the deferred pointer, so the scope has to be filled here,
    // with both children gone.
    VCOMPARE(VStringView(populateAfterEnvironmentDestruction->filePath()),
             VStringView(VDir::cleanPath(baseDir + u"/Derived.zel")));
}

// The expected result is coded in the alias names of the test documents: the prefix selects the
// status and, after an "a", the last letter selects the type. An alias "axi" would have to resolve
// to an int property. Names with another prefix are resolved but not compared.
void TestDomItem::checkAliases(const DomItem &zelObj)
{
    const ZelObject *obj = zelObj.as<ZelObject>();
    // Items that are not objects are skipped silently, which is why testAliasResolve() verifies
    // the root first.
    if (!obj)
        return;
    for (auto it = obj->propertyDefs().cbegin(); it != obj->propertyDefs().cend(); ++it) {
        const PropertyDefinition &pDef = it.value();
        if (pDef.typeName != VStringView(u"alias"))
            continue;
        const VString &name = pDef.name;
        // The target expression of an alias is stored as the first binding under the alias's own
        // name.
        const DomItem value = zelObj.field(u"bindings").key(name).index(0).field(u"value");
        const std::shared_ptr<ScriptExpression> expr = value.ownerAs<ScriptExpression>();
        const LocallyResolvedAlias rAlias = obj->resolveAlias(zelObj, expr);
        using Status = LocallyResolvedAlias::Status;
        if (name.startsWith(u"a")) {
            VCOMPARE(rAlias.baseObject.internalKind(), DomType::ZelObject);
            // The prefix test above ensures that the name has at least one character for back().
            const char16_t last = name.back().unicode();
            switch (last) {
            case u'i':
            case u'r':
                VCOMPARE(rAlias.status, Status::ResolvedProperty);
                VCOMPARE(rAlias.typeName, VString(last == u'i' ? u"int" : u"real"));
                // The alias ends at the property itself, so no part of the path is left over.
                VVERIFY(rAlias.accessedPath.isEmpty());
                VCOMPARE(rAlias.localPropertyDef.internalKind(), DomType::PropertyDefinition);
                break;
            case u'I':
            case u'v':
            case u'V':
                VCOMPARE(rAlias.status, Status::ResolvedObject);
                VCOMPARE(rAlias.typeName, VString(last == u'I' ? u"Item" : u"VyrObject"));
                VCOMPARE(rAlias.accessedPath, VList<VString>{VString(u"objectName")});
                if (last == u'V')
                    VVERIFY(rAlias.localPropertyDef);
                else
                    VVERIFY(!rAlias.localPropertyDef);
                break;
            default:
                break;
            }
        } else if (name.startsWith(u"loop")) {
            VCOMPARE(rAlias.status, Status::Loop);
        } else if (name.startsWith(u"tooDeep")) {
            VCOMPARE(rAlias.status, Status::TooDeep);
        } else if (name.startsWith(u"invalid")) {
            VCOMPARE(rAlias.status, Status::Invalid);
        } else if (name.startsWith(u"objRef")) {
            VCOMPARE(rAlias.status, Status::ResolvedObject);
        }
    }
    for (const DomItem &child : zelObj.field(u"children").values()) {
        // Children of other kinds are passed over; nested objects get the same checks through
        // recursion.
        if (child.internalKind() == DomType::ZelObject && child.as<ZelObject>())
            checkAliases(child);
    }
}

void TestDomItem::testAliasResolve_data()
{
    // The column name must match the variable in VFETCH of testAliasResolve(), which runs once for
    // each row.
    VTest::addColumn<VString>("inFile");
    VTest::newRow("aliasProperties") << VString(u"aliasProperties.zel");
    VTest::newRow("invalidAliasProperties") << VString(u"invalidAliasProperties.zel");
}

void TestDomItem::testAliasResolve()
{
    VFETCH(VString, inFile);
    const VString testFile = baseDir + u"/" + inFile;
    // No import paths, dependencies or semantics are requested: the aliases are resolved from the
    // document alone.
    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        VStringList(), Options(Option::SingleThreaded) | Option::NoDependencies,
        DomCreationOption::Plain);
    DomItem tFile;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, testFile), keepFile(tFile),
                          std::nullopt, ErrorHandler());
    envPtrLocal->loadPendingDependencies();
    // A missing document would check nothing and pass.
    const DomItem root = tFile.zelObject(GoTo::MostLikely, FilterUpOptions::ReturnOuter);
    VVERIFY2(root.as<ZelObject>(), "the document gave no root object");
    checkAliases(root);
}

// Inline components must be found by their bare type name when the lookup starts at the root
// object.
void TestDomItem::inlineComponents()
{
    const VString testFile = baseDir + u"/inlineComponents.zel";
    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        VStringList(), Options(Option::SingleThreaded) | Option::NoDependencies,
        DomCreationOption::WithSemantics);
    DomItem tFile;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, testFile), keepFile(tFile),
                          std::nullopt, ErrorHandler());
    envPtrLocal->loadPendingDependencies();
    const DomItem rootObject = tFile.rootZelObject(GoTo::MostLikely);

    // Error messages of the lookup are dropped, so a failed lookup shows up only in the size
    // check, which also has to come before front().
    const VList<DomItem> ic3 = rootObject.lookup(VString(u"IC3"), LookupType::Type,
                                                 LookupOption::Normal, [](const ErrorMessage &) {});
    VCOMPARE(ic3.size(), 1);
    VCOMPARE(ic3.front().name(), VString(u"inlineComponents.IC3"));
    VCOMPARE(ic3.front().field(u"nameIdentifiers").internalKind(), DomType::ScriptType);
    // The component's name is qualified, while its name identifiers keep the bare IC3.
    VCOMPARE(ic3.front().field(u"nameIdentifiers").field(u"typeName").value().toString(),
             VString(u"IC3"));

    const VList<DomItem> ic1 = rootObject.lookup(VString(u"IC1"), LookupType::Type,
                                                 LookupOption::Normal, [](const ErrorMessage &) {});
    VCOMPARE(ic1.size(), 1);
    VCOMPARE(ic1.front().name(), VString(u"inlineComponents.IC1"));
}

// The type resolver of a loaded file must still hand out a logger, and that logger must carry the
// path of the file.
void TestDomItem::doNotCrashOnMissingLogger()
{
    // The path is cleaned because it is compared as text with the logger's path at the end.
    const VString testFile = VDir::cleanPath(baseDir + u"/astComments.zel");
    const DomItem rootObject = rootZelObjectFromFile(testFile, importDirs);
    const DomItem file = rootObject.fileObject(GoTo::Strict);
    const ZelFile *filePtr = file.as<ZelFile>();
    VVERIFY(filePtr);
    const std::shared_ptr<VZelJSTypeResolver> typeResolver = filePtr->typeResolver();
    VVERIFY(typeResolver);
    const VZelJSLogger *logger = typeResolver->logger();
    VVERIFY(logger);
    VCOMPARE(VStringView(logger->filePath()), VStringView(testFile));
}

} // namespace Dom
} // namespace VZelJS
