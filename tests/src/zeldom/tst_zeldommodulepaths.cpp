// Modules loaded into an environment the way the loader does it (the index
// finds the "zeldir" file, which names the type descriptions), from a module
// tree in a temporary folder and from the installed modules: every item they
// publish resolves back from its canonical path, and the installed modules
// read without problems.

#include "zeldommoduletree.h"
#include "zeldomtesthelpers.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vdiriterator.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// A file that cannot be opened gives a null string, so the loaders are handed empty text instead
// of an error. A missing or unreadable file then shows up only in the checks on what was loaded.
VString readFile(const VString &path)
{
    VFile f(path);
    if (!f.open(VIODevice::ReadOnly))
        return VString();
    return VString::fromUtf8(f.readAll());
}

// The file path held by a file item's canonical path.
VString filePathOf(const Path &canonicalPath)
{
    // The step after the root names the table and the next one is the key in it. For a path such
    // as $env.zeltypesFileWithPath["/p/a.zeltypes"], step 0 is the root, step 1 the table name and
    // step 2 the file path, which is returned without the key's brackets.
    return canonicalPath[2].headName();
}

// Loads the module of the URI and major version as the loader does: the
// index searches the load paths for its "zeldir" file, which registers
// itself and names the type descriptions to read. Returns the index.
std::shared_ptr<ModuleIndex> loadModule(const std::shared_ptr<DomEnvironment> &env,
                                        const VString &uri, int major)
{
    const DomItem envItem(env);
    const auto index =
        env->moduleIndexWithUri(envItem, uri, major, EnvLookup::ThisAndBases, Changeable::Yes);
    const DomItem indexItem = envItem.path(Paths::moduleIndexPath(uri, major));
    for (const Path &p : index->zeldirsToLoad(indexItem)) {
        const VString path = filePathOf(p);
        const auto zeldir = ZelDomTest::loadZeldir(env, path, readFile(path));
        // The file has to be loaded before this call, because the item handed over is found in the
        // environment by the file's canonical path.
        zeldir->ensureInModuleIndex(ZelDomTest::itemIn(env, zeldir->canonicalPath()), uri);
        for (const Path &t : zeldir->zeltypesFilePaths()) {
            const VString typesPath = filePathOf(t);
            // Two zeldir files may name the same type description, and it is read only once. A
            // named file that does not exist is skipped without a message, so callers notice its
            // absence only through their own checks.
            if (env->zeltypesFileWithPath(typesPath) || !VFileInfo(typesPath).isFile())
                continue;
            const auto types = ZelDomTest::loadZeltypes(env, typesPath, readFile(typesPath));
            types->ensureInModuleIndex(ZelDomTest::itemIn(env, types->canonicalPath()));
        }
    }
    return index;
}

// Walks every item below the root that is its canonical child and resolves
// its canonical path from the environment; returns the problems found.
VStringList unresolvedPaths(const DomItem &env, const DomItem &root, VSet<int> *kindsSeen)
{
    // The walk reports problems as text and carries on, so one run lists all that it finds. The
    // set of kinds is added to and not cleared, which lets a caller collect the kinds of several
    // roots in one set.
    VStringList problems;
    root.visitTree(
        root.canonicalPath(),
        [&](const Path &p, const DomItem &item, bool) {
            // The kind is noted before the checks, so an item with a problem still counts as seen.
            kindsSeen->insert(int(item.internalKind()));
            const Path cp = item.canonicalPath();
            // The path p is built up step by step from the root of the walk, while the canonical
            // path is computed by the item. If they differ, the lookup below would test some other
            // place, so the mismatch is recorded and the remaining checks are left out for this
            // item.
            if (cp != p) {
                problems.append(u"reached at "_s + p.toString() + u" but canonical path "_s +
                                cp.toString());
                return true;
            }
            const DomItem back = env.path(cp, &silentError);
            // Finding something is not enough: the path must lead to an item of the same kind that
            // gives the same canonical path. A lookup that ended on a neighbour or a parent would
            // otherwise pass. The lookup itself is silent, as the failure goes into the list.
            if (!back || back.internalKind() != item.internalKind() || back.canonicalPath() != cp) {
                problems.append(u"does not resolve: "_s + cp.toString());
            }
            if (const Export *e = item.as<Export>()) {
                // Type paths inside the loaded files lead to their objects.
                const VString table = e->typePath[1].headName();
                if ((table == u"zeltypesFileWithPath"_s || table == u"jsFileWithPath"_s) &&
                    !env.path(e->typePath, &silentError))
                    problems.append(u"type path does not resolve: "_s + e->typePath.toString());
            }
            if (const Reference *r = item.as<Reference>()) {
                // Only references that start at the root can be looked up from the environment, so
                // relative ones are passed over. Unresolved references into zelFileWithPath are
                // accepted because these tests do not load zel files: Button.zel, for one, is
                // written to the tree but never added to the environment.
                if (r->referredObjectPath.headKind() == PathEls::Kind::Root &&
                    !env.path(r->referredObjectPath, &silentError) &&
                    r->referredObjectPath[1].headName() != u"zelFileWithPath"_s)
                    problems.append(u"reference does not resolve: "_s +
                                    r->referredObjectPath.toString());
            }
            return true;
        },
        VisitOption::VisitSelf | VisitOption::Recurse);
    return problems;
}

} // namespace

