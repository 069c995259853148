// Loading documents without and with dependencies, imports, repeated loads,
// deep copies and documents built from code text.

#include "testdomitem.h"

#include "zeldom/vzeldomastdumper.h"
#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomtop.h"
#include "zeldom/vzeldomvalueelements.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"

namespace VZelJS {
namespace Dom {

namespace {

using Option = DomEnvironment::Option;
using Options = DomEnvironment::Options;

// A load callback that keeps the new item in `target`.
Callback keepNewItem(DomItem &target)
{
    // Captures the target by reference, so it has to live until the pending loads are done. The
    // item kept here is the one handed to the callback, from which the tests still step to the
    // document, through its currentItem field or with fileObject.
    return [&target](const Path &, const DomItem &, const DomItem &newItem) { target = newItem; };
}

// A load callback that keeps the new item's file in `target`.
Callback keepFile(DomItem &target)
{
    // Saves the caller that step: the target is the document's own file object.
    return [&target](const Path &, const DomItem &, const DomItem &newItem) {
        target = newItem.fileObject(GoTo::Strict);
    };
}

// A load callback that keeps the new item's root object in `target`.
Callback keepRootObject(DomItem &target)
{
    // Goes on to the root object, for tests that have no use for the file around it.
    return [&target](const Path &, const DomItem &, const DomItem &newItem) {
        target = newItem.rootZelObject(GoTo::MostLikely);
    };
}

} // namespace

// Each call makes its own environment, so documents from two calls do not know each other. Nothing
// is checked here: if the callback is not run, the returned item is the default one, and a caller
// that needs the document has to test it.
DomItem TestDomItem::parse(const VString &path, const VStringList &dirs)
{
    const std::shared_ptr<DomEnvironment> envPtr =
        DomEnvironment::create(dirs, Options(Option::SingleThreaded) | Option::NoDependencies,
                               DomCreationOption::WithSemantics);
    DomItem file;
    envPtr->loadFile(FileToLoad::fromFileSystem(envPtr, path), keepFile(file));
    envPtr->loadPendingDependencies();
    return file;
}

// Inherits the behaviour of parse for a document that did not load, so the result needs the same
// test.
DomItem TestDomItem::rootZelObjectFromFile(const VString &path, const VStringList &dirs)
{
    return parse(path, dirs).rootZelObject(GoTo::MostLikely);
}

VString TestDomItem::fileContent(const VString &path)
{
    VFile file(path);
    // The result is kept and passed to vVerify by hand, because the VVERIFY macro leaves with a
    // plain return, which a function with a return value cannot do.
    const bool opened = file.open(VIODevice::ReadOnly);
    // A file that does not open fails the running test; nothing can be read.
    if (!::VTest::vVerify(opened, "file.open(VIODevice::ReadOnly)", nullptr, __FILE__, __LINE__))
        return VString();
    return VString::fromUtf8(file.readAll());
}

// Loads one document and its folder without dependencies, then checks canonical paths, a simple
// binding, the wrapping of a plain record and the removal of a folder from the environment.
void TestDomItem::testLoadNoDep()
{
    auto univPtr = std::make_shared<DomUniverse>(VString(u"univ1"));
    auto envPtrLocal = std::make_shared<DomEnvironment>(
        importDirs, Options(Option::SingleThreaded) | Option::NoDependencies,
        DomCreationOption::Plain, univPtr);
    const DomItem env(envPtrLocal);
    VVERIFY(env);
    const VString testFile = baseDir + u"/test1.zel";
    DomItem tFile;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, testFile), keepNewItem(tFile));
    // The folder is loaded with an empty callback, as its item is not needed.
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, baseDir), Callback());
    envPtrLocal->loadPendingDependencies();

    VVERIFY(tFile);
    // The callback's item is a wrapper around the document, and the document itself is in this
    // field. Components are looked up from here.
    tFile = tFile.field(u"currentItem");
    VVERIFY(tFile);
    const DomItem comp1 = tFile.field(u"components").key(VString()).index(0);
    VVERIFY(comp1);
    const DomItem obj1 = comp1.field(u"objects").index(0);
    VVERIFY(obj1);

    // Every element is reached again through its own canonical path; those
    // that are not are reported one by one, then fail the test.
    VStringList notReachedAgain;
    // Mismatches are gathered and compared after the walk. A check macro inside the lambda could
    // end only the lambda, not the test.
    tFile.visitTree(
        Path(),
        [&notReachedAgain](const Path &p, const DomItem &el, bool) {
            const DomItem resolved = el.path(el.canonicalPath(), defaultErrorHandler);
            if (resolved != el) {
                notReachedAgain.append(el.canonicalPath().toString());
                vDebug() << p.toString() << el.canonicalPath().toString()
                         << domTypeToString(el.internalKind())
                         << domTypeToString(resolved.internalKind()) << el.id() << resolved.id()
                         << el.pathFromOwner().toString() << resolved.pathFromOwner().toString();
            }
            // Goes on after a mismatch too, so that one run reports every element that is not
            // reached.
            return true;
        },
        VisitOption::Default, emptyChildrenVisitor, emptyChildrenVisitor, FieldFilter::noFilter());
    VCOMPARE(notReachedAgain, VStringList());

    const DomItem width = obj1.field(u"bindings").key(u"width").index(0);
    // Starts at the value inside the binding and climbs to the object around it, which has to be
    // the object the binding was read from.
    VCOMPARE(width.field(u"value").zelObject(GoTo::Strict, FilterUpOptions::ReturnOuter), obj1);
    const DomItem w = obj1.field(u"bindings").key(u"width");
    VVERIFY(w.indexes() > 0);
    VCOMPARE(w.indexes(), 1);
    const Binding *b = w.index(0).as<Binding>();
    VVERIFY(b);
    // The pointer is checked before use, since the code is read through it in the comparison
    // below.
    const std::shared_ptr<ScriptExpression> expr = b->scriptExpressionValue();
    VVERIFY(expr);
    // The code is the source text of the expression, so the width is compared as the string 640
    // and not as a number.
    VCOMPARE(expr->code(), VStringView(u"640"));

    // Wrapping a property information keeps a copy of it.
    PropertyInfo mPInfo;
    // The same binding goes into both lists. It only serves as content to be found again, so it
    // does not matter that it is not a property definition.
    mPInfo.bindings.append(width);
    mPInfo.propertyDefs.append(width);
    const DomItem wrappedPInfo = obj1.wrap(PathEls::Field(u"propertyInfos"), mPInfo);
    VVERIFY(wrappedPInfo);
    // The cast gives null if the wrapped item is built on another base class, which the next check
    // catches.
    const auto *wrappedPInfoPtr = dynamic_cast<const SimpleObjectWrapBase *>(wrappedPInfo.base());
    VVERIFY(wrappedPInfoPtr);
    // The wrapped record is read in two ways, through a pointer to the held value and as a copy
    // taken out of the variant. Both have to show the same lists.
    const PropertyInfo *p1 = wrappedPInfoPtr->as<PropertyInfo>();
    VVERIFY(p1);
    const PropertyInfo p2 = wrappedPInfoPtr->variant().value<PropertyInfo>();
    // The source record must still have its entries, so wrapping may not have moved them out.
    VCOMPARE(mPInfo.bindings.size(), 1);
    VCOMPARE(mPInfo.propertyDefs.size(), 1);
    VCOMPARE(p2.bindings.size(), 1);
    VCOMPARE(p2.propertyDefs.size(), 1);
    VCOMPARE(p2.bindings.first().toString(), mPInfo.bindings.first().toString());
    VCOMPARE(p2.propertyDefs.first().toString(), mPInfo.propertyDefs.first().toString());
    VCOMPARE(p1->bindings.size(), 1);
    VCOMPARE(p1->propertyDefs.size(), 1);
    VCOMPARE(p1->bindings.first().toString(), mPInfo.bindings.first().toString());
    VCOMPARE(p1->propertyDefs.first().toString(), mPInfo.propertyDefs.first().toString());

    // The environment's keys are canonical paths: from the canonical data
    // folder the loaded document is found, and removing that folder forgets it.
    const VString dataDir = VFileInfo(baseDir).canonicalPath();
    VVERIFY(!dataDir.isEmpty());
    const VString canonicalTestFile = VFileInfo(testFile).canonicalFilePath();
    // Has to be found before the removal. Without this check, the one at the end would also pass
    // for a document that was never stored under this path.
    VVERIFY(envPtrLocal->zelFileWithPath(canonicalTestFile));
    // If the item did not give its environment, nothing would be removed and the last check would
    // fail.
    if (std::shared_ptr<DomEnvironment> e = env.ownerAs<DomEnvironment>())
        e->removePath(dataDir);
    VVERIFY(!envPtrLocal->zelFileWithPath(canonicalTestFile));
}

