// What a document's imports load: the builder asks its environment for the
// modules and folders the document imports, and for the document's own
// folder; nothing under NoDependencies; with lazy filling the loads happen
// when the document is first used, and are committed to the base.

#include "zeldommoduletree.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using ZelDomTest::ModuleTree;

namespace {

using Options = DomEnvironment::Options;
using Option = DomEnvironment::Option;

// Two modules that import each other, under "mods"; an application folder
// with a sibling document and a sub-folder.
void writeModules(const ModuleTree &tree)
{
    tree.write(u"mods/Shapes/zeldir"_s, u"module Shapes\nBox 1.0 Box.zel\n"_s);
    tree.write(u"mods/Shapes/Box.zel"_s, u"import Colors\nItem { property int side: 1 }\n"_s);
    tree.write(u"mods/Colors/zeldir"_s, u"module Colors\nTint 1.0 Tint.zel\n"_s);
    tree.write(u"mods/Colors/Tint.zel"_s, u"import Shapes\nItem {}\n"_s);
    tree.write(u"app/Sibling.zel"_s, u"Item {}\n"_s);
    tree.write(u"app/sub/Part.zel"_s, u"Item {}\n"_s);
}

std::shared_ptr<DomEnvironment> newEnv(const ModuleTree &tree, Options options,
                                       DomCreationOption creation = DomCreationOption::Plain)
{
    return std::make_shared<DomEnvironment>(VStringList{tree.path(u"mods"_s)}, options, creation);
}

// Loads the document and everything it asks for; returns the document item
// that the end callback saw (the environment's record of it).
DomItem loadAll(const std::shared_ptr<DomEnvironment> &env, const VString &path, int *endCalls)
{
    DomItem loaded;
    env->loadFile(FileToLoad::fromFileSystem(env, path),
                  [&loaded, endCalls](const Path &, const DomItem &, const DomItem &newItem) {
                      loaded = newItem;
                      ++*endCalls;
                  });
    env->loadPendingDependencies();
    return loaded;
}

bool allRecordsDone(const std::shared_ptr<DomEnvironment> &env)
{
    const VHash<Path, std::shared_ptr<LoadInfo>> records = env->loadInfos();
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (!it.value() || it.value()->status() != LoadInfo::Status::Done)
            return false;
    }
    return true;
}

} // namespace

class TestZelDomImportLoading : public VObject
{
    V_OBJECT(TestZelDomImportLoading, VObject)

private:
    void importsLoadTheirTargets_data();
    void importsLoadTheirTargets();
    void cyclicModulesTerminate();
    void importedTypeResolves();
    void noDependenciesLoadsNothing();
    void missingModuleIsReported();
    void lazyLoadingWaitsForFirstUse();
    void repairedDocumentLoadsOnce();

    V_META_BEGIN
    V_SLOT(importsLoadTheirTargets_data)
    V_SLOT(importsLoadTheirTargets)
    V_SLOT(cyclicModulesTerminate)
    V_SLOT(importedTypeResolves)
    V_SLOT(noDependenciesLoadsNothing)
    V_SLOT(missingModuleIsReported)
    V_SLOT(lazyLoadingWaitsForFirstUse)
    V_SLOT(repairedDocumentLoadsOnce)
    V_META_END
};

void TestZelDomImportLoading::importsLoadTheirTargets_data()
{
    VTest::addColumn<VString>("header");
    // Files (relative to the tree) that must be loaded, and that must not.
    VTest::addColumn<VStringList>("loaded");
    VTest::addColumn<VStringList>("notLoaded");

    const VString box = u"mods/Shapes/Box.zel"_s;
    const VString part = u"app/sub/Part.zel"_s;
    VTest::newRow("module without version")
        << u"import Shapes"_s << VStringList{box, u"mods/Shapes/zeldir"_s} << VStringList{part};
    VTest::newRow("module with version")
        << u"import Shapes 1.0"_s << VStringList{box} << VStringList{part};
    VTest::newRow("module with major version only")
        << u"import Shapes 1"_s << VStringList{box} << VStringList{part};
    VTest::newRow("qualified module")
        << u"import Shapes as S"_s << VStringList{box} << VStringList{part};
    // A relative folder is taken from the importing document's folder.
    VTest::newRow("relative folder")
        << u"import \"sub\""_s << VStringList{part} << VStringList{box};
    VTest::newRow("relative folder going up")
        << u"import \"../mods/Colors\" as C"_s << VStringList{u"mods/Colors/Tint.zel"_s}
        << VStringList{part};
    // Without imports the document's own folder still loads.
    VTest::newRow("no imports") << VString() << VStringList{u"app/Sibling.zel"_s}
                                << VStringList{box, part};
}