class TestZelDomModulePaths : public VObject
{
    V_OBJECT(TestZelDomModulePaths, VObject)

private:
    void everyPathResolves();
    void installedModules_data();
    void installedModules();
    void installedTypeDescriptions_data();
    void installedTypeDescriptions();

    // The test functions to run are listed here. One whose name ends in _data fills the table of
    // rows for the function of the same name without that ending, so the two have to be kept
    // together.
    V_META_BEGIN
    V_SLOT(everyPathResolves)
    V_SLOT(installedModules_data)
    V_SLOT(installedModules)
    V_SLOT(installedTypeDescriptions_data)
    V_SLOT(installedTypeDescriptions)
    V_META_END
};

void TestZelDomModulePaths::everyPathResolves()
{
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    // The folder name carries the major version: Mod.2 is found for the URI Mod and major version
    // 2. The typeinfo line is what leads loadModule to plugins.zeltypes; without it the type
    // descriptions would not be read and the count of sources below would be wrong.
    tree.write(u"p/Mod.2/zeldir"_s, u"module Mod\n"
                                    u"import Dep auto\n"
                                    u"depends Other 1.0\n"
                                    u"plugin modplugin\n"
                                    u"classname ModPlugin\n"
                                    u"typeinfo plugins.zeltypes\n"
                                    u"Button 2.0 Button.zel\n"
                                    u"Helpers 2.1 helpers.js\n"
                                    u"designersupported\n"_s);
    // MType is exported under one name at two minor versions, uses itself as a property type and
    // names MAttached as its attached type. Both types are described in this same file, so
    // references to them have a target once it is loaded.
    tree.write(u"p/Mod.2/plugins.zeltypes"_s,
               u"Module {\n"
               u" Component {\n"
               u"  name: \"MType\"; prototype: \"VObject\"; attachedType: \"MAttached\"\n"
               u"  exports: [\"Mod/T 2.0\", \"Mod/T 2.1\"]\n"
               u"  Enum { name: \"E\"; keys: [\"A\", \"B\"] }\n"
               u"  Property { name: \"p\"; type: \"int\"; revision: 513 }\n"
               u"  Property { name: \"q\"; type: \"MType\"; isList: true }\n"
               u"  Signal { name: \"changed\"; Parameter { name: \"v\"; type: \"int\" } }\n"
               u"  Method { name: \"m\"; type: \"bool\"; revision: 512 }\n"
               u" }\n"
               u" Component { name: \"MAttached\"; exports: [\"Mod/MAttached 2.0\"] }\n"
               u"}\n"_s);
    tree.write(u"p/Mod.2/Button.zel"_s, u"Item {}\n"_s);
    const VString js = tree.write(u"p/Mod.2/helpers.js"_s,
                                  u".pragma library\nfunction f(a, b) { return a + b }\n"_s);

    const auto env = ZelDomTest::makeEnvironment({tree.path(u"p"_s)});
    const DomItem envItem(env);
    const auto index = loadModule(env, u"Mod"_s, 2);
    // One source is the zeldir file and the other is plugins.zeltypes, each of which registered
    // itself in the index.
    VCOMPARE(index->sources().size(), 2);
    // loadModule reads only zeldir and zeltypes files, so the script file and the directory are
    // built and added by hand. The walk needs them for the JsFile and ZelDirectory kinds.
    const auto jsFile = std::make_shared<JsFile>(js, readFile(js));
    env->addJsFile(jsFile, AddOption::Overwrite);
    const auto dir = std::make_shared<ZelDirectory>(
        tree.path(u"p/Mod.2"_s),
        VDir(tree.path(u"p/Mod.2"_s)).entryList(VDir::Filters(VDir::Files), VDir::Name));
    env->addZelDirectory(dir, AddOption::Overwrite);
    // The versions are requested before the roots are walked, so that their scopes are part of the
    // index when its paths are checked.
    for (int minor : {0, 1, -2})
        index->ensureMinorVersion(minor);

    VList<DomItem> roots{envItem.path(Paths::moduleIndexPath(u"Mod"_s, 2))};
    for (const VString &p : env->zeldirFilePaths())
        roots.append(envItem.path(ExternalOwningItem::canonicalPathFor(DomType::ZeldirFile, p)));
    for (const VString &p : env->zeltypesFilePaths())
        roots.append(envItem.path(ExternalOwningItem::canonicalPathFor(DomType::ZeltypesFile, p)));
    roots.append(envItem.path(jsFile->canonicalPath()));
    roots.append(envItem.path(dir->canonicalPath()));
    // There is one index, one zeldir file, one type description, one script file and one
    // directory: 1 + 1 + 1 + 1 + 1 = 5. Adding a file to the tree that loadModule reads changes
    // this number.
    VCOMPARE(roots.size(), 5);

    // The set is shared by the five walks. An empty list of problems would also come from walks
    // that visit next to nothing, so the kinds collected here are compared with a fixed list
    // afterwards.
    VSet<int> kinds;
    VStringList problems;
    for (const DomItem &root : roots) {
        VVERIFY(root);
        problems += unresolvedPaths(envItem, root, &kinds);
    }
    VCOMPARE(problems, VStringList());
    // The walk went through every kind of element these files hold.
    for (DomType k :
         {DomType::ModuleIndex, DomType::ModuleScope, DomType::ZeldirFile, DomType::ZeltypesFile,
          DomType::JsFile, DomType::ZelDirectory, DomType::ZeltypesComponent, DomType::ZelObject,
          DomType::EnumDecl, DomType::PropertyDefinition, DomType::MethodInfo, DomType::Export,
          DomType::Import, DomType::ModuleAutoExport, DomType::ScriptExpression,
          DomType::JsResource, DomType::Reference, DomType::Version})
        VVERIFY2(kinds.contains(int(k)), domTypeToString(k).toUtf8().constData());
}