// The counterpart of testLoadNoDep with dependencies switched on: names from imports have to
// resolve, and documents beside the loaded one have to be present.
void TestDomItem::testLoadDep()
{
    auto univPtr = std::make_shared<DomUniverse>(VString(u"univ1"));
    auto envPtrLocal = std::make_shared<DomEnvironment>(importDirs, Options(Option::SingleThreaded),
                                                        DomCreationOption::Plain, univPtr);
    const DomItem env(envPtrLocal);
    VVERIFY(env);
    // The built-in types are requested before the documents, and all of it is completed by
    // loadPendingDependencies.
    envPtrLocal->loadBuiltins(Callback(), ErrorHandler());
    const VString testFile = baseDir + u"/test1.zel";
    DomItem tFile;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, testFile), keepNewItem(tFile));
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, baseDir), Callback());
    envPtrLocal->loadPendingDependencies();

    VVERIFY(tFile);
    tFile = tFile.field(u"currentItem");
    VVERIFY(tFile);
    const DomItem comp1 = tFile.field(u"components").key(VString()).index(0);
    VVERIFY(comp1);
    const DomItem obj1 = comp1.field(u"objects").index(0);
    VVERIFY(obj1);

    // Three ways to name one type: as a type, as a symbol and as a symbol behind the qualifier VB.
    // All three must give a single result, and the same one.
    const VList<DomItem> rect =
        obj1.lookup(VString(u"Rectangle"), LookupType::Type, LookupOption::Normal, ErrorHandler());
    const VList<DomItem> rect2 = obj1.lookup(VString(u"Rectangle"), LookupType::Symbol,
                                             LookupOption::Normal, ErrorHandler());
    const VList<DomItem> rectAs = obj1.lookup(VString(u"VB.Rectangle"), LookupType::Symbol,
                                              LookupOption::Normal, ErrorHandler());
    VCOMPARE(rect.size(), 1);
    VCOMPARE(rect2.size(), 1);
    VCOMPARE(rectAs.size(), 1);
    // The lookup ends at the export of the type, not at the object that defines it. proceedToScope
    // takes the further step below.
    VCOMPARE(rect.first().internalKind(), DomType::Export);
    VCOMPARE(rect.first(), rect2.first());
    VCOMPARE(rect.first(), rectAs.first());
    const DomItem rect3 = rect.first().proceedToScope(ErrorHandler(), nullptr);
    VCOMPARE(rect3.internalKind(), DomType::ZelObject);

    VList<DomItem> rects;
    // Repeats the type lookup as a path, in text form @lookup.type["Rectangle"], and collects what
    // the resolver visits. It must be one element, equal to the result of lookup.
    obj1.resolve(
        Path::fromCurrent(PathCurrent::Lookup).withField(u"type").withKey(u"Rectangle"),
        [&rects](const Path &, const DomItem &el) {
            rects.append(el);
            return true;
        },
        ErrorHandler(), ResolveOption::None, Path(), nullptr);
    VCOMPARE(rects.size(), 1);
    for (const DomItem &el : rects)
        VCOMPARE(rect.first(), el);

    const VString canonicalFilePath = tFile.canonicalFilePath();
    // Cuts the path in front of its last slash, so /data/test1.zel gives /data. The names below
    // therefore start with a slash.
    const VString folder = canonicalFilePath.left(canonicalFilePath.lastIndexOf(u'/'));
    // Neither this document nor the next is named in a load call of this test. They are found only
    // if loading the folder or the dependencies brought them in.
    const DomItem singleton =
        env.path(Paths::zelFileObjectPath(folder + u"/MySingleton.zel"), defaultErrorHandler);
    VVERIFY2(singleton, "Directory dependencies did not load MySingleton.zel");
    const DomItem uiFile = env.path(
        Paths::zelFileObjectPath(folder + u"/ImportMeImplicitly.ui.zel"), defaultErrorHandler);
    VVERIFY2(uiFile, "Directory dependencies did not load .ui.zel file!");
}