void TestZelDomImportLoading::importsLoadTheirTargets()
{
    VFETCH(VString, header);
    VFETCH(VStringList, loaded);
    VFETCH(VStringList, notLoaded);
    ModuleTree tree;
    VVERIFY(tree.isValid());
    writeModules(tree);
    const VString main = tree.write(u"app/Main.zel"_s, header + u"\nItem {}\n"_s);
    VVERIFY(!main.isEmpty());

    const std::shared_ptr<DomEnvironment> env = newEnv(tree, Option::SingleThreaded);
    int endCalls = 0;
    const DomItem doc = loadAll(env, main, &endCalls);
    VCOMPARE(endCalls, 1);
    VVERIFY(doc);
    VVERIFY(allRecordsDone(env));

    const VSet<VString> files = env->zelFilePaths() + env->zeldirFilePaths();
    VVERIFY(files.contains(main));
    // The document's own folder is loaded with it.
    VVERIFY(files.contains(tree.path(u"app/Sibling.zel"_s)));
    for (const VString &f : loaded)
        VVERIFY2(files.contains(tree.path(f)), f.toUtf8().constData());
    for (const VString &f : notLoaded)
        VVERIFY2(!files.contains(tree.path(f)), f.toUtf8().constData());
}

void TestZelDomImportLoading::cyclicModulesTerminate()
{
    // Shapes imports Colors and Colors imports Shapes: each module is loaded
    // once and the queue runs dry.
    ModuleTree tree;
    VVERIFY(tree.isValid());
    writeModules(tree);
    const VString main = tree.write(u"app/Main.zel"_s, u"import Shapes\nItem {}\n"_s);
    const std::shared_ptr<DomEnvironment> env = newEnv(tree, Option::SingleThreaded);
    int endCalls = 0;
    VVERIFY(loadAll(env, main, &endCalls));
    VCOMPARE(endCalls, 1);
    VVERIFY(allRecordsDone(env));
    const VSet<VString> files = env->zelFilePaths();
    VVERIFY(files.contains(tree.path(u"mods/Shapes/Box.zel"_s)));
    VVERIFY(files.contains(tree.path(u"mods/Colors/Tint.zel"_s)));
    const DomItem envItem(env);
    const VSet<VString> modules = env->moduleIndexUris(envItem);
    VVERIFY(modules.contains(u"Shapes"_s));
    VVERIFY(modules.contains(u"Colors"_s));
    // A second load of the same document finds everything in place.
    VVERIFY(loadAll(env, main, &endCalls));
    VCOMPARE(endCalls, 2);
    VVERIFY(allRecordsDone(env));
}

void TestZelDomImportLoading::importedTypeResolves()
{
    // The loaded module makes its type visible to the document, unqualified
    // and under the qualifier, as one export.
    ModuleTree tree;
    VVERIFY(tree.isValid());
    writeModules(tree);
    const VString main =
        tree.write(u"app/Main.zel"_s, u"import Shapes\nimport Shapes as S\nBox { S.Box {} }\n"_s);
    const std::shared_ptr<DomEnvironment> env = newEnv(tree, Option::SingleThreaded);
    int endCalls = 0;
    const DomItem doc = loadAll(env, main, &endCalls);
    const DomItem root = doc.field(u"currentItem")
                             .field(u"components")
                             .key(VString())
                             .index(0)
                             .field(u"objects")
                             .index(0);
    VVERIFY(root);
    const VList<DomItem> plain = root.lookup(u"Box"_s, LookupType::Type);
    const VList<DomItem> qualified = root.lookup(u"S.Box"_s, LookupType::Symbol);
    VCOMPARE(plain.size(), 1);
    VCOMPARE(qualified.size(), 1);
    VCOMPARE(plain.first().internalKind(), DomType::Export);
    VCOMPARE(plain.first(), qualified.first());
    // The export leads to the module's document.
    VCOMPARE(plain.first().proceedToScope().canonicalFilePath(),
             tree.path(u"mods/Shapes/Box.zel"_s));
}

void TestZelDomImportLoading::noDependenciesLoadsNothing()
{
    ModuleTree tree;
    VVERIFY(tree.isValid());
    writeModules(tree);
    const VString main =
        tree.write(u"app/Main.zel"_s, u"import Shapes\nimport \"sub\"\nItem {}\n"_s);
    const std::shared_ptr<DomEnvironment> env =
        newEnv(tree, Options(Option::SingleThreaded) | Option::NoDependencies);
    int calls = 0;
    VVERIFY(loadAll(env, main, &calls));
    VCOMPARE(calls, 1);
    VCOMPARE(env->zelFilePaths(), VSet<VString>{main});
    VVERIFY(env->zeldirFilePaths().isEmpty());
    VVERIFY(env->zelDirectoryPaths().isEmpty());
    VVERIFY(env->moduleIndexUris(DomItem(env)).isEmpty());
    VVERIFY(env->loadInfos().isEmpty());
    // The imports are still recorded.
    const VList<Import> imports = env->zelFileWithPath(main)->current()->imports();
    int written = 0;
    for (const Import &i : imports)
        written += i.implicit ? 0 : 1;
    VCOMPARE(written, 2);
}