void TestZelDomModulePaths::installedModules_data()
{
    VTest::addColumn<VString>("uri");
    VTest::addColumn<int>("major");
    VTest::addColumn<VString>("zeldir");
    VTest::addColumn<VString>("typeName");
    // Each entry is written as installedModules() formats it: URI, major and minor version, then "
    // inherit" if the version is inherited. The order of the entries counts, as the lists are
    // compared as a whole.
    VTest::addColumn<VStringList>("autoExports");

    VTest::newRow("VyrZel") << u"VyrZel"_s << 6 << u"VyrZel/zeldir"_s << u"Timer"_s
                            << VStringList{};
    VTest::newRow("VyrBrisk") << u"VyrBrisk"_s << 2 << u"VyrBrisk/zeldir"_s << u"Rectangle"_s
                              << VStringList{u"VyrZel -2.-2"_s};
    VTest::newRow("VyrBrisk.Controls")
        << u"VyrBrisk.Controls"_s << 2 << u"VyrBrisk/Controls/zeldir"_s << u"Button"_s
        << VStringList{u"VyrBrisk -1.-2 inherit"_s};
    VTest::newRow("VyrBrisk.Controls.Basic")
        << u"VyrBrisk.Controls.Basic"_s << 2 << u"VyrBrisk/Controls/Basic/zeldir"_s
        << u"ScrollBar"_s << VStringList{u"VyrBrisk.Controls -1.-2 inherit"_s};
    VTest::newRow("VyrBrisk.Window") << u"VyrBrisk.Window"_s << 2 << u"VyrBrisk/Window/zeldir"_s
                                     << u"Window"_s << VStringList{u"VyrBrisk -1.-2 inherit"_s};
    VTest::newRow("VyrLabs.ZelModels")
        << u"VyrLabs.ZelModels"_s << 1 << u"VyrLabs/ZelModels/zeldir"_s << u"ListModelLoader"_s
        << VStringList{u"VyrZel -2.-2"_s};
    // The empty zeldir column makes installedModules() return early, after checking that the index
    // has neither sources nor errors. The type name is not used for this row.
    VTest::newRow("built-in types have no zeldir")
        << u"ZEL"_s << 1 << VString() << VString() << VStringList{};
}