// Checks how each form of import is read: module, relative folder, drive path, remote address and
// absolute path. Dependencies are off, so the targets need not exist.
void TestDomItem::testImports()
{
    const VString testFile = baseDir + u"/TestImports.zel";
    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        VStringList(), Options(Option::SingleThreaded) | Option::NoDependencies,
        DomCreationOption::Plain);
    DomItem tFile;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, testFile), keepFile(tFile));
    envPtrLocal->loadPendingDependencies();
    VVERIFY(tFile);

    VList<ZelUri> importedModules;
    for (const DomItem &importItem : tFile.field(u"imports").values()) {
        if (const Import *import = importItem.as<Import>()) {
            // Implicit imports are left out, because they would shift the positions that the
            // checks below rely on.
            if (!import->implicit)
                importedModules.append(import->uri);
        }
    }
    // The document writes six imports; fewer fail here instead of reading
    // past the end.
    VCOMPARE(importedModules.size(), 6);
    const VString remote(u"http://zel.example.org/remote/modules/");

    VCOMPARE(importedModules.at(0).moduleUri(), VString(u"VyrBrisk"));
    // A module import has no directory, just as the directory imports below are asked for paths
    // and not for a module.
    VCOMPARE(importedModules.at(0).directoryString(), VString());
    VCOMPARE(importedModules.at(1).directoryString(), VString(u"../.."));
    VCOMPARE(importedModules.at(1).localPath(), VString(u"../.."));
    VCOMPARE(importedModules.at(1).absoluteLocalPath(), VString());
    // A null string compares equal to an empty one, so the comparison above cannot tell them
    // apart. Without a base folder, the absolute path of a relative import has to be null.
    VVERIFY(importedModules.at(1).absoluteLocalPath().isNull());
    // The base folder and the import are joined with a slash and not simplified: /bla/bla and
    // ../.. give /bla/bla/../.. and not the root.
    VCOMPARE(importedModules.at(1).absoluteLocalPath(VString(u"/bla/bla")),
             VString(u"/bla/bla/../.."));
    VCOMPARE(importedModules.at(2).directoryString(), VString(u"../dommerging"));
    VCOMPARE(importedModules.at(2).localPath(), VString(u"../dommerging"));
    VCOMPARE(importedModules.at(2).absoluteLocalPath(), VString());
    VCOMPARE(importedModules.at(2).absoluteLocalPath(VString(u"/bla/bla")),
             VString(u"/bla/bla/../dommerging"));
    // The C: at the start must be taken as a drive and not as the scheme of an address.
    VCOMPARE(importedModules.at(3).directoryString(), VString(u"C:/some/path"));
    VCOMPARE(importedModules.at(3).localPath(), VString(u"C:/some/path"));
    VCOMPARE(importedModules.at(4).directoryString(), remote);
    VCOMPARE(importedModules.at(4).directoryUrl().toString(), remote);
    // An import that is absolute already needs no base folder.
    VCOMPARE(importedModules.at(5).absoluteLocalPath(), VString(u"/absolute/path"));

    // The same word has two meanings. As a directory string it names a folder and differs from the
    // first import, as a URI string it names the module and equals it.
    VVERIFY(ZelUri::fromDirectoryString(VString(u"VyrBrisk")) != importedModules.at(0));
    VVERIFY(ZelUri::fromUriString(VString(u"VyrBrisk")) == importedModules.at(0));
}