void TestZelDomImportLoading::missingModuleIsReported()
{
    ModuleTree tree;
    VVERIFY(tree.isValid());
    writeModules(tree);
    const VString main =
        tree.write(u"app/Main.zel"_s, u"import Nowhere\nimport \"absent\"\nItem { width: 3 }\n"_s);
    const std::shared_ptr<DomEnvironment> env = newEnv(tree, Option::SingleThreaded);
    VTest::ignoreMessage(VtWarningMsg,
                         VRegularExpression(u"Failed to find main zeldir file for Nowhere"_s));
    VTest::ignoreMessage(VtCriticalMsg,
                         VRegularExpression(u"Non existing path to load: .*absent"_s));
    int endCalls = 0;
    const DomItem doc = loadAll(env, main, &endCalls);
    // The load still ends, once, with the document built.
    VCOMPARE(endCalls, 1);
    VVERIFY(allRecordsDone(env));
    VVERIFY(doc.field(u"currentItem")
                .field(u"components")
                .key(VString())
                .index(0)
                .field(u"objects")
                .index(0)
                .field(u"bindings")
                .key(u"width"_s));
}

void TestZelDomImportLoading::lazyLoadingWaitsForFirstUse()
{
    ModuleTree tree;
    VVERIFY(tree.isValid());
    writeModules(tree);
    const VString main = tree.write(u"app/Main.zel"_s, u"import Shapes\nBox {}\n"_s);
    const VString box = tree.path(u"mods/Shapes/Box.zel"_s);
    const std::shared_ptr<DomEnvironment> base =
        newEnv(tree, Option::SingleThreaded, DomCreationOption::WithSemantics);
    const std::shared_ptr<DomEnvironment> child =
        DomItem(base)
            .makeCopy(DomItem::CopyOption::BindToEnvironment)
            .item()
            .ownerAs<DomEnvironment>();
    VVERIFY(child);
    VCOMPARE(child->base(), base);
    int endCalls = 0;
    const DomItem doc = loadAll(child, main, &endCalls);
    VCOMPARE(endCalls, 1);
    VVERIFY(doc);
    // Stored unfilled: nothing the imports name is loaded yet.
    VVERIFY(!child->zelFileWithPath(box));
    VVERIFY(!base->zelFileWithPath(box));

    // First use fills the document; its imports load and reach the base.
    VVERIFY(doc.field(u"currentItem").field(u"components").key(VString()));
    VVERIFY(child->zelFileWithPath(box));
    VVERIFY(base->zelFileWithPath(box, EnvLookup::ThisOnly));
    VVERIFY(allRecordsDone(child));
}

void TestZelDomImportLoading::repairedDocumentLoadsOnce()
{
    // A document with a syntax error the parser repaired loads like a valid
    // one: stored unfilled and once, so the record the caller gets is the one
    // the environment keeps and fills on first use. (Its warning used to fill
    // it while it was parsed, which loaded its folder and parsed it again.)
    ModuleTree tree;
    VVERIFY(tree.isValid());
    writeModules(tree);
    const VString main =
        tree.write(u"app/Repaired.zel"_s, u"import Shapes\nBox {\n    width: 1 +\n}\n"_s);
    const VString box = tree.path(u"mods/Shapes/Box.zel"_s);
    const std::shared_ptr<DomEnvironment> env =
        newEnv(tree, Option::SingleThreaded, DomCreationOption::WithSemantics);
    int endCalls = 0;
    const DomItem doc = loadAll(env, main, &endCalls);
    VCOMPARE(endCalls, 1);
    const std::shared_ptr<ZelFile> file = doc.field(u"currentItem").ownerAs<ZelFile>();
    VVERIFY(file);
    VVERIFY(!file->isValid());
    VVERIFY(!file->isPopulated());
    VVERIFY(!env->zelFileWithPath(box));
    VVERIFY(env->zelFileWithPath(main));
    VCOMPARE(env->zelFileWithPath(main)->current(), file);

    VVERIFY(doc.field(u"currentItem").field(u"components").key(VString()));
    VVERIFY(file->isPopulated());
    VVERIFY(env->zelFileWithPath(box));
    VCOMPARE(env->zelFileWithPath(main)->current(), file);
}

VTEST_MAIN(TestZelDomImportLoading)