void TestZelDomModulePaths::installedModules()
{
    VFETCH(VString, uri);
    VFETCH(int, major);
    VFETCH(VString, zeldir);
    VFETCH(VString, typeName);
    VFETCH(VStringList, autoExports);
    const VString imports = VLibraryInfo::path(VLibraryInfo::ZelImportsPath);
    // The presence of VyrZel alone decides whether the test is skipped. If VyrZel is there but the
    // module of a row is not, the row fails and is not skipped.
    if (!VFileInfo(imports + u"/VyrZel/zeldir"_s).isFile())
        VSKIP("the installed modules are not in the build folder");
    const auto env = ZelDomTest::makeEnvironment({imports});
    const DomItem envItem(env);
    // The capture has to exist before loading starts, since it is meant to collect what loadModule
    // causes to be reported. The summary must then be empty.
    ZelDomTest::DefaultHandlerCapture capture;
    const auto index = loadModule(env, uri, major);
    const DomItem indexItem = envItem.path(Paths::moduleIndexPath(uri, major));
    VCOMPARE(capture.summary(), VStringList());

    if (zeldir.isEmpty()) {
        VVERIFY(index->sources().isEmpty());
        VVERIFY(index->localErrors().isEmpty());
        return;
    }
    // Paths are compared as exact text, so links in the imports folder have to be resolved before
    // the expected path is built.
    const VString zeldirPath = VFileInfo(imports + u"/"_s + zeldir).canonicalFilePath();
    // The zeldir file is expected at the end of the sources, even though loadModule registers it
    // before the type descriptions it names.
    VCOMPARE(index->sources().last(),
             ExternalOwningItem::canonicalPathFor(DomType::ZeldirFile, zeldirPath));
    const auto record = env->zeldirFileWithPath(zeldirPath);
    VVERIFY(record);
    VVERIFY(record->current()->isValid());
    VCOMPARE(record->current()->uri().toString(), uri);
    // The environment is made anew for each row, so this covers just the type descriptions read by
    // loadModule for this module. The file path is given as the failure message, since a module
    // can have several.
    for (const VString &p : env->zeltypesFilePaths()) {
        const auto types = env->zeltypesFileWithPath(p)->current();
        VVERIFY2(types->isValid(), p.toUtf8().constData());
        VVERIFY2(types->localErrors().isEmpty(), p.toUtf8().constData());
    }

    // The type is exported at the latest minor version of the module.
    const DomItem latest = indexItem.field(u"moduleScope").key(VString());
    VVERIFY(latest.field(u"exports").keys().contains(typeName));
    // A name leads to a list of exports, because one type may be exported several times, as Mod/T
    // is in the test above. At least one entry is needed here.
    VVERIFY(latest.field(u"exports").key(typeName).indexes() >= 1);
    VVERIFY(index->localErrors().isEmpty());

    // An export of URI VyrBrisk with major -1, minor -2 and the inherit flag becomes "VyrBrisk
    // -1.-2 inherit", the form used in the data table.
    VStringList gotAuto;
    for (const DomItem &a : index->autoExports(indexItem)) {
        const ModuleAutoExport *e = a.as<ModuleAutoExport>();
        gotAuto.append(e->import.uri.toString() + u" "_s +
                       VString::number(e->import.version.majorVersion) + u"."_s +
                       VString::number(e->import.version.minorVersion) +
                       (e->inheritVersion ? u" inherit"_s : VString()));
    }
    VCOMPARE(gotAuto, autoExports);

    // The kinds are collected because the walk requires a set, but they are not checked: what a
    // module holds differs from row to row.
    VSet<int> kinds;
    VCOMPARE(unresolvedPaths(envItem, indexItem, &kinds), VStringList());
    VCOMPARE(unresolvedPaths(envItem, ZelDomTest::itemIn(env, record->current()->canonicalPath()),
                             &kinds),
             VStringList());
}

// The rows come from the files found on disk, so a newly installed type description is tested
// without a change here. The paths are sorted because the iterator promises no order. The row name
// drops the folder and the slash after it: with imports "/q/zel", mid(7) turns
// "/q/zel/A/b.zeltypes" into "A/b.zeltypes".
void TestZelDomModulePaths::installedTypeDescriptions_data()
{
    VTest::addColumn<VString>("file");
    const VString imports = VLibraryInfo::path(VLibraryInfo::ZelImportsPath);
    VDirIterator it(imports, VStringList{u"*.zeltypes"_s}, VDir::Files,
                    VDirIterator::Subdirectories);
    VStringList files;
    while (it.hasNext())
        files.append(it.next());
    std::sort(files.begin(), files.end());
    for (const VString &f : files)
        VTest::newRow(f.mid(imports.size() + 1).toUtf8().constData()) << f;
}

void TestZelDomModulePaths::installedTypeDescriptions()
{
    VFETCH(VString, file);
    // No load paths are given and no other module is loaded, so the file has to be readable and
    // consistent on its own.
    const auto env = ZelDomTest::makeEnvironment();
    const auto types = ZelDomTest::loadZeltypes(env, file, readFile(file));
    VVERIFY(types->isValid());
    VVERIFY(types->localErrors().isEmpty());
    VVERIFY(!types->components().isEmpty());
    // Every export names an object of its component.
    const DomItem envItem(env);
    // A type path that leads nowhere gives an item of another kind, so this one comparison covers
    // both a missing target and a wrong one.
    for (const Export &e : types->exports()) {
        const DomItem target = envItem.path(e.typePath);
        VCOMPARE(target.internalKind(), DomType::ZelObject);
    }
    VSet<int> kinds;
    VCOMPARE(unresolvedPaths(envItem, ZelDomTest::itemIn(env, types->canonicalPath()), &kinds),
             VStringList());
}

VTEST_MAIN(TestZelDomModulePaths)