// Copies the document as held by the environment and then as held by the universe, and compares
// each copy with its source.
void TestDomItem::testDeepCopy()
{
    const VString testFile = baseDir + u"/test1.zel";
    const std::shared_ptr<DomEnvironment> envPtrLocal =
        DomEnvironment::create(importDirs, Options(Option::SingleThreaded) | Option::NoDependencies,
                               DomCreationOption::Plain);
    DomItem loaded;
    envPtrLocal->loadFile(FileToLoad::fromFileSystem(envPtrLocal, testFile), keepNewItem(loaded));
    envPtrLocal->loadPendingDependencies();
    const DomItem f = loaded.fileObject(GoTo::Strict);
    VVERIFY(f);

    VString dump1;
    f.dump([&dump1](VStringView s) { dump1 += s; }, 0, noFilter);
    const MutableDomItem copy = f.makeCopy(DomItem::CopyOption::BindToEnvironment);
    VString dump2;
    copy.item().dump([&dump2](VStringView s) { dump2 += s; }, 0, noFilter);
    // The line difference is logged before the comparison, which would end the test and is hard to
    // read for two long dumps.
    const VString diff = lineDiff(dump1, dump2, 2);
    if (!diff.isEmpty())
        vDebug().noquote().nospace() << diff;
    VCOMPARE(dump1, dump2);

    // Compares the trees themselves, not their text, and stops at the first difference, which is
    // enough to fail.
    const VStringList diffs = domCompareStrList(f, copy.item(), FieldFilter::compareFilter(),
                                                DomCompareStrList::StopAtFirst);
    if (!diffs.isEmpty())
        vDebug() << "testDeepCopy.diffs:" << diffs;
    VVERIFY(diffs.isEmpty());

    // The canonical path of the file is used again, this time from the universe, to reach its own
    // item for the same document.
    const DomItem univFile = DomItem(envPtrLocal).universe().path(f.canonicalPath());
    VVERIFY(univFile);
    const MutableDomItem univFileCopy = univFile.makeCopy(DomItem::CopyOption::BindToEnvironment);
    const VStringList univFileDiffs =
        domCompareStrList(univFile, univFileCopy.item(), FieldFilter::compareFilter(),
                          DomCompareStrList::StopAtFirst);
    if (!univFileDiffs.isEmpty())
        vDebug() << "testDeepCopy.univFileDiffs:" << univFileDiffs;
    VVERIFY(univFileDiffs.isEmpty());

    const VString dataDir = VFileInfo(baseDir).canonicalFilePath();
    // canonicalFilePath gives an empty string for a folder that does not exist, and such a path is
    // not passed on for removal.
    if (!dataDir.isEmpty()) {
        if (std::shared_ptr<DomEnvironment> e = DomItem(envPtrLocal).ownerAs<DomEnvironment>())
            e->removePath(dataDir);
    }
}

void TestDomItem::testInMemory()
{
    const DomItem res = DomItem::fromCode(VString(u"MyItem{}"), DomType::ZelFile);
    VVERIFY(res);
    // Strict looks for an object around the given item, and a file has none, so the result is
    // empty. MostLikely goes from the file to its root object instead, which is MyItem.
    VCOMPARE(res.zelObject(GoTo::Strict), DomItem());
    VCOMPARE(res.zelObject(GoTo::MostLikely).name(), VString(u"MyItem"));
}

// Loads a document from disk, copies the environment and loads the same path again into the copy,
// this time from memory with unchanged text.
void TestDomItem::loadFileTwice()
{
    DomItem first;
    DomItem second;
    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        importDirs, Options(Option::SingleThreaded), DomCreationOption::WithSemantics);
    const VString testFile = baseDir + u"/propertyBindings.zel";
    VFile file(testFile);
    VVERIFY(file.open(VIODevice::ReadOnly));
    const VString content = VString::fromUtf8(file.readAll());

    envPtrLocal->loadFile(
        FileToLoad::fromFileSystem(envPtrLocal, baseDir + u"/propertyBindings.zel"),
        keepRootObject(first));
    envPtrLocal->loadPendingDependencies();

    // Copied only after the pending loads are done, so the second load meets an environment that
    // already knows the document.
    const std::shared_ptr<DomEnvironment> copy = envPtrLocal->makeCopy(DomItem(envPtrLocal));
    VVERIFY(copy);
    // The load request is built with the copy, the environment it is then given to, and not with
    // the first one.
    copy->loadFile(FileToLoad::fromMemory(copy, testFile, content), keepRootObject(second));
    copy->loadPendingDependencies();

    // Both loads must have given the document's root object.
    VVERIFY(first);
    VVERIFY(second);
    // Compares the names only, as the two root objects belong to different environments.
    VCOMPARE(second.name(), first.name());
}

} // namespace Dom
} // namespace VZelJS
